#include "products/transient/TransientProcessor.h"

#include "editor/ResizableEditor.h"
#include "products/transient/TransientEditor.h"

// The shaper's own document sets its detector and display up and attaches the mappers of Transient
// and Transient Shape; it takes the place of a current mode.
const SingleModuleProduct<TransientProcessor> TransientProcessor::product{
    "Korvo Transient",
    false,
    "KorvoTransient_Global_onLoad",
    nullptr,
    {},
    "KorvoTransient",
    getKorvoTransientCatalogue,
    getKorvoTransientSpriteSheets,
    789,
    400,
    [] (TransientProcessor& processor) -> juce::AudioProcessorEditor*
    { return new ResizableEditor<TransientEditor> (processor); }};

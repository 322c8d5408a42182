#include "products/transient/TransientProcessor.h"

#include "products/transient/TransientEditor.h"

// The shaper's own document sets its detector and display up and attaches the mappers of Transient
// and Transient Shape; it takes the place of a current mode.
const SingleModuleProduct<TransientProcessor> TransientProcessor::product{
    "Korvo Transient",
    "KorvoTransient_Global_onLoad",
    nullptr,
    {},
    getKorvoTransientCatalogue,
    getKorvoTransientSpriteSheets,
    openInHostWrapper<TransientEditor>,
    789,
    400,
    false,
    "KorvoTransient",
};

#include "products/mod/SfxEditor.h"

SfxEditor::SfxEditor (SfxProcessor& processorToEdit)
    : IndividualPluginEditor<SfxProcessor> (processorToEdit),
      modOscilloscope (*processorToEdit.sfxModule.modOscilloscopeParameters)
{
}

void SfxEditor::initUI_pregen()
{
    IndividualPluginEditor<SfxProcessor>::initUI_pregen();

    auto& sfx = processor.sfxModule;
    modKnob.setParameter (sfx.paramMod, &undoManagerReference);
    depthKnob.setParameter (sfx.paramDepth, &undoManagerReference);
    driftKnob.setParameter (sfx.paramDrift, &undoManagerReference);
    analogKnob.setParameter (sfx.paramAnalog, &undoManagerReference);

    // The wave display keeps moving: it shows the mode, not the sound.
    disableWhileBypassed ({&modKnob, &depthKnob, &driftKnob, &analogKnob}, knobNormalColumn, knobBypassedColumn);
}

void SfxEditor::initUI_postgen()
{
    IndividualPluginEditor<SfxProcessor>::initUI_postgen();

    // The display cuts its feathered edges from the background under it, rebuilt on its next paint.
    modOscilloscope.setBackgroundImageName (backgroundImage.imageResourceName);
}

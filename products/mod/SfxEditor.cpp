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
}

void SfxEditor::initUI_postgen()
{
    IndividualPluginEditor<SfxProcessor>::initUI_postgen();

    // The display cuts its feathered edges from the background under it, rebuilt on its next paint.
    modOscilloscope.setBackgroundImageName (backgroundImage.imageResourceName);
}

void SfxEditor::onGlobalBypassStateChanged (bool bypassed)
{
    IndividualPluginEditor<SfxProcessor>::onGlobalBypassStateChanged (bypassed);

    // The wave display keeps moving: it shows the mode, not the sound.
    const int column = bypassed ? knobBypassedColumn : knobNormalColumn;
    for (auto* knob : {&modKnob, &depthKnob, &driftKnob, &analogKnob})
    {
        knob->setEnabled (!bypassed);
        if (knob->normalState != column || knob->overState != column || knob->downState != column)
            knob->setStates (column, column, column);
    }
}

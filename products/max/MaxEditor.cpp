#include "products/max/MaxEditor.h"

#include "editor/ControlLooks.h"

std::array<std::pair<DraggableParamValue*, juce::RangedAudioParameter*>, 5> MaxEditor::readOuts()
{
    auto& max = processor.maxModule;
    return {{
        {&lowAmountValue, max.paramLowAmount},
        {&midAmountValue, max.paramMidAmount},
        {&highAmountValue, max.paramHighAmount},
        {&lowCrossoverValue, max.paramLowCrossover},
        {&highCrossoverValue, max.paramHighCrossover},
    }};
}

void MaxEditor::initUI_pregen()
{
    IndividualPluginEditor<MaxProcessor>::initUI_pregen();

    auto& max = processor.maxModule;
    multiSlider.setParameter (max.paramMulti, &undoManagerReference);
    maxSlider.setParameter (max.paramMax, &undoManagerReference);

    for (const auto& [readOut, parameter] : readOuts())
        readOut->setParameter (parameter, &undoManagerReference);
    for (const auto& readOut : readOuts())
        ControlLooks::setReadOutLook (*readOut.first, readOutPoints,
                                      juce::Justification::horizontallyCentred | juce::Justification::top);

    for (size_t value = 0; value < maxCharacterButton.size(); ++value)
        maxCharacterButton[value].setParameter (max.paramMaxCharacter, (float)value, &undoManagerReference);

    // The band meters keep showing what the module does.
    disableWhileBypassed ({&multiSlider, &maxSlider}, 0, faderBypassedColumn);
    for (const auto& readOut : readOuts())
        disableWhileBypassed ({readOut.first});
    for (auto& button : maxCharacterButton)
        disableWhileBypassed ({&button});
}

void MaxEditor::initUI_postgen()
{
    IndividualPluginEditor<MaxProcessor>::initUI_postgen();

    for (auto* fader : {&multiSlider, &maxSlider})
        fader->setThumbGeometry (faderRailStart, faderRailEnd, faderThumbWidth, faderThumbHeight);

    // Per band and channel a pair of bars in one rectangle: the band's Down meter grows from the top,
    // its Up meter from the bottom.
    constexpr int upBit = 2, downFromTop = 2, upFromBottom = 3;
    for (int bar = 0; bar < numMeterBars; ++bar)
    {
        maxMeters.setDirection (bar, (bar & upBit) != 0 ? upFromBottom : downFromTop);
        maxMeters.setMeter (bar, processor.maxModule.bandMeters[(size_t)(bar / 2)], bar % 2);
    }
    maxMeters.fitBoundsToMeters();
    maxMeters.setVisible (true);
    // Beneath the input bars and everything laid out after them: the overlay and glare cover it.
    addChildComponent (maxMeters, getIndexOfChildComponent (&inputMeter[0]));

    for (auto& button : maxCharacterButton)
        ControlLooks::setChoiceButtonRows (button);
}

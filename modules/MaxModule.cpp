#include "modules/MaxModule.h"

#include "dsp/Rounding.h"
#include "modules/ModuleGraphs.h"

void MaxModule::setupGraph()
{
    // Until the module's nodes exist both graphs pass their input through.
    graph = ModuleGraphs::makePassThroughGraph ("MaxModule.graph");
    softClipperGraph = ModuleGraphs::makePassThroughGraph ("MaxModule.softClipperGraph");
}

void MaxModule::parameterValueChanged (int, float)
{
    // The multiband bypass and the crossover node arrive with the module's nodes.
}

void MaxModule::onBackgroundPresetLoaded() {}

juce::String crossoverFreqToString (float value, bool allowDecimalBelow100, bool allowTwoDecimalsBelow10k)
{
    const auto n = kwfx::roundHalfEven (value);

    if (n <= 99 && allowDecimalBelow100)
        return juce::String (value, 1);

    if (n > 999)
    {
        const auto kilohertz = n / 1000.0;
        return juce::String (kilohertz, n <= 9999 && allowTwoDecimalsBelow10k ? 2 : 1) + "k";
    }

    return juce::String (n);
}

juce::String lowCrossoverFreqToString (float value, int) { return crossoverFreqToString (value, true, false); }

juce::String highCrossoverFreqToString (float value, int) { return crossoverFreqToString (value, false, true); }

#include "modules/SfxModule.h"

#include "dsp/ParameterText.h"
#include "modules/ModuleGraphs.h"

void SfxModule::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 juce::Array<juce::RangedAudioParameter*>& mappable)
{
    // Depth and Analog are bipolar but show no sign.
    const auto declare = [&] (const char* id, const char* name, bool bipolar)
    {
        auto parameter = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{id, 1}, name, juce::NormalisableRange<float> (bipolar ? -1.0f : 0.0f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes()
                .withLabel ("%")
                .withStringFromValueFunction (kwfx::percentToString<0>)
                .withValueFromStringFunction (kwfx::stringToPercent));
        auto* raw = parameter.get();
        layout.add (std::move (parameter));
        mappable.add (raw);
        return raw;
    };

    paramMod = declare ("paramMod", "Mod", false);
    paramDepth = declare ("paramDepth", "Depth", true);
    paramDrift = declare ("paramDrift", "Drift", false);
    paramAnalog = declare ("paramAnalog", "Analog", true);
}

void SfxModule::setupGraph()
{
    // Until the module's nodes exist it passes its input through.
    graph = ModuleGraphs::makePassThroughGraph ("SfxModule.graph");
}

/*
 * Builds the wave display's settings as owned parameters of a node whose blocks do nothing, and
 * passes each background preset load on to the registered displays. The constructor makes the
 * feather width and fade time, then nine parameters per wave, and finally the weak-reference
 * master and its own node-listener registration; the destructor undoes these two in reverse order.
 * Displays hear of a load only on the message thread, however the load arrived.
 */
#include "modules/ModOscilloscopeParameters.h"

#include "dsp/AsyncCalls.h"
#include "dsp/ParameterText.h"

#include <cstdlib>

namespace
{
// Three-decimal text with an optional unit label; with the default empty label the value shows no
// unit.
juce::AudioParameterFloatAttributes threeDecimals (const juce::String& label = {})
{
    return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (
        kwfx::decimalToString<3>);
}
} // namespace

ModOscilloscopeParameters::ModOscilloscopeParameters() : Processor (1, 1)
{
    featherWidth = addOwnedParameter (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID{"paramFeatherWidth", 1}, "Feather Width", 0, 100,
                                                   40, juce::AudioParameterIntAttributes().withLabel ("pixels")));
    fadeTime = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramFadeTime", 1}, "Fade Time (preset/xml load only)",
        juce::NormalisableRange<float> (0.001f, 2.0f), 0.5f, threeDecimals ("seconds")));

    // Defaults differ by wave index: frequency (w + 1) * 0.1 gives 0.1, 0.2 and 0.3 Hz; wavelength
    // (3 - w) * 0.25 gives 0.75, 0.5 and 0.25; blur radius 4 - 2w gives 4, 2 and 0.
    for (int w = 0; w < numWaves; ++w)
    {
        const auto idFor = [w] (const char* suffix) {
            // For wave 1 and suffix "amplitude" this gives ID "paramWave[1].amplitude" at version
            // 1, and nameFor gives "Wave 1 Amplitude", so every wave's IDs and names stay
            // distinct.
            return juce::ParameterID{"paramWave[" + juce::String (w) + "]." + suffix, 1};
        };
        const auto nameFor = [w] (const char* waveName) { return "Wave " + juce::String (w) + " " + waveName; };
        auto& wave = waveParameters[static_cast<size_t> (w)];
        const auto fromEnd = static_cast<float> (3 - w);

        // An initial phase of 100 starts the wave at a random phase.
        wave.initialPhase = addOwnedParameter (
            std::make_unique<juce::AudioParameterInt> (idFor ("initialPhase"), nameFor ("Initial Phase"), 0, 100, 100,
                                                       juce::AudioParameterIntAttributes()
                                                           .withLabel ("%")
                                                           .withStringFromValueFunction (initialPhaseToString)
                                                           .withValueFromStringFunction (initialPhaseFromString)));
        wave.amplitude = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("amplitude"), nameFor ("Amplitude"), juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
            threeDecimals()));
        wave.frequency = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("frequency"), nameFor ("Frequency"), kwfx::logarithmicRange (0.01f, 10.0f),
            static_cast<float> (w + 1) * 0.1f, threeDecimals ("Hz")));
        wave.wavelength = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("wavelength"), nameFor ("Wavelength"), kwfx::logarithmicRange (0.01f, 10.0f), fromEnd * 0.25f,
            threeDecimals()));
        wave.reverse = addOwnedParameter (
            std::make_unique<juce::AudioParameterBool> (idFor ("reverse"), nameFor ("Reverse Direction"), false));
        wave.lineThickness = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("lineThickness"), nameFor ("Line Thickness"), juce::NormalisableRange<float> (0.0f, 20.0f), 4.0f,
            threeDecimals ("pixels")));
        wave.blurRadius = addOwnedParameter (
            std::make_unique<juce::AudioParameterInt> (idFor ("blurRadius"), nameFor ("Blur Radius"), 0, 20, 4 - 2 * w,
                                                       juce::AudioParameterIntAttributes().withLabel ("pixels")));
        wave.opacity = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("opacity"), nameFor ("Opacity"), juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
            threeDecimals()));
        wave.yOffset = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            idFor ("yOffset"), nameFor ("Y Offset"), juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f,
            threeDecimals()));
    }

    // Made here, so that presets loaded on other threads never race to create it.
    masterReference.getSharedPointer (this);
    addNodeListener (this);
}

ModOscilloscopeParameters::~ModOscilloscopeParameters()
{
    // Unregistered before the master reference is cleared, so no load notification starts on a
    // half-destroyed node.
    removeNodeListener (this);
    // Clearing the master makes every weak reference to this node null, so a notification already
    // posted finds nothing to call.
    masterReference.clear();
}

juce::String ModOscilloscopeParameters::initialPhaseToString (int value, int)
{
    // With the 0 to 100 range, only 100 reads "Random".
    return value > 99 ? juce::String ("Random") : juce::String (value);
}

int ModOscilloscopeParameters::initialPhaseFromString (const juce::String& text)
{
    if (text.equalsIgnoreCase ("Random"))
        return 100;

    // Text that does not start with a number gives 0, and "45%" gives 45, as atoi stops at the
    // first non-digit.
    return std::atoi (text.toRawUTF8());
}

void ModOscilloscopeParameters::onBackgroundPresetLoaded()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // With no message manager at all, the notification is posted too rather than made on the
    // current thread.
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        notifyDisplays();
    else
        callAsyncSafe (this, [this] { notifyDisplays(); });
}

void ModOscilloscopeParameters::notifyDisplays()
{
    displays.call ([] (Display& display) { display.onBackgroundPresetLoaded(); });
}

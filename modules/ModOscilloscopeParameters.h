#pragma once

#include "dsp/Processor.h"

#include <array>

/** Holds the parameters of the Mod module's wave display: three waves of nine parameters each,
    the width of the display's feathered edges and the fade time after a preset load. It sits in
    the Mod module's graph so that the modes' background presets set and map these parameters like
    any node's; it processes no audio. */
class ModOscilloscopeParameters : public kwfx::Processor, private kwfx::Processor::Listener
{
public:
    /** What a wave display hears from the node: a background preset was applied to it. */
    class Display
    {
    public:
        virtual ~Display() = default;
        virtual void onBackgroundPresetLoaded() = 0;
    };

    static constexpr int numWaves = 3;

    /** A wave's parameters, in their creation order. */
    struct WaveParameters
    {
        juce::AudioParameterInt* initialPhase = nullptr;
        juce::AudioParameterFloat* amplitude = nullptr;
        juce::AudioParameterFloat* frequency = nullptr;
        juce::AudioParameterFloat* wavelength = nullptr;
        juce::AudioParameterBool* reverse = nullptr;
        juce::AudioParameterFloat* lineThickness = nullptr;
        juce::AudioParameterInt* blurRadius = nullptr;
        juce::AudioParameterFloat* opacity = nullptr;
        juce::AudioParameterFloat* yOffset = nullptr;
    };

    ModOscilloscopeParameters();
    ~ModOscilloscopeParameters() override;

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using Processor::processBlock;
    bool readsOnly() const noexcept override { return true; }
    /** It only holds the display's settings: its blocks do nothing. */
    Forecast forecastNextBlock() const noexcept override { return Forecast::unchanged; }
    void reset() override {}
    // Only displays read its parameters.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }

    void addDisplay (Display* display) { displays.add (display); }
    void removeDisplay (Display* display) { displays.remove (display); }

    std::array<WaveParameters, numWaves> waveParameters;
    juce::AudioParameterInt* featherWidth = nullptr;
    juce::AudioParameterFloat* fadeTime = nullptr;

private:
    /** "Random" above 99, else the number. */
    static juce::String initialPhaseToString (int value, int maximumLength);

    /** "Random" (any case) gives 100; otherwise the leading integer as atoi reads it. */
    static int initialPhaseFromString (const juce::String& text);

    /** A document has loaded into the node: tells the displays on the message thread, at once when
        already there, otherwise posted (and dropped if the node is gone by then). */
    void onBackgroundPresetLoaded() override;
    void notifyDisplays();

    juce::ListenerList<Display> displays;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModOscilloscopeParameters)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModOscilloscopeParameters)
};

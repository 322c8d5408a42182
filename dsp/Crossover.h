#pragma once

#include "bridge/LinearRamp.h"
#include "dsp/IIRFilter.h"
#include "dsp/Processor.h"

#include <array>
#include <initializer_list>
#include <memory>

namespace kwfx
{
/** Splits a stereo signal into low, mid and high bands at two crossover frequencies, one slope for
    all four band edges, with per-band enables for the outer bands and a solo selector. Each band
    edge is an IIR filter node the crossover owns and runs itself, so every edge inherits the
    filter's design crossfade and bypass fade.

    Output buses: 0 low (channels 0-1, which also carry the input), 1 mid (2-3), 2 high (4-5). */
class Crossover : public Processor, public juce::AudioProcessorParameter::Listener
{
public:
    enum SoloBand
    {
        soloNone = 0,
        soloLow = 1,
        soloMid = 2,
        soloHigh = 3
    };

    /** The four band edges, in the order they are named and driven. */
    enum FilterIndex
    {
        lowBandLowPass = 0,  ///< low band, follows the low crossover
        midBandHighPass = 1, ///< mid band's lower edge, follows the low crossover
        midBandLowPass = 2,  ///< mid band's upper edge, follows the high crossover
        highBandHighPass = 3 ///< high band, follows the high crossover
    };

    static constexpr int numFilters = 4;

    /** 1 / sqrt 2: two such sections per edge at slope 24 make a fourth-order Linkwitz-Riley split. */
    static constexpr float edgeQ = 0.70710677f;

    static constexpr double bandGainRampSeconds = 0.01;

    Crossover();
    ~Crossover() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    /** Names the edges after the node: name + ".filters[" + index + "]". */
    void setName (const juce::String& newName) override;

    /** The edges take the same audio lock as the crossover. */
    void setPluginProcessor (NodeOwner* owner, bool recursive) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // The edges take a frequency or slope only when it differs; band gains retarget where they go.
    bool actsOnRepeatedValue (int) const noexcept override { return false; }
    void parameterGestureChanged (int, bool) override {}

    /** A run of this node's settings is a run of each edge's: an edge told a frequency and a slope
        in a row designs once. */
    void beginSettingRun() noexcept override;
    void endSettingRun() noexcept override;

    /** Read by the crossover and crossfade tests to check each edge's filter. */
    IIRFilter& getFilter (int index) const noexcept { return *filters[static_cast<size_t> (index)]; }

    juce::AudioParameterFloat& getLowCrossoverFreqParameter() const noexcept { return *lowCrossoverFreq; }
    juce::AudioParameterFloat& getHighCrossoverFreqParameter() const noexcept { return *highCrossoverFreq; }
    juce::AudioParameterFloat& getSlopeParameter() const noexcept { return *slope; }

private:
    void updateBandGains();
    void forwardToEdges (juce::AudioParameterFloat& source, std::initializer_list<int> edges,
                         juce::AudioParameterFloat* (*parameterOfEdge) (IIRFilter&));

    std::array<std::unique_ptr<IIRFilter>, numFilters> filters;

    juce::AudioParameterFloat* lowCrossoverFreq = nullptr;
    juce::AudioParameterFloat* highCrossoverFreq = nullptr;
    juce::AudioParameterFloat* slope = nullptr;
    juce::AudioParameterBool* lowEnable = nullptr;
    juce::AudioParameterBool* highEnable = nullptr;
    juce::AudioParameterChoice* soloBand = nullptr;

    double sampleRate = -1.0;
    std::array<LinearRamp, 3> bandGains{LinearRamp{1.0f}, LinearRamp{1.0f}, LinearRamp{1.0f}};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Crossover)
};
} // namespace kwfx

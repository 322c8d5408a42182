#pragma once

#include "dsp/Graph.h"
#include "modules/Module.h"

#include <array>

namespace kwfx
{
class Compressor;
class DelayLine;
class Gain;
class IIRFilter;
class Multiplier;
class VolumeMeter;
} // namespace kwfx

/** The Dynamics module's compressor stage (two compressors in series, each behind a lookahead delay
    and keyed through its own pair of side filters) and its ducking stage (a compressor keyed by the
    plug-in's sidechain). Each stage's graph is switched off while its amount is below 0.01. Owns
    nothing: its graphs own their nodes, and the graph its user adds them to owns the graphs. */
struct CompressorModule : public Module
{
    /** Builds both stage graphs, the compressor stage first. */
    void setupGraph() override;

    /** Declares "Comp", "Comp Color" (logarithmic, 1 at mid-travel) and "Sidechain Amount", mappable in
        that order. */
    void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                          const DulpAudioProcessor& owner) override;

    ModuleGraphList getGraphs() const override { return {graph, sidechainGraph}; }
    const char* getTag() const override { return "Dynamics"; }
    kwfx::Graph* getSidechainGraph() const override { return sidechainGraph; }

    /** The compressor stage while Comp is off, the ducking stage while Sidechain Amount is. */
    bool isSwitchedOff (const kwfx::Graph& stage) const override;

    /** Comp and Sidechain Amount may switch their stages. */
    bool parameterChanged (int parameterIndex) override;

    /** Compressor A keys on the module input, compressor B on A's output. */
    static constexpr int numCompressors = 2;

    /** A stage whose amount (Comp, Sidechain Amount) is below this is bypassed; at it, it runs. */
    static constexpr float amountOffBelow = 0.01f;

    /** Whether the stage this amount drives is bypassed, from the amount's stored value. */
    static bool isAmountOff (const juce::RangedAudioParameter& amount);
    static constexpr int numSideFilters = 2;

    // The graph and its nodes, valid once setupGraph has run: the editor reads the meters, the
    // Dynamics tests the rest.
    kwfx::Graph* graph = nullptr; // "CompressorModule.graph"
    std::array<kwfx::Compressor*, numCompressors> compressors{};
    std::array<kwfx::DelayLine*, numCompressors> lookaheads{};
    std::array<std::array<kwfx::IIRFilter*, numSideFilters>, numCompressors> sideFilters{};
    kwfx::Multiplier* meterMultiplier = nullptr;
    kwfx::VolumeMeter* reductionMeter = nullptr; // both compressors' reduction together
    kwfx::Gain* trimGain = nullptr;

    kwfx::Graph* sidechainGraph = nullptr; // "CompressorModule.sidechainGraph": main input, then the key
    kwfx::Compressor* sidechainCompressor = nullptr;
    kwfx::Gain* sidechainInputGain = nullptr;
    kwfx::VolumeMeter* sidechainInputMeter = nullptr;
    kwfx::VolumeMeter* sidechainGRMeter = nullptr;

    // Set when the host parameters are declared.
    juce::RangedAudioParameter* paramComp = nullptr;
    juce::RangedAudioParameter* paramCompColor = nullptr;
    juce::RangedAudioParameter* paramSidechainAmount = nullptr;
};

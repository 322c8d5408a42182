// What a mixing engineer hears from Korvo Comp: what Korvo Pro gives with Solo on Dynamics and the
// same controls and key. Korvo Pro runs its transient shaper between the compressor and the ducking
// stage there, which no control bypasses alone: with it bypassed by hand the two agree sample for
// sample; left alone, its gains at Transient 0 sit within about 0.01 dB of unity, once its smoothed
// gain has risen from 0 in a new instance. A fresh Korvo Comp passes its input unchanged.

#include "dsp/Graph.h"
#include "modules/ModuleGraphs.h"
#include "products/HostRender.h"
#include "products/ProductSoundSupport.h"
#include "products/comp/CompTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace comp_sound_tests
{

using namespace testing_support;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Four channels: the main programme (noise and a drum-like burst every quarter second, different on
    the two channels), then a key of bursts on the sidechain's two channels. */
juce::AudioBuffer<float> programme (int numSamples, double rate, bool withKey)
{
    juce::AudioBuffer<float> buffer (4, numSamples);
    buffer.clear();
    juce::Random random (4242);
    const auto beat = static_cast<int> (rate / 4);
    for (int s = 0; s < numSamples; ++s)
    {
        const auto t = static_cast<double> (s) / rate;
        const auto sinceBeat = static_cast<double> (s % beat) / rate;
        const auto burst = std::exp (-sinceBeat * 30.0) * std::sin (twoPi * 80.0 * t);
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, s,
                              static_cast<float> (0.5 * burst + 0.1 * std::sin (twoPi * (440.0 + 3.0 * ch) * t)) +
                                  0.15f * (random.nextFloat() * 2.0f - 1.0f));
        if (withKey)
        {
            const auto key = std::exp (-static_cast<double> ((s + beat / 2) % beat) / rate * 12.0);
            buffer.setSample (2, s, static_cast<float> (0.6 * key * std::sin (twoPi * 60.0 * t)));
            buffer.setSample (3, s, static_cast<float> (0.5 * key * std::sin (twoPi * 61.0 * t)));
        }
    }
    return buffer;
}

struct SoundCase
{
    const char* what;
    int mode;
    float comp, colour, sidechainAmount;
    bool key;
};

const SoundCase soundCases[] = {
    {"Opto X", 0, 0.5f, 1.0f, 0.5f, true},
    {"Vintage", 1, 0.5f, 1.0f, 0.5f, true},
    {"FET", 2, 0.5f, 1.0f, 0.5f, true},
    {"Solid", 3, 0.5f, 1.0f, 0.5f, true},
    {"Glue", 4, 0.5f, 1.0f, 0.5f, true},
    {"Satin (looks ahead)", 5, 0.5f, 1.0f, 0.5f, true},
    {"Comp at the threshold", 0, 0.01f, 1.0f, 0.0f, false},
    {"Comp at 1", 2, 1.0f, 1.0f, 0.0f, true},
    {"colour 0.5 (Vintage's B-side band follows it)", 1, 0.7f, 0.5f, 0.0f, false},
    {"colour 2", 4, 0.7f, 2.0f, 0.0f, false},
    {"Sidechain Amount 0 with a key", 3, 0.5f, 1.0f, 0.0f, true},
    {"Sidechain Amount 1 with a key, compressor off", 5, 0.0f, 1.0f, 1.0f, true},
};

/** A product set up as the case says, with its sidechain on, before it is prepared, offline. */
template <typename Processor>
std::unique_ptr<Processor> setUp (const SoundCase& c, const char* modeID, double rate, PlainSettings settings = {},
                                  const std::function<void (Processor&)>& beforePrepare = {})
{
    settings.emplace_back (modeID, static_cast<float> (c.mode));
    settings.emplace_back ("paramComp", c.comp);
    settings.emplace_back ("paramCompColor", c.colour);
    settings.emplace_back ("paramSidechainAmount", c.sidechainAmount);
    return preparedOffline<Processor> (settings, rate, 512,
                                       [&] (Processor& processor)
                                       {
                                           auto layout = processor.getBusesLayout();
                                           layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
                                           EXPECT_TRUE (processor.setBusesLayout (layout));
                                           if (beforePrepare)
                                               beforePrepare (processor);
                                       });
}

using CompSound = SessionSoundTest;
} // namespace

TEST_P (CompSound, KorvoProSoloedOnDynamicsGivesTheSameOutput)
{
    const auto length = samplesOf (1.5);
    const auto lengths = blocksOf (length);
    const auto settled = samplesOf (0.02);
    // Korvo Pro's own transparency bound for the transient shaper at 0.
    constexpr float relativeTolerance = 0.002f;

    for (const auto& c : soundCases)
    {
        SCOPED_TRACE (c.what);
        const auto input = programme (length, session.rate, c.key);
        // Solo "Dynamics" is the third choice: None, Saturate, Dynamics.
        const PlainSettings solo{{"paramSolo", 2.0f}};
        auto untouched = setUp<TelvarPluginProcessor> (c, "DynamicsMode", session.rate, solo);
        auto withoutTransients =
            setUp<TelvarPluginProcessor> (c, "DynamicsMode", session.rate, solo,
                                          [] (TelvarPluginProcessor& pro)
                                          {
                                              // Reached directly: no control of Korvo Pro bypasses the transient stage
                                              // alone.
                                              auto* transientGraph = ModuleGraphs::findNodeOfKind<kwfx::Graph> (
                                                  pro.getRootGraph(), "TransientModule.graph");
                                              ASSERT_NE (transientGraph, nullptr);
                                              transientGraph->getGraphBypass().setValueNotifyingHost (1.0f);
                                          });

        auto comp = setUp<CompProcessor> (c, "paramDynMode", session.rate);
        const auto fromComp = expectSameSamplesAsPro (*comp, *withoutTransients, input, lengths);
        const auto close = render (*untouched, input, lengths);

        float largestError = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            largestError =
                std::max (largestError, largestDeviation (from (fromComp, settled), from (close, settled), ch));
        const auto peak = std::max (close.getMagnitude (0, 0, length), close.getMagnitude (1, 0, length));
        EXPECT_LE (largestError, relativeTolerance * peak);

        // The case changed the sound, so the comparison is not of two copies of the input.
        EXPECT_GT (largestDeviation (fromComp, input, 0), 1.0e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, CompSound, renderSessions(), renderSessionName);

TEST (CompSound, AFreshInstancePassesItsInputUnchangedWithoutLatencyInEveryMode)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto comp = makeComp();
        drainMessages();
        comp->prepareToPlay (rate, 512);
        drainMessages();
        EXPECT_EQ (comp->getLatencySamples(), 0);

        const auto length = static_cast<int> (rate / 2);
        auto input = programme (length, rate, false);
        input.setSize (2, length, true);
        const auto output = render (*comp, input, blockLengths (length, false));
        // Both stages bypassed, so only the input and output gains touch the signal. Their unity is
        // the host's 0 dB at mid-travel of a skewed range carried into the node's range in single
        // precision, a few millionths below 1, as in every product (Korvo Pro's 1.0.4 renders rely on
        // it): within -100 dB of the peak.
        EXPECT_TRUE (comp->compressorModule.graph->getGraphBypass().get());
        EXPECT_TRUE (comp->compressorModule.sidechainGraph->getGraphBypass().get());
        EXPECT_LE (largestDeviation (output, input), 1.0e-5f * input.getMagnitude (0, length));

        // Every mode, even Satin's lookahead, reports none.
        for (int mode = 0; mode < 6; ++mode)
        {
            setPlain (*comp, "paramDynMode", static_cast<float> (mode));
            setPlain (*comp, "paramComp", 0.5f);
            comp->updateLatency();
            drainMessages();
            EXPECT_EQ (comp->getLatencySamples(), 0) << compModeKeys[mode];
        }
    }
}

} // namespace comp_sound_tests

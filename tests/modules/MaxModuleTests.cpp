// The Max module inside Korvo Pro: its modes and the host crossover controls kept in step with the
// crossover node, the multiband switch, the limiters' mix, the clipper characters, the crossover
// texts, and a steady level through the module against the curve written out here.

#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Waveshaper.h"
#include "modules/MaxModule.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using testing_support::drainMessages;
using testing_support::ScopedWatchdog;

namespace
{

struct ProFixture
{
    ProFixture()
    {
        pro->init();
        drainMessages();
    }

    juce::RangedAudioParameter& host (const char* id)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (pro->getParameterState()->getParameter (id));
    }

    void setHost (const char* id, float plainValue)
    {
        auto& parameter = host (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
        drainMessages();
    }

    float hostPlain (const char* id) { return host (id).convertFrom0to1 (host (id).getValue()); }

    template <typename Node> Node& node (const char* name)
    {
        auto* found = ModuleGraphs::findNodeOfKind<Node> (pro->getRootGraph(), name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    static float plain (kwfx::Processor& node, const char* id)
    {
        for (auto* p : node.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
                return ranged->convertFrom0to1 (ranged->getValue());

        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    }

    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
};

const char* const maxModes[] = {"OTT", "Massive", "Tight", "Open", "Crush"};
} // namespace

TEST (MaxModule, ModesMoveTheHostCrossoversAndHostChangesMoveTheNode)
{
    struct Case
    {
        int mode;
        float low, high;
    };

    // Each background preset's split frequencies.
    const Case cases[] = {{1, 125.0f, 4000.0f}, {2, 222.0f, 2200.0f}, {4, 59.6f, 2000.0f}, {0, 88.3f, 2500.0f}};
    ProFixture f;
    auto& crossover = f.node<kwfx::Crossover> ("crossover");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (maxModes[c.mode]);
        f.setHost ("MaxMode", static_cast<float> (c.mode));
        EXPECT_NEAR (f.hostPlain ("paramLowCrossover"), c.low, c.low * 1e-4f);
        EXPECT_NEAR (f.hostPlain ("paramHighCrossover"), c.high, c.high * 1e-4f);
        // Nothing wrote the host's rounding of the value back into the node.
        EXPECT_NEAR (crossover.getLowCrossoverFreqParameter().get(), c.low, c.low * 1e-4f);
        EXPECT_NEAR (crossover.getHighCrossoverFreqParameter().get(), c.high, c.high * 1e-4f);
    }

    f.setHost ("paramLowCrossover", 150.0f);
    f.setHost ("paramHighCrossover", 6000.0f);
    EXPECT_NEAR (crossover.getLowCrossoverFreqParameter().get(), 150.0f, 0.01f);
    EXPECT_NEAR (crossover.getHighCrossoverFreqParameter().get(), 6000.0f, 0.5f);
}

TEST (MaxModule, AHostCrossoverMovedOnAnotherThreadWhileAModeCopiesItsSplitsReachesTheNode)
{
    // While the split frequencies of a mode's background preset are copied to the host controls, only the copying
    // thread's own echo is held back: an automation thread that moves a crossover in that moment
    // still moves the node.
    struct MoveLowOnAnotherThread : juce::AudioProcessorParameter::Listener
    {
        explicit MoveLowOnAnotherThread (juce::RangedAudioParameter& p) : lowCrossover (p) {}

        void parameterValueChanged (int, float) override
        {
            if (moved.exchange (true))
                return;

            std::thread automation ([this]
                                    { lowCrossover.setValueNotifyingHost (lowCrossover.convertTo0to1 (300.0f)); });
            automation.join();
        }

        void parameterGestureChanged (int, bool) override {}

        juce::RangedAudioParameter& lowCrossover;
        std::atomic<bool> moved{false};
    };

    ProFixture f;
    auto& crossover = f.node<kwfx::Crossover> ("crossover");
    MoveLowOnAnotherThread mover (f.host ("paramLowCrossover"));

    // The high control is copied after the low one, so its change comes in the middle of the copy.
    f.host ("paramHighCrossover").addListener (&mover);
    {
        const ScopedWatchdog watchdog ("a Max mode load while another thread moves a crossover");
        f.setHost ("MaxMode", 1.0f); // Massive: 125 Hz and 4 kHz
    }
    f.host ("paramHighCrossover").removeListener (&mover);

    ASSERT_TRUE (mover.moved.load());
    EXPECT_NEAR (f.hostPlain ("paramLowCrossover"), 300.0f, 0.05f);
    EXPECT_NEAR (crossover.getLowCrossoverFreqParameter().get(), 300.0f, 0.05f);
    EXPECT_NEAR (crossover.getHighCrossoverFreqParameter().get(), 4000.0f, 0.5f);
}

TEST (MaxModule, MultiSwitchesTheMultibandSectionAndScalesTheBands)
{
    ProFixture f;
    auto& multiband = f.node<kwfx::Graph> ("multibandGraph");
    auto& dynMid = f.node<kwfx::DoubleDynamics> ("dynMid");

    // A fresh instance has Multi at 0: the section is off and the bands have no amount.
    EXPECT_TRUE (multiband.getGraphBypass().get());
    EXPECT_FLOAT_EQ (ProFixture::plain (dynMid, "paramAmountFactor"), 0.0f);

    struct Case
    {
        float multi, midAmount;
        bool bypassed;
    };

    const Case cases[] = {{0.5f, 1.0f, false}, {0.009f, 1.0f, true}, {0.01f, 1.0f, false}, {0.8f, 0.25f, false}};
    for (const auto& c : cases)
    {
        f.setHost ("paramMidAmount", c.midAmount);
        f.setHost ("paramMulti", c.multi);
        EXPECT_EQ (multiband.getGraphBypass().get(), c.bypassed) << c.multi;
        // "paramMidAmount * paramMulti" mapped 0..100 % with skew 1.
        EXPECT_NEAR (ProFixture::plain (dynMid, "paramAmountFactor"), c.multi * c.midAmount, 1e-4f) << c.multi;
    }

    // The limiters and the trim keep running while the section is off.
    EXPECT_FALSE (f.node<kwfx::Graph> ("MaxModule.graph").getGraphBypass().get());
}

TEST (MaxModule, MaxDrivesTheLimitersMixAndGains)
{
    ProFixture f;
    auto& limiter1 = f.node<kwfx::DoubleDynamics> ("limiter1");
    auto& limiter2 = f.node<kwfx::DoubleDynamics> ("limiter2");

    struct Case
    {
        float max, wet;
    };

    // "paramMax + paramMax * 1000", clamped to 0..1, then 0..100 % with skew 0.25: any Max of 0.001
    // or more is 100 %.
    for (const auto& c : {Case{0.0f, 0.0f}, Case{0.001f, 1.0f}, Case{0.5f, 1.0f}})
    {
        f.setHost ("paramMax", c.max);
        EXPECT_NEAR (ProFixture::plain (limiter1, "paramWetMix"), c.wet, 1e-4f) << c.max;
        EXPECT_NEAR (ProFixture::plain (limiter2, "paramWetMix"), c.wet, 1e-4f) << c.max;
    }

    // Linear mappings over the targets' linear decibel ranges: 0..8 dB, -0.01..-2 dB, 0..-0.3 dB.
    f.setHost ("paramMax", 0.5f);
    EXPECT_NEAR (ProFixture::plain (limiter1, "paramPreGain"), 4.0f, 1e-3f);
    EXPECT_NEAR (ProFixture::plain (limiter1, "paramPostGain"), -0.01f + 0.5f * (-2.0f + 0.01f), 1e-3f);
    EXPECT_NEAR (ProFixture::plain (limiter1, "paramAboveThreshold"), -0.15f, 1e-3f);
    EXPECT_NEAR (ProFixture::plain (limiter2, "paramAboveThreshold"), -0.3f, 1e-3f);
}

TEST (MaxModule, ClipperCharactersOnlyTouchTheClipper)
{
    struct Case
    {
        const char* preset;
        int type;
        float shape;
    };

    const Case cases[] = {{"KorvoPro_Max_Clip_Soft", kwfx::Waveshaper::arctan, 0.33f},
                          {"KorvoPro_Max_Clip_Hard", kwfx::Waveshaper::hardClip, 1.0f},
                          {"KorvoPro_Max_Clip_Off", kwfx::Waveshaper::off, 1.0f}};

    ProFixture f;
    f.setHost ("MaxMode", 2.0f);
    auto& clipper = f.node<kwfx::Waveshaper> ("softClipper");

    for (const auto& c : cases)
    {
        f.pro->loadBackgroundPreset (c.preset, {});
        drainMessages();
        EXPECT_EQ (clipper.getTypeParameter().getIndex(), c.type) << c.preset;
        EXPECT_NEAR (ProFixture::plain (clipper, "shape"), c.shape, 1e-6f) << c.preset;
        EXPECT_NEAR (ProFixture::plain (clipper, "postgain"), std::pow (10.0f, -0.01f / 20.0f), 1e-5f) << c.preset;
        // The mode ("Tight") is untouched.
        EXPECT_NEAR (f.hostPlain ("paramLowCrossover"), 222.0f, 0.05f) << c.preset;
    }
}

TEST (MaxModule, CrossoverTexts)
{
    struct Case
    {
        float value;
        const char* low;
        const char* high;
    };

    const Case cases[] = {
        {88.3f, "88.3", "88"},      {99.6f, "100", "100"},        {250.0f, "250", "250"},
        {2500.0f, "2.5k", "2.50k"}, {12000.0f, "12.0k", "12.0k"}, {999.4f, "999", "999"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (lowCrossoverFreqToString (c.value, 10), c.low) << c.value;
        EXPECT_EQ (highCrossoverFreqToString (c.value, 10), c.high) << c.value;
    }
}

TEST (MaxModule, SteadyLevelThroughTheLowBandFollowsTheModeCurve)
{
    ProFixture f;
    f.setHost ("MaxMode", 0.0f); // OTT
    f.setHost ("paramMulti", 1.0f);
    f.setHost ("paramMax", 0.0f); // limiters out of the way (wet 0)

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    f.pro->prepareToPlay (rate, blockSize);
    auto& module = f.node<kwfx::Graph> ("MaxModule.graph");

    // DC reaches only the low band (the crossover's low pass passes DC at unity, the other two
    // block it); the mixer is 100 % wet. OTT's low band, RMS detector, gain following at once:
    //   level L = x dB + pre 5.20 dB; the upper side: L above Ta + K/2 (-33.8 + 10) gives
    //   (1/66.7 - 1)(L - Ta); the lower side is idle above Tb + K/2 (-40.8 + 10); then post 10.30 dB.
    for (const float inputDb : {-20.0f, -12.0f})
    {
        const auto input = std::pow (10.0f, inputDb / 20.0f);
        const auto level = inputDb + 5.2f;
        const auto expectedDb = level + (1.0f / 66.7f - 1.0f) * (level + 33.8f) + 10.3f;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::ScopedNoDenormals noDenormals;
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, blockSize);
            module.processBlock (buffer, midi);
        }

        const auto outputDb = 20.0f * std::log10 (std::abs (buffer.getSample (0, blockSize - 1)));
        EXPECT_NEAR (outputDb, expectedDb, 0.05f) << inputDb;
        EXPECT_NEAR (buffer.getSample (1, blockSize - 1), buffer.getSample (0, blockSize - 1), 1e-6f);
    }
}

TEST (MaxModule, EveryModeAndCharacterKeepsLoudNoiseFinite)
{
    ProFixture f;
    f.pro->prepareToPlay (44100.0, 256);
    f.setHost ("paramMulti", 1.0f);
    f.setHost ("paramMax", 1.0f);
    auto& module = f.node<kwfx::Graph> ("MaxModule.graph");
    auto& clipper = f.node<kwfx::Graph> ("MaxModule.softClipperGraph");
    juce::Random random (7);

    for (int mode = 0; mode < 5; ++mode)
    {
        f.setHost ("MaxMode", static_cast<float> (mode));
        f.pro->loadBackgroundPreset (mode % 2 == 0 ? "KorvoPro_Max_Clip_Soft" : "KorvoPro_Max_Clip_Hard", {});
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::ScopedNoDenormals noDenormals;

        for (int block = 0; block < 100; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (block % 10 == 0 ? 1000.0f : 1.0f));

            module.processBlock (buffer, midi);
            clipper.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << maxModes[mode];
        }
    }
}

#include "dsp/FFTDisplay.h"
#include "dsp/GainNodes.h"
#include "dsp/IIRFilter.h"
#include "modules/ToneModule.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace tone_module_tests
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Runs everything posted to the message thread so far (first in, first out), twice over, so that
    what those messages post in turn has run as well. */
void drainMessages()
{
    for (int round = 0; round < 2; ++round)
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        ASSERT_TRUE (testing_support::pumpUntil ([ran] { return ran->load(); }, 20000));
    }
}

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

float plain (const juce::RangedAudioParameter& parameter) { return parameter.convertFrom0to1 (parameter.getValue()); }

/** Position of a frequency on the 20 Hz .. 20 kHz logarithmic axis of the filters and controls. */
double frequencyTo01 (double hertz) { return std::log (hertz / 20.0) / std::log (1000.0); }
double frequencyFrom01 (double proportion) { return 20.0 * std::pow (1000.0, proportion); }

/** The Q range: 0.1 to 10 with skew 0.28906482 (JUCE's skewed range: p = ((q - 0.1) / 9.9)^skew). */
constexpr double qSkew = 0.28906482;
double qTo01 (double q) { return std::pow ((q - 0.1) / 9.9, qSkew); }
double qFrom01 (double proportion) { return 0.1 + 9.9 * std::pow (proportion, 1.0 / qSkew); }

struct ToneFixture : testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<TelvarPluginProcessor>();
        processor->init();
        drainMessages();
    }

    ToneModule& tone() { return processor->toneModule; }

    juce::RangedAudioParameter& host (const juce::String& id)
    {
        auto* parameter = processor->getParameters()[0];
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID() == id)
                return *ranged;
        ADD_FAILURE() << "no host parameter " << id;
        return *dynamic_cast<juce::RangedAudioParameter*> (parameter);
    }

    void selectMode (int mode)
    {
        auto& choice = host ("ToneMode");
        choice.setValueNotifyingHost (choice.convertTo0to1 (static_cast<float> (mode)));
        drainMessages();
    }

    std::unique_ptr<TelvarPluginProcessor> processor;
};

TEST_F (ToneFixture, PreFiltersStepAsideAtTheEndsOfTheirTravel)
{
    struct Case
    {
        float lpf, hpf;
        const char* why;
    };
    const Case cases[] = {
        {20000.0f, 20.0f, "fully open: both bypassed and hidden"},
        {18000.0f, 25.0f, "inside the travel: both filter and show"},
        {19000.0f, 21.0f, "within the last hundredth of travel: both bypassed"},
        {18500.0f, 21.6f, "just inside the thresholds: both filter"},
    };

    for (const auto& c : cases)
    {
        setPlain (host ("paramToneHPF"), c.hpf);
        setPlain (host ("paramToneLPF"), c.lpf);

        // Open when the control's normalised position n = ln(f / 20) / ln(1000) passes 0.99 (LPF)
        // or stays under 0.01 (HPF).
        const auto lpfOpen = frequencyTo01 (plain (host ("paramToneLPF"))) > 0.99;
        const auto hpfOpen = frequencyTo01 (plain (host ("paramToneHPF"))) < 0.01;

        auto& lpf = *tone().tonePreLPF;
        auto& hpf = *tone().tonePreHPF;
        EXPECT_EQ (lpf.getBypassSwitch().get(), lpfOpen) << c.why;
        EXPECT_EQ (lpf.getDisplayParameter()->get(), !lpfOpen) << c.why;
        EXPECT_EQ (hpf.getBypassSwitch().get(), hpfOpen) << c.why;
        EXPECT_EQ (hpf.getDisplayParameter()->get(), !hpfOpen) << c.why;
        EXPECT_NEAR (lpf.getCutoffParameter().get(), c.lpf, c.lpf * 1.0e-3f) << c.why;
        EXPECT_NEAR (hpf.getCutoffParameter().get(), c.hpf, c.hpf * 1.0e-3f) << c.why;
    }

    // The thresholds themselves, from the formula: 20 x 1000^0.99 and 20 x 1000^0.01.
    EXPECT_TRUE (frequencyTo01 (19000.0) > 0.99 && frequencyTo01 (18500.0) < 0.99);
    EXPECT_TRUE (frequencyTo01 (21.0) < 0.01 && frequencyTo01 (21.6) > 0.01);
}

TEST_F (ToneFixture, SlopeChoicesSetTheOrderOfThePreFilters)
{
    const juce::StringArray choices{"6", "12", "24", "48"};
    setPlain (host ("paramToneLPF"), 5000.0f);
    setPlain (host ("paramToneHPF"), 100.0f);

    for (int i = 0; i < choices.size(); ++i)
    {
        auto& lpfSlope = host ("paramToneLPFSlope");
        auto& hpfSlope = host ("paramToneHPFSlope");
        lpfSlope.setValueNotifyingHost (lpfSlope.convertTo0to1 (static_cast<float> (i)));
        hpfSlope.setValueNotifyingHost (hpfSlope.convertTo0to1 (static_cast<float> (3 - i)));

        // A Butterworth of order n = slope / 6: n / 2 second-order sections and one first-order
        // section when n is odd.
        for (const auto& [filter, text] :
             {std::pair{tone().tonePreLPF, choices[i]}, std::pair{tone().tonePreHPF, choices[3 - i]}})
        {
            const auto slope = text.getIntValue();
            const auto order = slope / 6;
            EXPECT_FLOAT_EQ (filter->getSlopeParameter()->get(), static_cast<float> (slope)) << text;
            EXPECT_EQ (filter->getNewestDesign()->sections.size(), static_cast<size_t> (order / 2 + order % 2)) << text;
        }
    }
}

/** Counts value-change notifications of one parameter. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ChangeCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int count = 0;
};

TEST_F (ToneFixture, MovingOneFilterWithinHalfAnOctavePushesTheOther)
{
    struct Case
    {
        float startLPF, startHPF;
        const char* moved;
        float to;
        double expectedLPF, expectedHPF;
        int pushes; // notifications of the other parameter
        const char* why;
    };
    const auto root2 = std::sqrt (2.0);
    const Case cases[] = {
        {1200.0f, 20.0f, "paramToneHPF", 1000.0f, 1000.0 * root2, 1000.0, 1, "HPF up against the LPF pushes it up"},
        {5000.0f, 1000.0f, "paramToneLPF", 1100.0f, 1100.0, 1100.0 / root2, 1,
         "LPF down against the HPF pushes it down"},
        {1500.0f, 20.0f, "paramToneHPF", 1000.0f, 1500.0, 1000.0, 0, "0.58 octave apart: nothing moves"},
        {20000.0f, 20.0f, "paramToneHPF", 19000.0f, 20000.0, 19000.0, 0,
         "a push beyond the range end has nowhere to go"},
    };

    for (const auto& c : cases)
    {
        setPlain (host ("paramToneHPF"), 20.0f);
        setPlain (host ("paramToneLPF"), c.startLPF);
        setPlain (host ("paramToneHPF"), c.startHPF);
        drainMessages();

        const juce::String moved (c.moved);
        auto& other = host (moved == "paramToneHPF" ? "paramToneLPF" : "paramToneHPF");
        const auto otherBefore = plain (other);
        ChangeCounter counter (other);
        setPlain (host (moved), c.to);

        // Not inside the host's own change (a wrapper would not pass a change made there on to the
        // host), but on the message thread right after it.
        EXPECT_EQ (plain (other), otherBefore) << c.why;
        drainMessages();

        // Values pass through normalised positions: a relative tolerance of 1e-4.
        EXPECT_NEAR (plain (host ("paramToneLPF")), c.expectedLPF, c.expectedLPF * 1.0e-4) << c.why;
        EXPECT_NEAR (plain (host ("paramToneHPF")), c.expectedHPF, c.expectedHPF * 1.0e-4) << c.why;
        EXPECT_EQ (counter.count, c.pushes) << c.why;
        EXPECT_NEAR (tone().tonePreLPF->getCutoffParameter().get(), c.expectedLPF, c.expectedLPF * 1.0e-4) << c.why;
        EXPECT_NEAR (tone().tonePreHPF->getCutoffParameter().get(), c.expectedHPF, c.expectedHPF * 1.0e-4) << c.why;
    }
}

/** One mapped node parameter of a mode and what its document says: from `low` at source 0 to `high`
    at source 1, shaped by `skew` (symmetrically when asked). */
struct MappedCase
{
    int mode; // 0 Clean, 1 Present, 2 Warm, 3 Blue, 4 Tube, 5 Clarity
    int band;
    const char* parameterID; // cutoff, gain or q
    const char* control;     // the band control that drives it: Sub, Low, Mid, HiMid, High
    bool qExpression;        // q follows 4 (x - 0.5)^2 of the band's gain control
    double low, high, skew;
    bool symmetric;
};

/** The shaped position c of a source value x (0 to 1). */
double shape (double x, double skew, bool symmetric)
{
    if (!symmetric)
        return std::pow (x, skew);

    const auto y = 2.0 * x - 1.0;
    const auto sign = y > 0.0 ? 1.0 : (y < 0.0 ? -1.0 : 0.0);
    return 0.5 * sign * std::pow (std::abs (y), skew) + 0.5;
}

TEST_F (ToneFixture, RestoresApplyTheSavedFiltersAsTheyWereAndDropAPendingPush)
{
    // A host saves while a push is still on its way: the saved pair sits within half an octave.
    setPlain (host ("paramToneLPF"), 3000.0f);
    setPlain (host ("paramToneHPF"), 2500.0f);
    const auto saved = processor->getStateXml (DulpAudioProcessor::hostState);
    drainMessages();
    ASSERT_GT (plain (host ("paramToneLPF")), 3400.0f) << "the push itself still happens";

    // A second instance restores what was saved: the values come back as saved, and stay so.
    TelvarPluginProcessor second;
    second.init();
    drainMessages();
    second.setStateXml (*saved, DulpAudioProcessor::hostState);
    drainMessages();
    EXPECT_TRUE (second.getStateXml (DulpAudioProcessor::hostState)->isEquivalentTo (saved.get(), false));

    // A push asked for before a restore is dropped: the restore's values win.
    setPlain (host ("paramToneHPF"), 3300.0f);
    processor->setStateXml (*saved, DulpAudioProcessor::hostState);
    drainMessages();
    EXPECT_NEAR (plain (host ("paramToneLPF")), 3000.0f, 0.5f);
    EXPECT_NEAR (plain (host ("paramToneHPF")), 2500.0f, 0.5f);
}

TEST_F (ToneFixture, ModesMapTheBandControlsOntoTheirBands)
{
    const MappedCase cases[] = {
        {0, 0, "cutoff", "Sub", false, 20.0, 60.0, 1.072554740662836, false},
        {1, 0, "cutoff", "Sub", false, 20.0, 80.0, 1.700365631126493, false},
        {0, 0, "gain", "Sub", false, -8.0, 5.0, 0.7013147025098443, false},
        {4, 0, "gain", "Sub", false, -8.0, 5.0, 0.699, false},
        {2, 1, "cutoff", "Low", false, 20.0, 240.0, 0.7269884409587741, false},
        {3, 1, "q", "Low", false, 0.625, 0.349, 1.0, false},  // Blue: q follows the gain control itself
        {5, 1, "q", "Low", true, 0.260, 0.700, 1.0, false},   // Clarity: through the expression
        {0, 2, "gain", "Low", false, 0.52, -8.0, 4.0, false}, // a falling range
        {3, 2, "gain", "Low", false, 7.0, -10.0, 1.278438136107429, false},
        {5, 3, "cutoff", "Mid", false, 200.0, 5000.0, 1.214705787626038, false},
        {0, 3, "q", "Mid", true, 0.341, 0.341, 1.0, false}, // equal ends: fixed while the source moves
        {1, 4, "cutoff", "HiMid", false, 830.0, 10900.0, 1.0, false},
        {5, 5, "q", "High", true, 0.260, 1.254, 1.0, true}, // symmetric skew
        {3, 6, "gain", "High", false, 9.32, -9.32, 1.0, false},
        {1, 8, "cutoff", "HiMid", false, 1700.0, 13200.0, 1.0, false},
        {1, 9, "gain", "High", false, 5.0, -5.0, 1.0, false},
        {4, 9, "gain", "High", false, -1.86, -1.86, 1.0, false},
    };

    const char* modeNames[] = {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"};

    for (const auto& c : cases)
    {
        selectMode (c.mode);
        auto& node = *tone().eqBands[c.band];
        auto& target = dynamic_cast<juce::RangedAudioParameter&> (
            *(juce::String (c.parameterID) == "cutoff"
                  ? static_cast<juce::AudioProcessorParameter*> (&node.getCutoffParameter())
              : juce::String (c.parameterID) == "gain"
                  ? static_cast<juce::AudioProcessorParameter*> (node.getGainParameter())
                  : static_cast<juce::AudioProcessorParameter*> (node.getQParameter())));
        const auto isCutoff = juce::String (c.parameterID) == "cutoff";
        const auto isQ = juce::String (c.parameterID) == "q";
        auto& source = host ((isCutoff ? "paramToneBandFreq_" : "paramToneBandGain_") + juce::String (c.control));

        for (const auto x : {0.0, 0.5, 1.0})
        {
            source.setValueNotifyingHost (static_cast<float> (x));
            const auto sourceValue = c.qExpression ? 4.0 * (x - 0.5) * (x - 0.5) : x;
            const auto shaped = shape (juce::jlimit (0.0, 1.0, sourceValue), c.skew, c.symmetric);

            // The mapper works on the target's normalised positions: v = (max - min) c + min.
            double expected = 0.0;
            if (isCutoff)
                expected =
                    frequencyFrom01 (frequencyTo01 (c.low) + (frequencyTo01 (c.high) - frequencyTo01 (c.low)) * shaped);
            else if (isQ)
                expected = qFrom01 (qTo01 (c.low) + (qTo01 (c.high) - qTo01 (c.low)) * shaped);
            else
                expected = c.low + (c.high - c.low) * shaped; // gain: linear from -24 to +24 dB

            const auto tolerance = isCutoff ? expected * 2.0e-3 : 2.0e-3;
            EXPECT_NEAR (plain (target), expected, tolerance)
                << modeNames[c.mode] << " band " << c.band << " " << c.parameterID << " at x = " << x;
        }
    }
}

TEST_F (ToneFixture, NoAirLeavesTheExciterSilent)
{
    for (int mode = 0; mode < 6; ++mode)
    {
        selectMode (mode);
        setPlain (host ("paramExciterGain"), 0.0f);
        EXPECT_EQ (tone().exciterGain->getGainParameter().get(), 0.0f) << mode;

        // Full air reaches the top of the range: -18 dB, 10^(-18 / 20).
        host ("paramExciterGain").setValueNotifyingHost (1.0f);
        EXPECT_NEAR (tone().exciterGain->getGainParameter().get(), std::pow (10.0, -18.0 / 20.0), 1.0e-4) << mode;
        host ("paramExciterGain").setValueNotifyingHost (0.0f);
    }

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    float largest = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);

        const juce::ScopedLock lock (processor->getAudioLock());
        tone().exciterGraph->processBlock (buffer, midi);
        largest = std::max (largest, buffer.getMagnitude (0, blockSize));
    }

    EXPECT_EQ (largest, 0.0f);
}

/** Counts the messages the module relays. */
struct RelayCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

TEST_F (ToneFixture, ABurstOfFilterChangesIsRelayedOnce)
{
    RelayCounter counter;
    tone().getChangeBroadcaster().addChangeListener (&counter);
    drainMessages();
    counter.count = 0;

    // Five filters change on this thread before the message thread runs.
    setPlain (host ("paramToneLPF"), 8000.0f);
    setPlain (host ("paramToneHPF"), 80.0f);
    for (int band : {0, 3, 9})
        setPlain (tone().eqBands[band]->getCutoffParameter(), 500.0f + 100.0f * band);
    drainMessages();
    EXPECT_EQ (counter.count, 1);

    // Something that is not one of the module's filters is not relayed.
    juce::ChangeBroadcaster stranger;
    tone().changeListenerCallback (&stranger);
    drainMessages();
    EXPECT_EQ (counter.count, 1);

    // Nobody listening: nothing is posted, so nothing arrives later either.
    tone().getChangeBroadcaster().removeChangeListener (&counter);
    setPlain (tone().eqBands[2]->getCutoffParameter(), 700.0f);
    drainMessages();
    tone().getChangeBroadcaster().addChangeListener (&counter);
    drainMessages();
    EXPECT_EQ (counter.count, 1);
    tone().getChangeBroadcaster().removeChangeListener (&counter);
}

TEST_F (ToneFixture, AMoveOnTheAudioThreadIsPushedAndRelayedByTheMessageThreadsTimer)
{
    RelayCounter counter;
    tone().getChangeBroadcaster().addChangeListener (&counter);
    setPlain (host ("paramToneHPF"), 20.0f);
    setPlain (host ("paramToneLPF"), 1200.0f);
    drainMessages();
    counter.count = 0;

    // The host moves the HPF against the LPF on its audio thread, which posts nothing: the push
    // and the relay wait for the timer, which finds them without the message loop running.
    std::thread ([&] { setPlain (host ("paramToneHPF"), 1000.0f); }).join();
    EXPECT_NEAR (plain (host ("paramToneLPF")), 1200.0, 0.5);

    processor->deliverAudioThreadSignals();
    const auto pushed = 1000.0 * std::sqrt (2.0);
    EXPECT_NEAR (plain (host ("paramToneLPF")), pushed, pushed * 1.0e-4) << "pushed half an octave up";
    EXPECT_NEAR (tone().tonePreLPF->getCutoffParameter().get(), pushed, pushed * 1.0e-4);

    drainMessages();
    EXPECT_GE (counter.count, 1) << "the curve hears of the moves";
    EXPECT_NEAR (plain (host ("paramToneHPF")), 1000.0, 0.1) << "the moved filter stays";
    tone().getChangeBroadcaster().removeChangeListener (&counter);
}

TEST_F (ToneFixture, TheAnalyserHearsTheEqualisedSignalAtTheModeSettings)
{
    selectMode (0);
    auto& analyser = *tone().eqFFTDisplay;
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // Every mode gives the analyser 2048 points at 10 frames per second, a frame per 2048 samples, and
    // holds a level for 100 ms.
    EXPECT_EQ (analyser.getFrameLength(), 2048);
    auto& hold = testing_support::parameterWithID<juce::RangedAudioParameter> (analyser, "hold");
    EXPECT_NEAR (hold.convertFrom0to1 (hold.getValue()), 100.0f, 1.0e-3f);

    juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    constexpr int blocks = 20;
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (block * blockSize + i)));
        processor->processBlock (buffer, midi);
    }

    // The frames the 10240 samples filled, the last one perhaps still open.
    const auto filled = 1 + (blocks * blockSize - 2048) / 2048;
    EXPECT_GE (analyser.getFrameCounter(), filled - 1);
    EXPECT_LE (analyser.getFrameCounter(), filled);
}
} // namespace

namespace
{
TEST_F (ToneFixture, SteadyStateBlocksAllocateNothing)
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    host ("paramExciterGain").setValueNotifyingHost (0.7f);
    setPlain (host ("paramToneHPF"), 120.0f);
    setPlain (host ("paramToneLPF"), 9000.0f);
    tone().eqFFTDisplay->setDisplayGeometry ({20.0f, 20000.0f}, 600.0f, 200.0f);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    auto run = [&] (int blocks)
    {
        const juce::ScopedLock lock (processor->getAudioLock());
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (source, true);
            tone().graph->processBlock (buffer, midi);
        }
    };

    // Long enough for the filters' crossfades and bypass fades to settle first.
    run (100);
    const testing_support::ScopedAllocationCounter counter;
    run (200);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (testing_support::allFinite (buffer));
    EXPECT_GE (tone().eqFFTDisplay->getFrameCounter(), 20);
}
} // namespace

} // namespace tone_module_tests

// What a mixing engineer hears from Korvo Pro as a whole: a fresh instance is transparent, every mode
// of every module stays finite and near the input level, and the clipper characters and the three
// tone routings each change the sound.

#include "products/ModuleMidSettings.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pro_sound_tests
{

using namespace testing_support;

namespace
{
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

/** A stereo signal: white noise, or a sine, the same on both channels with the right channel's
    noise drawn separately. */
juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < numSamples; ++s)
            buffer.setSample (ch, s, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> makeSine (int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < numSamples; ++s)
            buffer.setSample (ch, s, amplitude * static_cast<float> (std::sin (twoPi * frequency * s / sampleRate)));
    return buffer;
}

double rms (const juce::AudioBuffer<float>& buffer, int start)
{
    double sum = 0.0;
    int count = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = start; s < buffer.getNumSamples(); ++s, ++count)
            sum += static_cast<double> (buffer.getSample (ch, s)) * buffer.getSample (ch, s);
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

double rmsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start)
{
    juce::AudioBuffer<float> difference;
    difference.makeCopyOf (a);
    for (int ch = 0; ch < difference.getNumChannels(); ++ch)
        difference.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);
    return rms (difference, start);
}

double toDecibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** A Korvo Pro instance with the default buses (sidechain inactive), as a host first creates it. */
struct Pro
{
    explicit Pro (double sampleRate = 48000.0) : rate (sampleRate)
    {
        processor->init();
        drainMessages();
        processor->prepareToPlay (rate, blockSize);
    }

    void setNormalised (const char* id, float normalised)
    {
        auto* parameter = processor->getParameterState()->getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }

    void setPlain (const char* id, float plain)
    {
        auto* parameter = processor->getParameterState()->getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** The signal after the processor, block by block as a host sends it. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            processor->processBlock (block, midi);
        }
        return output;
    }

    const double rate;
    std::unique_ptr<TelvarPluginProcessor> processor = std::make_unique<TelvarPluginProcessor>();
};
} // namespace

TEST (ProSound, DefaultInstancePassesNoiseAndSinesUnchangedWithoutLatency)
{
    // Every amount starts at 0, the pre-filters fully open, the trims and host gains at unity and the
    // Max character "Off": each module's first mode at zero amount sets its gains to (nearly) 0 dB,
    // so the chain is y = x. Two things differ by design:
    // - The transient shaper's smoothed gain starts from 0 in a new instance and rises with the
    //   mode's smoothing half-life (at most 1.21 ms), so the first samples fade in: there |y| <= |x| (within the
    //   tolerance below), and after 20 ms (more than 16 half-lives, a residue below 2^-16) y = x.
    // - The background presets' near-zero settings (filter gains and mapped gains written to two
    //   decimals) leave a deviation far below hearing: at most 0.002 of the signal's peak (-54 dB).
    constexpr float relativeTolerance = 0.002f;
    constexpr double settledAfterSeconds = 0.02;
    const double rates[] = {44100.0, 48000.0, 96000.0};

    for (const auto rate : rates)
    {
        Pro pro (rate);
        EXPECT_EQ (pro.processor->getLatencySamples(), 0) << rate;

        const auto length = static_cast<int> (rate / 2);
        const auto settled = static_cast<int> (rate * settledAfterSeconds);
        struct Signal
        {
            const char* name;
            juce::AudioBuffer<float> buffer;
        };
        const Signal signals[] = {
            {"noise at -6 dBFS", makeNoise (length, 0.5f, 17)},
            {"full-scale noise", makeNoise (length, 1.0f, 18)},
            {"50 Hz sine", makeSine (length, 50.0, rate, 0.5f)},
            {"1 kHz sine", makeSine (length, 1000.0, rate, 0.5f)},
            {"15 kHz sine", makeSine (length, 15000.0, rate, 0.9f)},
        };

        bool first = true;
        for (const auto& signal : signals)
        {
            const auto output = pro.render (signal.buffer);
            ASSERT_TRUE (allFinite (output));
            const auto peak = signal.buffer.getMagnitude (0, length);
            const auto tolerance = relativeTolerance * peak;

            // Only the very first signal meets the fade-in; later ones find the gain settled.
            const auto from = first ? settled : 0;
            first = false;

            float largestError = 0.0f, largestStartGain = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int s = 0; s < length; ++s)
                {
                    const auto x = signal.buffer.getSample (ch, s), y = output.getSample (ch, s);
                    if (s >= from)
                        largestError = std::max (largestError, std::abs (y - x));
                    else
                        largestStartGain = std::max (largestStartGain, std::abs (y) - std::abs (x) - tolerance);
                }
            }

            EXPECT_LE (largestError, tolerance) << signal.name << " at " << rate;
            EXPECT_LE (largestStartGain, 0.0f) << signal.name << " at " << rate << ": the start fades in, never over";
        }
    }
}

TEST (ProSound, EveryModeOfEveryModuleAloneAtMidSettingsStaysFiniteAndNearTheInputLevel)
{
    // Soloed module, its controls at mid settings, noise at -18 dBFS. "Near" allows what the module
    // is for (compression, saturation, boosts of up to +12 dB on a band, upward compression in Max)
    // and no more: within +-18 dB of the input RMS, and never silent.
    constexpr double saneRangeDecibels = 18.0;
    const auto rate = 48000.0;
    const auto input = makeNoise (static_cast<int> (rate), std::pow (10.0f, -18.0f / 20.0f) * std::sqrt (3.0f), 5);
    const auto measureFrom = static_cast<int> (rate / 2); // after attack, release and bypass fades
    const auto inputRms = rms (input, measureFrom);

    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
    {
        const auto modes = TelvarPluginProcessor::getModeTable (module);

        for (int mode = 0; mode < modes.size(); ++mode)
        {
            Pro pro (rate);
            auto& processor = *pro.processor;
            processor.paramSolo->setValueNotifyingHost (processor.paramSolo->convertTo0to1 (float (module + 1)));
            auto* modeParameter = processor.getModeManager (module).modeParameter;
            modeParameter->setValueNotifyingHost (modeParameter->convertTo0to1 (float (mode)));
            for (const auto& control : moduleMidSettings()[static_cast<size_t> (module)])
                pro.setPlain (control.id, control.plain);
            drainMessages();

            const auto output = pro.render (input);
            const auto what = processor.moduleNames[module] + " " + modes[mode].name;

            ASSERT_TRUE (allFinite (output)) << what;
            const auto gainDecibels = toDecibels (rms (output, measureFrom) / inputRms);
            EXPECT_LE (std::abs (gainDecibels), saneRangeDecibels) << what << ": " << gainDecibels << " dB";
        }
    }
}

TEST (ProSound, EachMaxCharacterSoundsDifferent)
{
    // Max soloed and driven hard, +12 dB into the chain: the clipper after the ducking stage decides
    // the peaks, so Off, Soft and Hard each leave their own mark.
    const auto rate = 48000.0;
    const auto input = makeSine (static_cast<int> (rate / 2), 220.0, rate, 0.9f);
    const auto measureFrom = static_cast<int> (rate / 4);
    std::vector<juce::AudioBuffer<float>> outputs;

    for (int character = 0; character < 3; ++character)
    {
        Pro pro (rate);
        pro.setPlain ("paramSolo", 5.0f);
        pro.setNormalised ("input_gain", 1.0f);
        pro.setPlain ("paramMax", 1.0f);
        pro.setPlain ("paramMaxCharacter", float (character));
        drainMessages();
        outputs.push_back (pro.render (input));
        ASSERT_TRUE (allFinite (outputs.back())) << character;
    }

    // Heard: the difference between two characters is no more than 40 dB below the signal.
    const auto signalRms = rms (outputs[0], measureFrom);
    const char* names[] = {"Off", "Soft", "Hard"};
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT (toDecibels (rmsOfDifference (outputs[size_t (a)], outputs[size_t (b)], measureFrom) / signalRms),
                       -40.0)
                << names[a] << " and " << names[b] << " sound alike";
}

TEST (ProSound, ToneRoutingMovesToneAroundTheNonlinearModules)
{
    // Saturate and Tone both active. Tone before or after the saturator gives a different result; with
    // Dynamics, Mod and Max switched off, "Post Dyn" and "Post" put Tone in the same place relative to
    // every running module, so they must agree sample for sample; with Max running they must not.
    const auto rate = 48000.0;
    // Full-scale noise: at Max 1 the mode's limiter (RMS-detected, -0.3 dB after +8 dB) must work.
    const auto input = makeNoise (static_cast<int> (rate / 2), 1.0f, 9);
    const auto measureFrom = static_cast<int> (rate / 4);

    const auto renderWith = [&] (int routing, bool maxOn)
    {
        Pro pro (rate);
        pro.setPlain ("paramSaturation", 1.0f);
        pro.setPlain ("paramToneBandGain_Low", 1.0f);
        pro.setPlain ("paramToneBandGain_High", -1.0f);
        pro.setNormalised ("DynamicsEnable", 0.0f);
        pro.setNormalised ("ModEnable", 0.0f);
        pro.setNormalised ("MaxEnable", maxOn ? 1.0f : 0.0f);
        if (maxOn)
            pro.setPlain ("paramMax", 1.0f);
        pro.setPlain ("paramToneRouting", float (routing));
        drainMessages(); // the re-wiring runs on the message thread
        EXPECT_EQ (pro.processor->currentToneRouting, routing);
        return pro.render (input);
    };

    const auto signalRms = rms (input, measureFrom);
    const auto differenceDecibels = [&] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    { return toDecibels (rmsOfDifference (a, b, measureFrom) / signalRms); };

    const auto pre = renderWith (0, false);
    const auto postDyn = renderWith (1, false);
    const auto post = renderWith (2, false);
    EXPECT_GT (differenceDecibels (pre, postDyn), -40.0) << "Tone before the saturator sounds like Tone after it";
    EXPECT_LT (differenceDecibels (postDyn, post), -100.0) << "only bypassed modules lie between the two places";

    const auto postDynWithMax = renderWith (1, true);
    const auto postWithMax = renderWith (2, true);
    EXPECT_GT (differenceDecibels (postDynWithMax, postWithMax), -40.0) << "Tone before Max sounds like Tone after it";
}

} // namespace pro_sound_tests

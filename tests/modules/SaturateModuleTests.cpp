// The Saturate module inside Korvo Pro: what each mode sets, where the two host controls move the
// mapped node parameters, that the audio path is transparent at zero saturation, and that the
// reduction meter reads the calculator.

#include "dsp/GainReductionCalculator.h"
#include "dsp/IIRFilter.h"
#include "dsp/MultiProcessor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

namespace saturate_module_tests
{

namespace
{
/** The modes as the module's design lists them (mode-table order), typed again here so that a
    slip in the documents or in their generator shows up as a difference. */
struct FilterRow
{
    // One peak filter of a mode: centre frequency, Q, the gain in dB at control position 0
    // (gainMin) and at 1 (gainMax), and the exponent of the control curve; gainMin may exceed
    // gainMax, so a gain can fall as the control rises.
    double cutoff, q, gainMin, gainMax, skew;
};

struct ModeRow
{
    const char* name;
    const char* configuration;
    const char* curve;
    // Wet mix in percent of each of the three waveshapers at full saturation; the mix scales
    // linearly from 0 %.
    double wetMaxPercent[3];
    // Post gain of the third waveshaper only; the first two take theirs from shaperPostGainDB.
    double lastPostGainDB;
    FilterRow filters[2];
};

// Row order must match the SaturateMode values: selectMode sets mode m by index, and the tests
// check that the host text of m equals row m's name.
const ModeRow modes[] = {
    {"N Strip",
     "Parallel",
     "Arctan",
     {38, 45, 29},
     -22.56,
     {{119, 0.474, 2.0, -3.0, 1.316}, {1000, 0.130, -0.5, 2.5, 2.575}}},
    {"A Strip",
     "Parallel",
     "Arctan",
     {18, 28, 56},
     -22.56,
     {{20, 0.603, 5.0, -8.0, 0.7865218173851894}, {2000, 0.102, -0.5, 3.5, 1.149364558110518}}},
    {"2\" Tape",
     "Series",
     "Arctan",
     {56, 34, 22},
     -22.56,
     {{28, 0.120, 4.0, -4.0, 1.316}, {20000, 0.184, -2.0, 1.0, 1.0}}},
    {"Cassette",
     "Series",
     "Arctan",
     {46, 34, 59},
     -16.86,
     {{32, 0.299, 4.0, -4.0, 1.613}, {13000, 0.188, -10.0, 2.0, 1.062}}},
    {"Bus Sat",
     "Parallel",
     "Cubic",
     {52, 59, 65},
     -22.56,
     {{48, 0.603, 3.0, -3.0, 1.0}, {6900, 0.130, -1.69, 3.83, 1.508105518594167}}},
    {"Drive",
     "Series",
     "Cubic",
     {100, 94, 100},
     -22.56,
     {{14200, 0.709, -12.0, -12.0, 1.0}, {3800, 0.378, -4.0, 4.0, 1.0}}},
};

/** Pre gain dB, shape, post gain dB of the three waveshapers (the last post gain is per mode). */
const double shaperPreGainDB[] = {14.03, 17.05, 24.00};
// Shape value each waveshaper's curve is given as v (see curve), index 0 to 2.
const double shaperShape[] = {1.0, 0.44436, 0.7620165};
// Post gains of waveshapers 0 and 1; waveshaper 2 uses the mode's lastPostGainDB.
const double shaperPostGainDB[] = {-9.35, -10.01};

// Decibels to a linear factor: dB(20) = 10, dB(-6) ≈ 0.501, dB(0) = 1.
double dB (double decibels) { return std::pow (10.0, decibels / 20.0); }

std::unique_ptr<TelvarPluginProcessor> makePro()
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    // init builds the root graph and its modules; the node lookups below fail before it has run.
    pro->init();
    return pro;
}

/** Mapper shape values reach their targets through the message thread; everything posted before
    the sentinel has run once it has. */
bool drainMessages()
{
    bool drained = false;
    // The sentinel is queued behind every earlier posted call, so once it has set the flag all of
    // them have run; the result is what pumpUntil reports.
    juce::MessageManager::callAsync ([&] { drained = true; });
    return testing_support::pumpUntil ([&] { return drained; });
}

juce::RangedAudioParameter& hostParameter (TelvarPluginProcessor& pro, const char* id)
{
    auto* parameter = pro.getParameterState()->getParameter (id);
    // A missing ID throws, so the test fails with the ID named instead of dereferencing null.
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no host parameter ") + id);
    return *parameter;
}

void selectMode (TelvarPluginProcessor& pro, int mode)
{
    auto& parameter = hostParameter (pro, "SaturateMode");
    // The host sees the mode as a normalised value, so the index is converted through the
    // parameter's range; draining then lets the mode's values reach the nodes before any check.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (mode)));
    ASSERT_TRUE (drainMessages());
}

template <typename NodeType = kwfx::Processor> NodeType& node (TelvarPluginProcessor& pro, const juce::String& name)
{
    // Searches the root graph for a node of the requested kind under that name, throwing when none
    // matches.
    auto* found = ModuleGraphs::findNodeOfKind<NodeType> (pro.getRootGraph(), name);
    if (found == nullptr)
        throw std::runtime_error (("no node " + name).toStdString());
    return *found;
}

juce::RangedAudioParameter& nodeParameter (kwfx::Processor& owner, const juce::String& id)
{
    // Linear search by parameter ID over the node's parameters; entries that are not ranged
    // parameters are skipped.
    for (auto* p : owner.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;
    throw std::runtime_error (("no parameter " + id).toStdString());
}

double plain (kwfx::Processor& owner, const juce::String& id)
{
    auto& p = nodeParameter (owner, id);
    // Maps the normalised value back into the parameter's own range, so tests compare plain values
    // such as hertz or linear gain.
    return p.convertFrom0to1 (p.getValue());
}

juce::String text (kwfx::Processor& owner, const juce::String& id)
{
    return nodeParameter (owner, id).getCurrentValueAsText();
}

juce::String shaperName (int i) { return "multiWaveshaper.processors[" + juce::String (i) + "]"; }
juce::String filterName (int i) { return "toneFilter[" + juce::String (i) + "]"; }

/** Relative tolerance of values that went through a parameter's normalised (single-precision) form. */
double near (double expected) { return 2.0e-4 * std::max (1.0, std::abs (expected)); }

TEST (SaturateModule, TheGraphHoldsTheModuleNodesUnderItsTag)
{
    auto pro = makePro();
    auto& graph = node<kwfx::Graph> (*pro, "saturateModule.graph");

    juce::StringArray names;
    for (auto* child : graph.getChildren())
        names.add (child->getName());

    // The children must appear in this order: input meter, the waveshapers, the two tone filters,
    // trim, calculator, saturation meter.
    EXPECT_EQ (names, juce::StringArray ({"satInputMeter", "multiWaveshaper", "toneFilter[0]", "toneFilter[1]",
                                          "satTrimGain", "saturationGainReductionCalculator", "saturationMeter"}));

    // Every contained node carries the Saturate tag; a failure names the node.
    graph.forEachContainedProcessor ([] (kwfx::Processor& n) { EXPECT_EQ (n.getTag(), "Saturate") << n.getName(); });

    // The input meter reads the audio's level on a scale down to silence; the saturation meter reads a
    // reduction factor as it comes (not a gain it would turn into one) on a scale from no reduction.
    for (const auto& [name, scaleStart] : {std::pair{"satInputMeter", 0.0f}, std::pair{"saturationMeter", 1.0f}})
    {
        auto& meter = node<kwfx::VolumeMeter> (*pro, name);
        // The input meter's range starts at 0 (silence) and the saturation meter's at 1 (no
        // reduction).
        EXPECT_EQ (nodeParameter (meter, "min").getNormalisableRange().start, scaleStart) << name;
        meter.setRateAndBufferSizeDetails (48000.0, 4096);
        meter.prepareToPlay (48000.0, 4096);
        juce::AudioBuffer<float> twos (2, 4096);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (twos.getWritePointer (ch), 2.0f, twos.getNumSamples());
        juce::MidiBuffer midi;
        meter.processBlock (twos, midi);
        // With a constant 2.0 on both channels for 4096 samples, each meter's envelope must read
        // about 2.0, showing that neither meter turns its input into a gain first.
        EXPECT_NEAR (meter.getEnvelope (0), 2.0f, 0.05f) << name;
    }
    // The filter exposes seven parameters.
    EXPECT_EQ (node (*pro, "toneFilter[0]").getParameters().size(), 7) << "all nine types, no display parameter";
    // The trim's range ends at +24 dB, a linear factor of about 15.85.
    EXPECT_NEAR (nodeParameter (node (*pro, "satTrimGain"), "gain").getNormalisableRange().end, dB (24.0), 1.0e-4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (dynamic_cast<kwfx::Waveshaper*> (&node (*pro, shaperName (i))), nullptr);
}

TEST (SaturateModule, EveryModeSetsItsNodes)
{
    auto pro = makePro();

    for (int m = 0; m < 6; ++m)
    {
        const auto& mode = modes[m];
        selectMode (*pro, m);
        SCOPED_TRACE (mode.name);
        // The host shows row m's name, which confirms that the table's order matches the
        // parameter's.
        EXPECT_EQ (hostParameter (*pro, "SaturateMode").getCurrentValueAsText(), mode.name);

        EXPECT_NEAR (plain (node (*pro, "saturateModule.graph"), "fadeTime"), 1.0, 1.0e-4);
        EXPECT_EQ (text (node (*pro, "multiWaveshaper"), "paramConfiguration"), mode.configuration);

        for (int i = 0; i < 3; ++i)
        {
            auto& shaper = node (*pro, shaperName (i));
            // Waveshapers 0 and 1 share fixed post gains; only the last one varies per mode.
            const auto post = i < 2 ? shaperPostGainDB[i] : mode.lastPostGainDB;
            EXPECT_EQ (text (shaper, "type"), mode.curve) << i;
            // Gains are compared as linear factors, with a tolerance relative to their size
            // because they went through single-precision normalised values.
            EXPECT_NEAR (plain (shaper, "pregain"), dB (shaperPreGainDB[i]), near (dB (shaperPreGainDB[i]))) << i;
            EXPECT_NEAR (plain (shaper, "shape"), shaperShape[i], 1.0e-6) << i;
            EXPECT_NEAR (plain (shaper, "postgain"), dB (post), near (dB (post))) << i;
        }

        for (int f = 0; f < 2; ++f)
        {
            auto& filter = node (*pro, filterName (f));
            // The text of the bypass parameter must equal the text the parameter gives for
            // normalised 0, that is, bypass off.
            EXPECT_EQ (text (filter, "bypass"), nodeParameter (filter, "bypass").getText (0.0f, 100)) << f;
            EXPECT_EQ (text (filter, "type"), "Peak") << f;
            EXPECT_NEAR (plain (filter, "cutoff"), mode.filters[f].cutoff, near (mode.filters[f].cutoff)) << f;
            // Filter 0 has slope 6 and filter 1 slope 12 in every mode.
            EXPECT_NEAR (plain (filter, "slope"), f == 0 ? 6.0 : 12.0, 1.0e-6) << f;
            EXPECT_NEAR (plain (filter, "q"), mode.filters[f].q, near (mode.filters[f].q)) << f;
            EXPECT_NEAR (plain (filter, "crossFadeTime"), 0.05, 1.0e-5) << f;
        }

        // The two meters: peak detection on a decibel scale, instant attack, 100 ms hold and release.
        struct MeterRow
        {
            const char* name;
            double minimumDB, maximumDB;
        };
        for (const auto& meter : {MeterRow{"satInputMeter", -50.0, 0.0}, MeterRow{"saturationMeter", 0.0, 28.0}})
        {
            auto& n = node (*pro, meter.name);
            EXPECT_EQ (text (n, "calcMode"), "Peak") << meter.name;
            EXPECT_EQ (text (n, "scaleMode"), "Decibel") << meter.name;
            EXPECT_NEAR (plain (n, "rmsWindow"), 10.0, 1.0e-3) << meter.name;
            // Meter bounds are stored as linear factors: -50 dB is about 0.00316 and 28 dB about
            // 25.1.
            EXPECT_NEAR (plain (n, "min"), dB (meter.minimumDB), near (dB (meter.minimumDB))) << meter.name;
            EXPECT_NEAR (plain (n, "max"), dB (meter.maximumDB), near (dB (meter.maximumDB))) << meter.name;
            EXPECT_NEAR (plain (n, "skew"), 1.0, 1.0e-5) << meter.name;
            EXPECT_NEAR (plain (n, "attack"), 0.0, 1.0e-6) << meter.name;
            EXPECT_NEAR (plain (n, "hold"), 100.0, 1.0e-2) << meter.name;
            EXPECT_NEAR (plain (n, "release"), 100.0, 1.0e-2) << meter.name;
        }
    }
}

/** The adjust gain's range (-24 to +24 dB as linear gains) puts unity at mid-travel through JUCE's
    skew law, normalised = proportion^s with s = ln 0.5 / ln((1 - low) / (high - low)). */
struct AdjustRange
{
    // low ≈ 0.0631 (-24 dB) and high ≈ 15.85 (+24 dB).
    double low = std::pow (10.0, -1.2), high = std::pow (10.0, 1.2);
    // (1 - 0.0631) / (15.85 - 0.0631) ≈ 0.0593, so skew ≈ -0.693 / -2.824 ≈ 0.245, and
    // toNormalised(1) = 0.0593^0.245 ≈ 0.5.
    double skew = std::log (0.5) / std::log ((1.0 - low) / (high - low));

    double toNormalised (double gain) const { return std::pow ((gain - low) / (high - low), skew); }
    // Inverse of toNormalised: raises n to 1/skew and scales back into the low..high span.
    double fromNormalised (double n) const { return low + (high - low) * std::pow (n, 1.0 / skew); }
};

TEST (SaturateModule, MappedTargetsFollowTheControlsInTheTargetsNormalisedSpace)
{
    auto pro = makePro();
    const AdjustRange adjust;
    // Exponent applied to the control position x when moving between the two adjust end points in
    // normalised space.
    constexpr double adjustSkew = 0.7939798495904283;

    for (int m = 0; m < 6; ++m)
    {
        const auto& mode = modes[m];
        selectMode (*pro, m);

        for (const double x : {0.0, 0.5, 1.0})
        {
            SCOPED_TRACE (juce::String (mode.name) + " at " + juce::String (x));
            hostParameter (*pro, "paramSaturation").setValueNotifyingHost (static_cast<float> (x));
            // Both controls are moved together, so each target is checked at the same position x
            // whichever control drives it.
            hostParameter (*pro, "paramSaturationCharacter").setValueNotifyingHost (static_cast<float> (x));

            // Wet mixes: linear 0 to 1, skew 1, from 0 % to the mode's maximum.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR (plain (node (*pro, shaperName (i)), "wetMix"), mode.wetMaxPercent[i] / 100.0 * x, 1.0e-5)
                    << i;

            // Filter gains: -24 to +24 dB, linear in decibels, so min + (max - min) x^skew in dB.
            for (int f = 0; f < 2; ++f)
            {
                const auto& row = mode.filters[f];
                // For example N Strip filter 0 at x = 0.5: 2 + (-3 - 2) × 0.5^1.316 ≈ 2 - 5 ×
                // 0.402 ≈ -0.01 dB.
                const auto expected = row.gainMin + (row.gainMax - row.gainMin) * std::pow (x, row.skew);
                EXPECT_NEAR (plain (node (*pro, filterName (f)), "gain"), expected, 1.0e-4) << f;
            }

            // Adjust: interpolated between -0.01 dB and +20 dB in the skewed normalised space.
            const auto lowN = adjust.toNormalised (dB (-0.01)), highN = adjust.toNormalised (dB (20.0));
            // The interpolation happens between the normalised images of the two end gains and is
            // then mapped back, so the result is not a straight line in decibels or in linear
            // gain.
            const auto expected = adjust.fromNormalised (lowN + (highN - lowN) * std::pow (x, adjustSkew));
            EXPECT_NEAR (plain (node (*pro, "saturationGainReductionCalculator"), "paramAdjust"), expected,
                         near (expected));
        }
    }
}

/** A buffer through the module graph alone, as the root graph would run it. */
void runModule (TelvarPluginProcessor& pro, juce::AudioBuffer<float>& buffer, int blockSize)
{
    auto& graph = node<kwfx::Graph> (pro, "saturateModule.graph");
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples at 512 run as 512 then 488.
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        // The block refers to the buffer's own channel data from start onwards, so the graph
        // processes the buffer in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
        // The processor's audio lock is held around each block, so changes made through it cannot
        // interleave with a block in progress.
        const juce::ScopedLock lock (pro.getAudioLock());
        graph.processBlock (block, midi);
    }
}

TEST (SaturateModule, SaturationZeroLeavesADCInputUnchangedInEveryMode)
{
    constexpr int blockSize = 512;
    constexpr int settle = 48000 * 4; // the widest, lowest peak (28 Hz, Q 0.12) has settled by then
    constexpr float level = 0.5f;

    for (int m = 0; m < 6; ++m)
    {
        for (const float character : {0.0f, 1.0f})
        {
            // A fresh processor for each mode and character keeps filter and meter state from one
            // run out of the next.
            auto pro = makePro();
            pro->prepareToPlay (48000.0, blockSize);
            selectMode (*pro, m);
            hostParameter (*pro, "paramSaturation").setValueNotifyingHost (0.0f);
            // Character is tried at both ends because it moves the filter gains, and those must
            // not matter for DC.
            hostParameter (*pro, "paramSaturationCharacter").setValueNotifyingHost (character);

            juce::AudioBuffer<float> buffer (2, settle);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, settle);
            runModule (*pro, buffer, blockSize);

            // Peak filters pass DC at unity whatever their gain; the waveshapers are all dry.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (buffer.getSample (ch, settle - 1), level, 1.0e-4)
                    << modes[m].name << " character " << character << " channel " << ch;
        }
    }
}

/** The exact curves, in double precision. */
double curve (const juce::String& name, double v, double u)
{
    if (name == "Cubic")
    {
        // b is 1 at v = 1 and about 0.815 at v = 0.44436.
        const auto b = v / 3.0 + 2.0 / 3.0;
        // Outside ±1 the output holds at ±b; at u = 1 the cubic gives 1 + (b - 1) = b, so the
        // pieces meet.
        return u > 1.0 ? b : (u < -1.0 ? -b : u + (b - 1.0) * u * u * u);
    }

    // k is at least 0.01 for v ≥ 0, so the division is defined; atan(k u) / k has slope 1 at u =
    // 0.
    const auto k = v * 3.1315928 + 0.01; // Arctan
    return std::atan (k * u) / k;
}

/** What waveshaper i of a mode makes of a sample at full saturation. */
double shaperAtFullSaturation (const ModeRow& mode, int i, double x)
{
    const auto wet = mode.wetMaxPercent[i] / 100.0;
    const auto post = dB (i < 2 ? shaperPostGainDB[i] : mode.lastPostGainDB);
    // Dry share x(1 - wet) plus the wet share: the curve applied to the pre-gained sample, then
    // scaled by the post gain.
    return x * (1.0 - wet) + post * curve (mode.curve, shaperShape[i], dB (shaperPreGainDB[i]) * x) * wet;
}

TEST (SaturateModule, TheReductionMeterReadsInputOverWaveshaperOutput)
{
    constexpr int blockSize = 256;
    constexpr float level = 0.5f;

    for (int m = 0; m < 6; ++m)
    {
        for (const float saturation : {0.0f, 1.0f})
        {
            const auto& mode = modes[m];
            auto pro = makePro();
            pro->prepareToPlay (48000.0, blockSize);
            selectMode (*pro, m);
            hostParameter (*pro, "paramSaturation").setValueNotifyingHost (saturation);

            // Past the 10 ms ramps of the wet mixes, with a steady level in.
            juce::AudioBuffer<float> buffer (2, 4096);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
            runModule (*pro, buffer, blockSize);

            double shaped = level;
            if (saturation > 0.0f)
            {
                // In series each waveshaper feeds the next (0, then 1, then 2); in parallel the
                // three outputs are averaged.
                if (juce::String (mode.configuration) == "Series")
                    shaped = shaperAtFullSaturation (
                        mode, 2, shaperAtFullSaturation (mode, 1, shaperAtFullSaturation (mode, 0, level)));
                else
                    shaped = (shaperAtFullSaturation (mode, 0, level) + shaperAtFullSaturation (mode, 1, level) +
                              shaperAtFullSaturation (mode, 2, level)) /
                             3.0;
            }

            // Adjust at source 0 is -0.01 dB, at source 1 +20 dB.
            const auto expected = level / std::abs (shaped) * dB (saturation > 0.0f ? 20.0 : -0.01);
            auto& meter = node<kwfx::VolumeMeter> (*pro, "saturationMeter");
            // Both channels must agree, since the same level feeds both.
            EXPECT_NEAR (meter.getEnvelope (0), expected, 1.0e-3 * expected)
                << mode.name << " saturation " << saturation;
            EXPECT_NEAR (meter.getEnvelope (1), expected, 1.0e-3 * expected)
                << mode.name << " saturation " << saturation;
            // The input meter sees the unprocessed level, held to a much tighter tolerance.
            EXPECT_NEAR (node<kwfx::VolumeMeter> (*pro, "satInputMeter").getEnvelope (0), level, 1.0e-6);
        }
    }
}

TEST (SaturateModule, EveryModeSoundsInKorvoPro)
{
    constexpr int blockSize = 512;

    for (int m = 0; m < 6; ++m)
    {
        auto pro = makePro();
        pro->prepareToPlay (48000.0, blockSize);
        selectMode (*pro, m);
        hostParameter (*pro, "paramSaturation").setValueNotifyingHost (1.0f);

        juce::MidiBuffer midi;
        double difference = 0.0;
        bool finite = true;

        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (ch, i, 0.7f * std::sin (0.05f * static_cast<float> (b * blockSize + i)));
            buffer.makeCopyOf (input);
            pro->processBlock (buffer, midi);
            finite = finite && testing_support::allFinite (buffer);

            if (b >= 20) // past the start-up fade
                for (int i = 0; i < blockSize; ++i)
                    difference = std::max (
                        difference, std::abs (static_cast<double> (buffer.getSample (0, i) - input.getSample (0, i))));
        }

        EXPECT_TRUE (finite) << modes[m].name;
        // After the fade, some sample must differ from the input by more than 0.01, so each mode
        // audibly changes the sound.
        EXPECT_GT (difference, 0.01) << modes[m].name << " left the signal as it was";
    }
}

TEST (SaturateModule, ModeAndControlChangesWhileAudioRunsNeitherDeadlockNorBreakTheSignal)
{
    constexpr int blockSize = 256;
    auto pro = makePro();
    pro->prepareToPlay (48000.0, blockSize);

    // Shared between the audio thread and the test thread: the stop flag, the processed-block
    // count and whether every block stayed finite.
    std::atomic<bool> audioRunning{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};

    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, blockSize);

            while (audioRunning)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.9f * std::sin (0.031f * static_cast<float> (i + ch)));
                pro->processBlock (buffer, midi);
                if (!testing_support::allFinite (buffer))
                    finite = false;
                ++blocks;
            }
        });

    // Mode loads (mappers created and replaced), control moves (mappers re-evaluated, filters
    // redesigned) and enable switches (the module graph fading), all while blocks run.
    const auto finished = testing_support::runWithWatchdog (
        [&]
        {
            // Waits until blocks are running, so every change below overlaps live processing.
            while (blocks < 2)
                std::this_thread::yield();

            for (int i = 0; i < 120; ++i)
            {
                auto& mode = hostParameter (*pro, "SaturateMode");
                mode.setValueNotifyingHost (mode.convertTo0to1 (static_cast<float> (i % 6)));
                // Saturation steps through 0.0 to 1.0 in tenths; character takes (7i mod 11) / 10,
                // for example 0.3 at i = 2.
                hostParameter (*pro, "paramSaturation").setValueNotifyingHost (static_cast<float> (i % 11) / 10.0f);
                hostParameter (*pro, "paramSaturationCharacter")
                    .setValueNotifyingHost (static_cast<float> ((i * 7) % 11) / 10.0f);
                if (i % 10 == 0)
                    hostParameter (*pro, "SaturateEnable").setValueNotifyingHost (i % 20 == 0 ? 0.0f : 1.0f);
            }
        },
        60000);

    // A few blocks with the last settings before stopping.
    const auto blocksAfterChanges = blocks.load();
    // Waits only if the changes finished; after a deadlock the block count might never rise and
    // this loop would hang.
    while (finished && blocks < blocksAfterChanges + 2)
        std::this_thread::yield();
    audioRunning = false;
    // The thread is joined before the assertions, because ASSERT_TRUE returns early and a
    // still-joinable std::thread would end the program when destroyed.
    audio.join();

    ASSERT_TRUE (finished) << "changes deadlocked against the audio thread";
    EXPECT_TRUE (finite);
}
} // namespace

} // namespace saturate_module_tests

#include "dsp/Chorus.h"

#include "dsp/ParameterText.h"
#include "dsp/Silence.h"
#include "dsp/SineRotator.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// log10 (2): half of the control's travel lands on a tenth of the range.

// Room beyond the longest delay for the interpolator's neighbours.
constexpr int lineMargin = 8;

// Samples per block pass: the LFOs and delays of a pass sit in arrays on the stack.
constexpr int passLength = 128;

struct DelayShape
{
    double base, width, samplesPerMs, offsetCosine, offsetSine;
};

/** One voice's delays in samples for both channels, from its LFO's sines and cosines, the right
    channel's phase shifted by the stereo offset. */
[[gnu::always_inline]] inline void lfoDelaysBody (const DelayShape& s, const double* sines, const double* cosines,
                                                  float* left, float* right, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
    {
        // SineRotator::sinShifted, written out.
        const auto shifted = sines[k] * s.offsetCosine + cosines[k] * s.offsetSine;
        left[k] = static_cast<float> (((0.5 * sines[k] + 0.5) * s.width + s.base) * s.samplesPerMs);
        right[k] = static_cast<float> (((0.5 * shifted + 0.5) * s.width + s.base) * s.samplesPerMs);
    }
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE void lfoDelaysWide (const DelayShape& s, const double* sines, const double* cosines, float* left,
                                      float* right, int numSamples) noexcept
{
    lfoDelaysBody (s, sines, cosines, left, right, numSamples);
}
#endif

void lfoDelays (const DelayShape& s, const double* sines, const double* cosines, float* left, float* right,
                int numSamples) noexcept
{
#if KORVO_WIDE_VECTORS
    if (wideVectors::available())
        return lfoDelaysWide (s, sines, cosines, left, right, numSamples);
#endif
    lfoDelaysBody (s, sines, cosines, left, right, numSamples);
}

/** Moves the voices' rotators and phases on by `count` samples, noting each sample's sine and
    cosine: the voices in step, held in locals, so that their rotations and phase sums are the
    loop's only chains. */
void runLfos (SineRotator (&lfos)[Chorus::numVoices], double (&phases)[Chorus::numVoices],
              const double (&increments)[Chorus::numVoices], double (&sines)[Chorus::numVoices][passLength],
              double (&cosines)[Chorus::numVoices][passLength], int count) noexcept
{
    static_assert (Chorus::numVoices == 3, "three voices in step");
    SineRotator a = lfos[0], b = lfos[1], c = lfos[2];
    double phaseA = phases[0], phaseB = phases[1], phaseC = phases[2];

    const auto nextPhase = [] (double phase, double increment)
    {
        const auto next = phase + increment;
        return next >= twoPi ? std::fmod (next, twoPi) : next;
    };

    for (int k = 0; k < count; ++k)
    {
        sines[0][k] = a.sin();
        cosines[0][k] = a.cos();
        sines[1][k] = b.sin();
        cosines[1][k] = b.cos();
        sines[2][k] = c.sin();
        cosines[2][k] = c.cos();
        a.advance();
        b.advance();
        c.advance();
        phaseA = nextPhase (phaseA, increments[0]);
        phaseB = nextPhase (phaseB, increments[1]);
        phaseC = nextPhase (phaseC, increments[2]);
    }

    lfos[0] = a;
    lfos[1] = b;
    lfos[2] = c;
    phases[0] = phaseA;
    phases[1] = phaseB;
    phases[2] = phaseC;
}

/** The longest of a pass's delays: a bound on how far back its reads reach. The maximum of any
    grouping is the same, so it is taken in lanes that vectorise. */
float longestDelay (const float (&delays)[2][Chorus::numVoices][passLength], int count) noexcept
{
    constexpr int lanes = 8;
    float longest[lanes] = {};

    for (const auto& channel : delays)
        for (const auto& voice : channel)
        {
            int k = 0;
            for (; k + lanes <= count; k += lanes)
                for (int j = 0; j < lanes; ++j)
                    longest[j] = std::max (longest[j], voice[k + j]);
            for (; k < count; ++k)
                longest[0] = std::max (longest[0], voice[k]);
        }

    return *std::max_element (longest, longest + lanes);
}

/** out = ((0 + first) + second) + third, as the per-sample sum adds the voices. */
void sumVoices (const float (&reads)[Chorus::numVoices][passLength], float* out, int count) noexcept
{
    static_assert (Chorus::numVoices == 3, "three voices summed");

    for (int k = 0; k < count; ++k)
        out[k] = ((0.0f + reads[0][k]) + reads[1][k]) + reads[2][k];
}
} // namespace

Chorus::Chorus() : Processor (1, 1)
{
    delay = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"delay", 1}, "Delay",
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, kwfx::tenthAtMidTravelSkew), 30.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<2>)));
    depth = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"depth", 1}, "Depth",
        juce::NormalisableRange<float> (0.0f, 20.0f, 0.0f, kwfx::tenthAtMidTravelSkew), 1.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (decimalToString<2>)));
    stereoPhase = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"stereoPhase", 1}, "Stereo Phase", juce::NormalisableRange<float> (-180.0f, 180.0f), 45.0f,
        juce::AudioParameterFloatAttributes().withLabel ("degrees").withStringFromValueFunction (decimalToString<2>)));

    for (int v = 0; v < numVoices; ++v)
        lfoFreq[v] = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"lfoFreq" + juce::String (v), 1}, "Voice " + juce::String (v + 1) + " LFO frequency",
            juce::NormalisableRange<float> (0.0f, 10.0f, 0.0f, kwfx::tenthAtMidTravelSkew),
            static_cast<float> (v + 1) * 0.5f,
            juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<3>)));
}

void Chorus::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // The longest delay the ranges allow: their ends summed and scaled in float, as milliseconds.
    const auto longestSeconds = (delay->range.end + depth->range.end) / 1000.0f;
    line.prepare (2, static_cast<int> (std::ceil (static_cast<double> (longestSeconds) * sampleRate)) + lineMargin);
    reset();
}

void Chorus::reset()
{
    // A mode's document restarts the chorus while it plays: the line's old samples are cleared
    // only as the reads come to reach them.
    line.restart();
    silentPushes = line.getLength();

    for (auto& p : phases)
        p = 0.0;
}

bool Chorus::resetPart()
{
    // The line is most of a reset: cleared a part at a time, what reset then has left is nothing.
    if (!line.clearPart (line.slotsPerPart))
        return false;

    reset();
    return true;
}

void Chorus::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    const auto base = static_cast<double> (delay->get());
    const auto width = static_cast<double> (depth->get());
    const auto offset = static_cast<double> (stereoPhase->get()) * juce::MathConstants<double>::pi / 180.0;
    stereoOffset.set (offset);
    const auto offsetCosine = stereoOffset.cosine;
    const auto offsetSine = stereoOffset.sine;
    // Milliseconds to samples by one multiply; within rounding of dividing by 1000 first.
    const auto samplesPerMs = sampleRate / 1000.0;

    double increments[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        increments[v] = twoPi * static_cast<double> (lfoFreq[v]->get()) / sampleRate;
        steps[v].set (increments[v]);
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    float lastDelay = line.getDelay();

    if (silentPushes >= line.getLength() && isSilent (left, numSamples) && isSilent (right, numSamples))
    {
        // Zeros into a line of zeros read back as zeros: only the LFOs and the line's positions
        // move on, exactly as the full loop would move them.
        constexpr auto last = numVoices - 1;
        SineRotator lastVoice;

        for (int i = 0; i < numSamples; ++i)
        {
            if (i % SineRotator::reseedInterval == 0)
                lastVoice.seed (phases[last], steps[last]);

            if (i == numSamples - 1)
                lastDelay = static_cast<float> (
                    ((0.5 * lastVoice.sinShifted (offsetCosine, offsetSine) + 0.5) * width + base) * samplesPerMs);

            lastVoice.advance();

            for (int v = 0; v < numVoices; ++v)
            {
                const auto next = phases[v] + increments[v];
                phases[v] = next >= twoPi ? std::fmod (next, twoPi) : next;
            }
        }

        line.skip (numSamples);
        line.setDelay (lastDelay);
        return;
    }

    // How much of the line the zeros at the end of this block leave clear.
    int trailingZeros = 0;
    while (trailingZeros < numSamples && left[numSamples - 1 - trailingZeros] == 0.0f &&
           right[numSamples - 1 - trailingZeros] == 0.0f)
        ++trailingZeros;

    silentPushes = trailingZeros == numSamples ? std::min (silentPushes + numSamples, line.getLength()) : trailingZeros;

    // Block passes: the LFOs' delays for a pass first, then the pass's samples pushed as runs
    // the line can hold ahead of its reads, then each voice's reads; the same operations in the
    // same order as one sample at a time, so the sums round alike.
    static_assert (SineRotator::reseedInterval % passLength == 0, "reseeds fall on the first sample of a pass");
    SineRotator lfos[numVoices];

    for (int start = 0; start < numSamples;)
    {
        const auto passSamples = std::min (passLength, numSamples - start);
        double sines[numVoices][passLength], cosines[numVoices][passLength];

        if (start % SineRotator::reseedInterval == 0)
            for (int v = 0; v < numVoices; ++v)
                lfos[v].seed (phases[v], steps[v]);

        runLfos (lfos, phases, increments, sines, cosines, passSamples);

        // Delay in ms = (0.5 sin + 0.5) x depth + base.
        float delays[2][numVoices][passLength];
        const DelayShape shape{base, width, samplesPerMs, offsetCosine, offsetSine};

        for (int v = 0; v < numVoices; ++v)
            lfoDelays (shape, sines[v], cosines[v], delays[0][v], delays[1][v], passSamples);

        const auto longest = longestDelay (delays, passSamples);

        for (int done = 0; done < passSamples;)
        {
            const auto run = line.getBlockLength (longest, passSamples - done);
            float* channels[2] = {left + start + done, right + start + done};

            for (int ch = 0; ch < 2; ++ch)
            {
                line.pushBlock (ch, channels[ch], run);
                line.makeReadable (ch, longest);
            }

            // All voices read relative to the same instant, so only the last read of a channel
            // moves its read position on. The input of the run is in the line: the sums replace it.
            for (int ch = 0; ch < 2; ++ch)
            {
                float reads[numVoices][passLength];

                for (int v = 0; v < numVoices; ++v)
                    line.readBlock (ch, delays[ch][v] + done, reads[v], run, v == numVoices - 1);

                sumVoices (reads, channels[ch], run);
            }

            done += run;
        }

        lastDelay = delays[1][numVoices - 1][passSamples - 1];
        start += passSamples;
    }

    // The line's delay setting ends where the last read left it.
    line.setDelay (lastDelay);
}
} // namespace kwfx

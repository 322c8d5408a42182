#include "dsp/Phaser.h"

#include "dsp/ParameterText.h"
#include "dsp/SineRotator.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

#if KORVO_SSE2
#include <emmintrin.h>
#define KWFX_PHASER_SSE 1
#else
#define KWFX_PHASER_SSE 0
#endif

namespace kwfx
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// log10 (2): half of the control's travel lands on a tenth of the range.

// States this close to zero are snapped to it after every sample.
constexpr float stateSnap = 1.0e-8f;

// Coefficients are worked out for this many samples at a time, ahead of the stage chains.
constexpr int chunkSize = 128;

/** The exactly accumulated LFO phase: adding the step and taking off one turn is fmod (phase +
    step, 2 pi) for every step below a turn, without the division. */
inline double nextPhase (double phase, double increment) noexcept
{
    const auto next = phase + increment;
    return next >= twoPi ? std::fmod (next, twoPi) : next;
}
} // namespace

Phaser::Phaser() : Processor (1, 1)
{
    const auto decimals3 = juce::AudioParameterFloatAttributes().withStringFromValueFunction (decimalToString<3>);

    lfoFreq = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"lfoFreq", 1}, "LFO Frequency",
        juce::NormalisableRange<float> (0.0f, 10.0f, 0.0f, kwfx::tenthAtMidTravelSkew), 0.5f,
        decimals3.withLabel ("Hz")));
    minCutoff = addOwnedParameter (newFrequencyParameter ({"minCutoff", 1}, "Minimum APF cutoff", 20.0f, 20000.0f,
                                                          400.0f, getFrequencyParameterAttributes()));
    maxCutoff = addOwnedParameter (newFrequencyParameter ({"maxCutoff", 1}, "Maximum APF cutoff", 20.0f, 20000.0f,
                                                          400.0f, getFrequencyParameterAttributes()));
    stereoPhase = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"stereoPhase", 1}, "Stereo Phase", juce::NormalisableRange<float> (-180.0f, 180.0f), 45.0f,
        decimals3.withLabel ("degrees")));
    numStages = addOwnedParameter (std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID{"numStages", 1}, "Number of Stages", 0, maximumStages, 16));
    feedback = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"feedback", 1}, "Feedback (negative = phase inverted)",
        juce::NormalisableRange<float> (-0.95f, 0.95f), 0.0f, decimals3));
}

void Phaser::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Phaser::reset()
{
    states.fill (0.0f);
    memory[0] = memory[1] = 0.0f;
    phase = 0.0;
}

void Phaser::processWithoutStages (float* left, float* right, int numSamples, double increment, float fb) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = memory[0] = left[i] + fb * memory[0];
        right[i] = memory[1] = right[i] + fb * memory[1];
        phase = nextPhase (phase, increment);
    }
}

void Phaser::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples < 1 || buffer.getNumChannels() < 2)
        return;

    const auto increment = twoPi * static_cast<double> (lfoFreq->get()) / sampleRate;
    const auto lnMin = std::log (minCutoff->get());
    const auto lnMax = std::log (maxCutoff->get());
    const auto offset = static_cast<double> (stereoPhase->get()) * juce::MathConstants<double>::pi / 180.0;
    const auto stages = numStages->get();
    const auto fb = feedback->get();

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    if (stages < 1)
    {
        processWithoutStages (left, right, numSamples, increment, fb);
        return;
    }

    const auto offsetCosine = std::cos (offset);
    const auto offsetSine = std::sin (offset);
    const auto logRange = lnMax - lnMin;

    float cutoffs[2][chunkSize];
    alignas (16) float coefficients[4 * chunkSize];
    SineRotator lfo;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = std::min (chunkSize, numSamples - start);

        // The sweep: both channels' coefficients for the chunk, before the chains run.
        lfo.seed (phase, increment);

        for (int i = 0; i < count; ++i)
        {
            const auto sineLeft = static_cast<float> (lfo.sin());
            const auto sineRight = static_cast<float> (lfo.sinShifted (offsetCosine, offsetSine));
            cutoffs[0][i] = std::exp (lnMin + (sineLeft + 1.0f) * logRange * 0.5f);
            cutoffs[1][i] = std::exp (lnMin + (sineRight + 1.0f) * logRange * 0.5f);
            lfo.advance();
            phase = nextPhase (phase, increment);
        }

        for (int i = 0; i < count; ++i)
        {
            coefficients[4 * i] = stageCoefficient (cutoffs[0][i], sampleRate);
            coefficients[4 * i + 1] = stageCoefficient (cutoffs[1][i], sampleRate);
            coefficients[4 * i + 2] = coefficients[4 * i + 3] = 0.0f;
        }

        auto* l = left + start;
        auto* r = right + start;

        // Each stage's output 2 lp - x, lp = G (x - s) + s, is taken as (2G - 1) x + 2 (1 - G) s:
        // equal but for rounding (well inside 1e-5), and x then passes through only one multiply
        // and one add per stage, which is what bounds the speed of a chain with feedback.
#if KWFX_PHASER_SSE
        const auto snapHigh = _mm_set1_ps (stateSnap);
        const auto snapLow = _mm_set1_ps (-stateSnap);
        const auto fbLanes = _mm_set1_ps (fb);
        const auto one = _mm_set1_ps (1.0f);
        const auto two = _mm_set1_ps (2.0f);
        auto mem = _mm_setr_ps (memory[0], memory[1], 0.0f, 0.0f);

        for (int i = 0; i < count; ++i)
        {
            const auto g = _mm_load_ps (coefficients + 4 * i);
            const auto inputGain = _mm_sub_ps (_mm_add_ps (g, g), one);
            const auto stateGain = _mm_sub_ps (two, _mm_add_ps (g, g));
            auto x = _mm_add_ps (_mm_setr_ps (l[i], r[i], 0.0f, 0.0f), _mm_mul_ps (fbLanes, mem));

            for (int k = 0; k < stages; ++k)
            {
                auto s = _mm_load_ps (states.data() + 4 * k);
                const auto v = _mm_mul_ps (g, _mm_sub_ps (x, s));
                const auto y = _mm_add_ps (_mm_mul_ps (inputGain, x), _mm_mul_ps (stateGain, s));
                s = _mm_add_ps (_mm_add_ps (v, s), v);
                const auto tiny = _mm_and_ps (_mm_cmpge_ps (s, snapLow), _mm_cmple_ps (s, snapHigh));
                _mm_store_ps (states.data() + 4 * k, _mm_andnot_ps (tiny, s));
                x = y;
            }

            mem = x;
            alignas (16) float out[4];
            _mm_store_ps (out, x);
            l[i] = out[0];
            r[i] = out[1];
        }

        alignas (16) float lastOut[4];
        _mm_store_ps (lastOut, mem);
        memory[0] = lastOut[0];
        memory[1] = lastOut[1];
#else
        // Two independent chains side by side: the processor overlaps them.
        for (int i = 0; i < count; ++i)
        {
            const float g[2] = {coefficients[4 * i], coefficients[4 * i + 1]};
            float x[2] = {l[i] + fb * memory[0], r[i] + fb * memory[1]};

            for (int k = 0; k < stages; ++k)
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto& s = states[4 * static_cast<size_t> (k) + static_cast<size_t> (ch)];
                    const auto v = g[ch] * (x[ch] - s);
                    x[ch] = (g[ch] + g[ch] - 1.0f) * x[ch] + (2.0f - (g[ch] + g[ch])) * s;
                    s = (v + s) + v;
                    s = (s >= -stateSnap && s <= stateSnap) ? 0.0f : s;
                }

            l[i] = memory[0] = x[0];
            r[i] = memory[1] = x[1];
        }
#endif
    }
}
} // namespace kwfx

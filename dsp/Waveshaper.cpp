#include "dsp/Waveshaper.h"

#include "dsp/AtomicFlag.h"
#include "dsp/ParameterText.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
constexpr double rampSeconds = 0.01;
constexpr float maximumGain = 15.848932f; // +24 dB

// Ramp values are laid out per chunk on the stack, so any block size works without allocating.
constexpr int chunkSize = 64;

/** Arctangent in single precision without a library call, so the sample loops vectorise: the
    argument is reduced to [0, tan(pi/8)] and a degree-9 odd polynomial does the rest (relative
    error below 2e-7, the minimax fit of the classic single-precision implementations). */
inline float fastAtan (float x) noexcept
{
    constexpr float tan3PiOver8 = 2.414213562373095f;
    constexpr float tanPiOver8 = 0.4142135623730950f;
    constexpr float halfPi = 1.5707963267948966f;
    constexpr float quarterPi = 0.7853981633974483f;

    const auto magnitude = std::abs (x);
    const auto beyondThreeEighths = magnitude > tan3PiOver8;
    const auto beyondOneEighth = magnitude > tanPiOver8;

    // atan(a) = pi/2 + atan(-1/a) above tan(3pi/8), pi/4 + atan((a - 1)/(a + 1)) above tan(pi/8).
    const auto numerator = beyondThreeEighths ? -1.0f : (beyondOneEighth ? magnitude - 1.0f : magnitude);
    const auto denominator = beyondThreeEighths ? magnitude : (beyondOneEighth ? magnitude + 1.0f : 1.0f);
    const auto offset = beyondThreeEighths ? halfPi : (beyondOneEighth ? quarterPi : 0.0f);

    const auto r = numerator / denominator;
    const auto z = r * r;
    const auto polynomial =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * r + r;
    const auto result = offset + polynomial;
    return x < 0.0f ? -result : result;
}

/** Hyperbolic tangent in single precision without a library call: a 13/6 rational fit on
    [-7.9, 7.9] (beyond which tanh is 1 in single precision), within a few units in the last place. */
inline float fastTanh (float x) noexcept
{
    constexpr float clampLevel = 7.90531110763549805f;
    const auto u = std::min (std::max (x, -clampLevel), clampLevel);
    const auto u2 = u * u;

    auto p = u2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * u2 + -8.60467152213735e-11f;
    p = p * u2 + 5.12229709037114e-08f;
    p = p * u2 + 1.48572235717979e-05f;
    p = p * u2 + 6.37261928875436e-04f;
    p = p * u2 + 4.89352455891786e-03f;
    p = p * u;

    auto q = u2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * u2 + 2.26843463243900e-03f;
    q = q * u2 + 4.89352518554385e-03f;

    return p / q;
}

/** One curve with its shape-dependent constants worked out once; v is the shape in [0, 1]. */
template <int curve> struct CurveShape;

template <> struct CurveShape<Waveshaper::hardClip>
{
    explicit CurveShape (float v) noexcept : level (v) {}
    float operator() (float u) const noexcept { return std::min (std::max (u, -level), level); }
    float level;
};

template <> struct CurveShape<Waveshaper::cubic>
{
    // B = v/3 + 2/3 is the level beyond |u| = 1; inside, u + (B - 1) u^3 meets it with zero slope.
    explicit CurveShape (float v) noexcept : bMinusOne ((v / 3.0f + 2.0f / 3.0f) - 1.0f) {}

    float operator() (float u) const noexcept
    {
        const auto c = std::min (std::max (u, -1.0f), 1.0f);
        return c + bMinusOne * (c * c * c);
    }

    float bMinusOne;
};

template <> struct CurveShape<Waveshaper::arctan>
{
    // At shape 1 the factor is 3.1415928; at shape 0 it is 0.01, nearly linear.
    explicit CurveShape (float v) noexcept : k (v * 3.1315928f + 0.01f), inverseK (1.0f / k) {}
    float operator() (float u) const noexcept { return fastAtan (k * u) * inverseK; }
    float k, inverseK;
};

template <> struct CurveShape<Waveshaper::tanh>
{
    explicit CurveShape (float v) noexcept : k (v * 1.99f + 0.01f), inverseK (1.0f / k) {}
    float operator() (float u) const noexcept { return fastTanh (k * u) * inverseK; }
    float k, inverseK;
};

inline float limitShape (float shape) noexcept { return std::min (std::max (shape, 0.0f), 1.0f); }

/** Parameters at rest: the curve's constants once, then one multiply-add chain per sample. */
template <int curve>
[[gnu::always_inline]] inline void shapeSteady (float* samples, int numSamples, float pre, float shape, float post,
                                                float wet) noexcept
{
    const CurveShape<curve> f (limitShape (shape));
    const auto dry = 1.0f - wet;
    const auto postWet = post * wet;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        samples[i] = x * dry + postWet * f (pre * x);
    }
}

/** Parameters moving: one value of each ramp per sample. */
template <int curve>
[[gnu::always_inline]] inline void shapeRamping (float* samples, int numSamples, const float* pre, const float* shape,
                                                 const float* post, const float* wet) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const CurveShape<curve> f (limitShape (shape[i]));
        const auto x = samples[i];
        samples[i] = x * (1.0f - wet[i]) + post[i] * f (pre[i] * x) * wet[i];
    }
}

/** Always inlined into the two builds below, so each compiles the sample loops for its own
    instruction set. */
template <int curve>
[[gnu::always_inline]] inline void shapeBlock (float* const* channels, int numChannels, int numSamples,
                                               LinearRamp* ramps, bool rampsMoving) noexcept
{
    if (!rampsMoving)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            shapeSteady<curve> (channels[ch], numSamples, ramps[0].getTargetValue(), ramps[1].getTargetValue(),
                                ramps[2].getTargetValue(), ramps[3].getTargetValue());
        return;
    }

    float values[4][chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = std::min (chunkSize, numSamples - start);

        for (int r = 0; r < 4; ++r)
        {
            auto* out = values[r];
            const auto moving = std::min (ramps[r].getRemainingSamples(), length);

            if (moving > 0)
                ramps[r].advance (moving, [out] (int i, float value) { out[i] = value; });

            std::fill (out + moving, out + length, ramps[r].getTargetValue());
        }

        for (int ch = 0; ch < numChannels; ++ch)
            shapeRamping<curve> (channels[ch] + start, length, values[0], values[1], values[2], values[3]);
    }
}

template <int curve>
void shapeBlockBaseline (float* const* channels, int numChannels, int numSamples, LinearRamp* ramps,
                         bool rampsMoving) noexcept
{
    shapeBlock<curve> (channels, numChannels, numSamples, ramps, rampsMoving);
}

template <int curve>
KORVO_TARGET_WIDE void shapeBlockWide (float* const* channels, int numChannels, int numSamples, LinearRamp* ramps,
                                       bool rampsMoving) noexcept
{
    shapeBlock<curve> (channels, numChannels, numSamples, ramps, rampsMoving);
}

template <int curve>
void shapeBlockOnThisCpu (float* const* channels, int numChannels, int numSamples, LinearRamp* ramps,
                          bool rampsMoving) noexcept
{
    if (wideVectors::available())
        shapeBlockWide<curve> (channels, numChannels, numSamples, ramps, rampsMoving);
    else
        shapeBlockBaseline<curve> (channels, numChannels, numSamples, ramps, rampsMoving);
}
} // namespace

//==============================================================================
Waveshaper::Waveshaper() : Processor (1, 1)
{
    type = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"type", 1}, "Type", juce::StringArray{"Off", "Hard Clip", "Cubic", "Arctan", "Tanh"}, 0));
    rampedParameters[preGainRamp] = addOwnedParameter (
        newGainParameter ({"pregain", 1}, "Pre-Gain", 0.0f, maximumGain, 1.0f, getGainParameterAttributes()));
    rampedParameters[shapeRamp] = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"shape", 1}, "Shape", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
    rampedParameters[postGainRamp] = addOwnedParameter (
        newGainParameter ({"postgain", 1}, "Post-Gain", 0.0f, maximumGain, 1.0f, getGainParameterAttributes()));
    rampedParameters[wetMixRamp] = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"wetMix", 1}, "Wet/Dry Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("% wet")
            .withStringFromValueFunction (percentToString<0>)
            .withValueFromStringFunction (stringToPercent)));

    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

Waveshaper::~Waveshaper()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

float Waveshaper::rampTarget (int rampIndex) const noexcept { return rampedParameters[rampIndex]->get(); }

void Waveshaper::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& ramp : ramps)
        ramp.reset (sampleRate, rampSeconds);

    reset();
}

void Waveshaper::reset()
{
    parametersChanged = false;

    for (int r = 0; r < numRamps; ++r)
        ramps[r].setCurrentAndTargetValue (rampTarget (r));
}

void Waveshaper::parameterValueChanged (int parameterIndex, float)
{
    if (juce::isPositiveAndBelow (parameterIndex, getParameters().size()))
        parametersChanged = true;
}

void Waveshaper::takeParameterChanges() noexcept
{
    // Cleared before reading, so a change that lands while we read is taken next block.
    if (!takeFlag (parametersChanged))
        return;

    for (int r = 0; r < numRamps; ++r)
        ramps[r].setTargetValue (rampTarget (r));
}

bool Waveshaper::anyRampMoving() const noexcept
{
    return std::any_of (std::begin (ramps), std::end (ramps), [] (const LinearRamp& r) { return r.isSmoothing(); });
}

float Waveshaper::shapeSample (int curve, float shape, float u) noexcept
{
    switch (curve)
    {
    case hardClip:
        return CurveShape<hardClip> (shape) (u);
    case cubic:
        return CurveShape<cubic> (shape) (u);
    case arctan:
        return CurveShape<arctan> (shape) (u);
    case tanh:
        return CurveShape<tanh> (shape) (u);
    default:
        return u;
    }
}

void Waveshaper::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // "Off" leaves the block and the ramps as they are.
    const auto curve = type->getIndex();
    const auto numSamples = buffer.getNumSamples();

    if (curve == off || numSamples < 1)
        return;

    takeParameterChanges();

    const auto moving = anyRampMoving();

    // Fully dry at rest: x (1 - 0) + q f(p x) 0 is x, so the curve need not run (a saturation of 0
    // is where every mode starts).
    if (!moving && ramps[wetMixRamp].getTargetValue() == 0.0f)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto numChannels = std::min (2, buffer.getNumChannels());

    switch (curve)
    {
    case hardClip:
        shapeBlockOnThisCpu<hardClip> (channels, numChannels, numSamples, ramps, moving);
        break;
    case cubic:
        shapeBlockOnThisCpu<cubic> (channels, numChannels, numSamples, ramps, moving);
        break;
    case arctan:
        shapeBlockOnThisCpu<arctan> (channels, numChannels, numSamples, ramps, moving);
        break;
    case tanh:
        shapeBlockOnThisCpu<tanh> (channels, numChannels, numSamples, ramps, moving);
        break;
    default:
        break;
    }
}
} // namespace kwfx

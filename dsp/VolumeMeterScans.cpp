#include "dsp/VolumeMeter.h"

#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if KORVO_SSE2
#include <emmintrin.h>
#define KWFX_METER_SSE 1
#else
#define KWFX_METER_SSE 0
#endif

#if KORVO_WIDE_VECTORS
#include <immintrin.h>
#endif

// A block through the meter: each sample's level, and the envelope law over them by scans that
// give what the per-sample law gives, bit for bit.
namespace kwfx
{
namespace
{
/** A gain-as-reduction meter shows 1 / gain. A gain of (nearly) 0 is the largest reduction rather
    than an infinite one that would stick in the envelope; not-a-number shows no reduction. */
float reductionOfGain (float gain) noexcept
{
    // Selects rather than branches, so that a chunk of gains converts several at a time.
    const auto reciprocal = 1.0f / gain;
    const auto limited =
        std::abs (gain) <= 1.0f / VolumeMeter::largestReduction ? VolumeMeter::largestReduction : reciprocal;
    return gain != gain ? 1.0f : limited;
}

// Levels are worked out a chunk at a time on the stack, so any block size works without allocating.
constexpr int levelChunk = 64;

constexpr std::int32_t largestFiniteBits = 0x7f7fffff;

std::int32_t levelBits (float level) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &level, sizeof bits);
    return bits;
}

float bitsToLevel (std::int32_t bits) noexcept
{
    float level;
    std::memcpy (&level, &bits, sizeof level);
    return level;
}

/** The envelope law's settings, shared by both channels. */
struct EnvelopeLaw
{
    float attack = 0.0f, release = 0.0f;
    int hold = 0;
};

/** One sample of the envelope law: attack above the envelope, else hold, then release. Every
    faster path below gives exactly what this gives, bit for bit. */
inline void followLevel (float level, float& env, int& counter, const EnvelopeLaw& law) noexcept
{
    if (level > env)
    {
        env = level + (env - level) * law.attack;
        counter = 0;
        return;
    }

    // Saturates at the hold length so that a long steady signal never overflows it; a counter left
    // beyond a hold that was shortened stays where it is.
    if (counter < law.hold)
        ++counter;

    if (counter >= law.hold)
        env = level + (env - level) * law.release;
}

// Levels are never negative, so their bit patterns order as their values do, and an infinity or
// not-a-number shows as a pattern beyond the largest finite one.

std::int32_t highestBits (const float* levels, int n) noexcept
{
    std::int32_t highest = 0;

    for (int i = 0; i < n; ++i)
        highest = std::max (highest, levelBits (levels[i]));

    return highest;
}

/** The first of n levels with the given bits, which one of them has. */
int firstWithBits (const float* levels, int n, std::int32_t bits) noexcept
{
    juce::ignoreUnused (n);
    int at = 0;

    while (levelBits (levels[at]) != bits)
        ++at;

    return at;
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE std::int32_t highestBitsWide (const float* levels, int n) noexcept
{
    auto highest = _mm256_setzero_si256();
    int i = 0;

    for (; i + 8 <= n; i += 8)
        highest = _mm256_max_epi32 (highest, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (levels + i)));

    alignas (32) std::int32_t lanes[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes), highest);
    std::int32_t result = 0;

    for (const auto lane : lanes)
        result = std::max (result, lane);

    return std::max (result, highestBits (levels + i, n - i));
}

KORVO_TARGET_WIDE int firstWithBitsWide (const float* levels, int n, std::int32_t bits) noexcept
{
    const auto wanted = _mm256_set1_epi32 (bits);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto same =
            _mm256_cmpeq_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (levels + i)), wanted);
        const auto mask = _mm256_movemask_ps (_mm256_castsi256_ps (same));

        if (mask != 0)
            return i + __builtin_ctz (static_cast<unsigned> (mask));
    }

    return i + firstWithBits (levels + i, n - i, bits);
}
#endif

/** Levels that all fall inside the hold (the counter stays below hold - 1 throughout), where the
    envelope moves only on an attack. Returns false where only the per-sample law can tell: an
    attack time with a level above the envelope, or a level or envelope that is not finite. */
bool holdThrough (const float* levels, int n, float& env, int& counter, float attack, bool wide) noexcept
{
#if KORVO_WIDE_VECTORS
    const auto highest = wide ? highestBitsWide (levels, n) : highestBits (levels, n);
#else
    juce::ignoreUnused (wide);
    const auto highest = highestBits (levels, n);
#endif
    const auto envBits = levelBits (env);

    if (envBits < 0 || envBits > largestFiniteBits || highest > largestFiniteBits)
        return false;

    if (highest <= envBits)
    {
        counter += n;
        return true;
    }

    if (attack != 0.0f)
        return false;

        // With no attack time the envelope is the running maximum: each new maximum takes it (level +
        // (env - level) x 0 is the level) and restarts the count.
#if KORVO_WIDE_VECTORS
    const auto at = wide ? firstWithBitsWide (levels, n, highest) : firstWithBits (levels, n, highest);
#else
    const auto at = firstWithBits (levels, n, highest);
#endif
    env = bitsToLevel (highest);
    counter = n - 1 - at;
    return true;
}

// Outside the hold the law runs a sample at a time. The loops take the common case, no attack, as
// their dependency chain (subtract, multiply, add per sample) and leave the compare for an attack
// off it, to a branch that ends the loop. A channel at the last sample of its hold or past it
// releases on every sample without an attack; its counter then stands at the hold length, or stays
// beyond a hold that was shortened.

inline int countAfterRelease (int counter, int samples, const EnvelopeLaw& law) noexcept
{
    return samples > 0 ? std::max (counter, law.hold) : counter;
}

/** One releasing channel: steps until a sample attacks (it then enters its hold) or `end`; returns
    where it stopped. */
int releaseOne (const float* levels, int i, int end, float& env, int& counter, const EnvelopeLaw& law) noexcept
{
    const auto start = i;
    auto e = env;

    while (i < end)
    {
        const auto level = levels[i++];

        if (level > e)
        {
            env = level + (e - level) * law.attack;
            counter = 0;
            return i;
        }

        e = level + (e - level) * law.release;
    }

    env = e;
    counter = countAfterRelease (counter, i - start, law);
    return i;
}

#if KWFX_METER_SSE
inline __m128 select (__m128 mask, __m128 ifSet, __m128 ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}

/** Both channels releasing, side by side in the lanes of one vector: their recurrences are
    independent, so two cost the latency of one. Steps until a sample attacks in either channel or
    `end`; returns where it stopped. The same operations in the same order as followLevel. */
int releaseBoth (const float* const levels[2], int i, int end, float env[2], int counter[2],
                 const EnvelopeLaw& law) noexcept
{
    const auto start = i;
    auto envelopes = _mm_setr_ps (env[0], env[1], 0.0f, 0.0f);
    const auto release = _mm_set1_ps (law.release);
    int attacked = 0;

    while (i < end)
    {
        const auto level = _mm_unpacklo_ps (_mm_load_ss (levels[0] + i), _mm_load_ss (levels[1] + i));
        ++i;
        const auto up = _mm_cmpgt_ps (level, envelopes);
        attacked = _mm_movemask_ps (up) & 3;
        const auto factor = attacked != 0 ? select (up, _mm_set1_ps (law.attack), release) : release;
        envelopes = _mm_add_ps (level, _mm_mul_ps (_mm_sub_ps (envelopes, level), factor));

        if (attacked != 0)
            break;
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, envelopes);

    for (int ch = 0; ch < 2; ++ch)
    {
        env[ch] = lanes[ch];
        counter[ch] = ((attacked >> ch) & 1) != 0 ? 0 : countAfterRelease (counter[ch], i - start, law);
    }

    return i;
}
#else
int releaseBoth (const float* const levels[2], int i, int end, float env[2], int counter[2],
                 const EnvelopeLaw& law) noexcept
{
    const auto start = i;
    int attacked = 0;

    while (i < end && attacked == 0)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto level = levels[ch][i];
            const auto up = level > env[ch];
            env[ch] = level + (env[ch] - level) * (up ? law.attack : law.release);
            attacked |= up ? 1 << ch : 0;
        }

        ++i;
    }

    for (int ch = 0; ch < 2; ++ch)
        counter[ch] = ((attacked >> ch) & 1) != 0 ? 0 : countAfterRelease (counter[ch], i - start, law);

    return i;
}
#endif

/** A releasing channel whose level stays put while its envelope is a fixed point of the release
    toward it (a silent input, a reduction meter showing none) changes nothing but its counter: the
    end of that stretch from i on (before `end`), or i where there is none. */
int restsUntil (const float* levels, int i, int end, float env, const EnvelopeLaw& law) noexcept
{
    const auto steady = levels[i];

    if (steady > env || steady + (env - steady) * law.release != env)
        return i;

#if KWFX_METER_SSE
    const auto steadyLanes = _mm_set1_ps (steady);

    for (; i + 4 <= end; i += 4)
        if (_mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (levels + i), steadyLanes)) != 0xf)
            break;
#endif
    while (i < end && levels[i] == steady)
        ++i;

    return i;
}

/** |reductionOfGain (gain)| for each gain. */
void reductionLevels (const float* gains, float* levels, int n) noexcept
{
    int i = 0;
#if KWFX_METER_SSE
    const auto one = _mm_set1_ps (1.0f);
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto smallest = _mm_set1_ps (1.0f / VolumeMeter::largestReduction);
    const auto largest = _mm_set1_ps (VolumeMeter::largestReduction);

    for (; i + 4 <= n; i += 4)
    {
        const auto gain = _mm_loadu_ps (gains + i);
        const auto tiny = _mm_cmple_ps (_mm_and_ps (gain, magnitude), smallest);
        const auto limited = select (tiny, largest, _mm_div_ps (one, gain));
        const auto reduction = select (_mm_cmpunord_ps (gain, gain), one, limited);
        _mm_storeu_ps (levels + i, _mm_and_ps (reduction, magnitude));
    }
#endif
    for (; i < n; ++i)
        levels[i] = std::abs (reductionOfGain (gains[i]));
}

void magnitudes (const float* samples, float* levels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        levels[i] = std::abs (samples[i]);
}

#if KORVO_WIDE_VECTORS
KORVO_TARGET_WIDE void magnitudesWide (const float* samples, float* levels, int n) noexcept
{
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    int i = 0;

    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (levels + i, _mm256_and_ps (_mm256_loadu_ps (samples + i), magnitude));

    magnitudes (samples + i, levels + i, n - i);
}

KORVO_TARGET_WIDE void reductionLevelsWide (const float* gains, float* levels, int n) noexcept
{
    const auto one = _mm256_set1_ps (1.0f);
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto smallest = _mm256_set1_ps (1.0f / VolumeMeter::largestReduction);
    const auto largest = _mm256_set1_ps (VolumeMeter::largestReduction);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto gain = _mm256_loadu_ps (gains + i);
        const auto tiny = _mm256_cmp_ps (_mm256_and_ps (gain, magnitude), smallest, _CMP_LE_OS);
        const auto limited = _mm256_blendv_ps (_mm256_div_ps (one, gain), largest, tiny);
        const auto reduction = _mm256_blendv_ps (limited, one, _mm256_cmp_ps (gain, gain, _CMP_UNORD_Q));
        _mm256_storeu_ps (levels + i, _mm256_and_ps (reduction, magnitude));
    }

    reductionLevels (gains + i, levels + i, n - i);
}
#endif

/** The law over levels i to end of a channel inside its hold, by a scan where one can tell. */
void holdStretch (const float* levels, int i, int end, float& env, int& counter, const EnvelopeLaw& law,
                  bool wide) noexcept
{
    if (holdThrough (levels + i, end - i, env, counter, law.attack, wide))
        return;

    // Copies, so that the envelope stays in a register rather than in memory a level may share.
    auto e = env;
    auto count = counter;
    const auto localLaw = law;

    for (int k = i; k < end; ++k)
        followLevel (levels[k], e, count, localLaw);

    env = e;
    counter = count;
}

/** Both channels' envelopes through a chunk of levels. Stretches inside a hold change nothing but
    the counter and the running maximum, and are scanned; releases run the law per sample, both
    channels at once where both release. */
void followPair (const float* const levels[2], int n, float env[2], int counter[2], const EnvelopeLaw& law,
                 bool wide) noexcept
{
    int i = 0;

    while (i < n)
    {
        // Samples left before the hold's last one; 0 or less: the channel releases.
        const int holdLeft[2] = {law.hold - 1 - counter[0], law.hold - 1 - counter[1]};
        const bool holding[2] = {holdLeft[0] > 0, holdLeft[1] > 0};

        if (holding[0] && holding[1])
        {
            const auto end = std::min (n, i + std::min (holdLeft[0], holdLeft[1]));

            for (int ch = 0; ch < 2; ++ch)
                holdStretch (levels[ch], i, end, env[ch], counter[ch], law, wide);

            i = end;
        }
        else if (!holding[0] && !holding[1])
        {
            auto rest = restsUntil (levels[0], i, n, env[0], law);
            rest = rest > i ? restsUntil (levels[1], i, rest, env[1], law) : i;

            if (rest > i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    counter[ch] = countAfterRelease (counter[ch], rest - i, law);

                i = rest;
            }
            else
            {
                i = releaseBoth (levels, i, n, env, counter, law);
            }
        }
        else
        {
            // One channel holds while the other releases: each on its own, up to the end of the hold
            // or an attack of the releasing one.
            const auto held = holding[0] ? 0 : 1;
            const auto released = 1 - held;
            const auto end = std::min (n, i + holdLeft[held]);
            auto stop = restsUntil (levels[released], i, end, env[released], law);

            if (stop > i)
                counter[released] = countAfterRelease (counter[released], stop - i, law);
            else
                stop = releaseOne (levels[released], i, end, env[released], counter[released], law);

            holdStretch (levels[held], i, stop, env[held], counter[held], law, wide);
            i = stop;
        }
    }
}
} // namespace

void VolumeMeter::levelsOf (int channel, const float* samples, float* levels, int numSamples, bool wide) noexcept
{
    const auto reciprocal = meterMode == gainAsReduction;

    if (calcMode != 1)
    {
#if KORVO_WIDE_VECTORS
        if (wide)
        {
            if (reciprocal)
                reductionLevelsWide (samples, levels, numSamples);
            else
                magnitudesWide (samples, levels, numSamples);

            return;
        }
#else
        juce::ignoreUnused (wide);
#endif
        if (reciprocal)
            reductionLevels (samples, levels, numSamples);
        else
            magnitudes (samples, levels, numSamples);

        return;
    }

    auto& window = rmsWindows[channel];
    const auto windowLength = static_cast<double> (window.squares.size());

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = samples[i];

        if (reciprocal)
            x = reductionOfGain (x);

        window.pushSample (x);
        // The running sum can drift a hair below 0 once the window has emptied.
        levels[i] = static_cast<float> (std::sqrt (std::max (0.0, window.sum) / windowLength));
    }
}

void VolumeMeter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = std::min (2, buffer.getNumChannels());

    if (numChannels > 0)
    {
        const EnvelopeLaw law{attackCoefficient, releaseCoefficient, holdSamples};
        const auto wide = wideVectors::available();
        // A single channel runs in both lanes; only the first is kept.
        const auto second = numChannels > 1 ? 1 : 0;
        float env[2] = {envelope[0], envelope[second]};
        int counter[2] = {holdCounter[0], holdCounter[second]};
        float levels[2][levelChunk];
        const float* const lanes[2] = {levels[0], levels[second]};

        for (int start = 0; start < numSamples; start += levelChunk)
        {
            const auto n = std::min (levelChunk, numSamples - start);

            for (int channel = 0; channel < numChannels; ++channel)
                levelsOf (channel, buffer.getReadPointer (channel) + start, levels[channel], n, wide);

            followPair (lanes, n, env, counter, law, wide);
        }

        // Written out: a loop over one or two channels compiles to a general copy of any length.
        envelope[0] = env[0];
        holdCounter[0] = counter[0];

        if (numChannels > 1)
        {
            envelope[1] = env[1];
            holdCounter[1] = counter[1];
        }
    }

    lastBlockTime = lastDecayTime = readClock();
}
} // namespace kwfx

#pragma once

#include <cstdint>
#include <cstring>

namespace kwfx
{
/** log2 and exp2 without a library call and without branches, so that a loop of them compiles to
    vector code (the library functions are scalar calls that block the vectoriser). Both are
    accurate to a few units in the last place over their whole domain; the tests state the bounds. */
namespace fastmath
{
inline float bitsToFloat (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline std::uint32_t floatToBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** a where the condition holds, else b, by bit masks: a loop of these has no branch for the
    compiler to keep, so it compiles to vector code where a chain of ?: may not. */
inline float select (bool condition, float a, float b) noexcept
{
    const auto mask = 0u - static_cast<std::uint32_t> (condition);
    return bitsToFloat ((floatToBits (a) & mask) | (floatToBits (b) & ~mask));
}
} // namespace fastmath

/** log2 of a positive, finite, normal number (zero, subnormals, infinities and NaN give
    meaningless but finite results). The exponent, plus 2 atanh(t) / ln 2 of the mantissa m in
    [sqrt(1/2), sqrt(2)) with t = (m - 1) / (m + 1), |t| < 0.172, by its odd series to t^11
    (truncation below 1e-10, so rounding dominates). */
inline float fastLog2 (float x) noexcept
{
    using namespace fastmath;
    const auto bits = floatToBits (x);
    // Moving mantissas at or above sqrt(2) (0x3fb504f3 when the exponent is 0) down an octave keeps
    // |t| small: the offset carries them into the next exponent.
    const auto shifted = bits + (0x3f800000u - 0x3f3504f3u);
    const auto exponent = static_cast<float> (static_cast<std::int32_t> (shifted >> 23) - 127);
    const auto m = bitsToFloat ((shifted & 0x007fffffu) + 0x3f3504f3u);
    const auto t = (m - 1.0f) / (m + 1.0f);
    const auto t2 = t * t;
    const auto series =
        ((((t2 * (1.0f / 11.0f) + 1.0f / 9.0f) * t2 + 1.0f / 7.0f) * t2 + 1.0f / 5.0f) * t2 + 1.0f / 3.0f) * t2;
    constexpr float twoOverLn2 = 2.88539008f;
    return exponent + (twoOverLn2 * t + twoOverLn2 * t * series);
}

/** 2^y for y in [-125, 125] (outside it the result is meaningless but finite for finite y):
    2^round(y) from the exponent bits, times the series of 2^f = e^(f ln 2), |f| <= 1/2, to the
    eighth power (truncation below 3e-10, so rounding dominates). */
inline float fastExp2 (float y) noexcept
{
    using namespace fastmath;
    // Adding and taking away 1.5 x 2^23 rounds to the nearest whole number.
    constexpr float roundingShift = 12582912.0f;
    const auto n = (y + roundingShift) - roundingShift;
    const auto f = (y - n) * 0.693147181f; // ln 2
    const auto p =
        (((((((f * (1.0f / 40320.0f) + 1.0f / 5040.0f) * f + 1.0f / 720.0f) * f + 1.0f / 120.0f) * f + 1.0f / 24.0f) *
               f +
           1.0f / 6.0f) *
              f +
          0.5f) *
             f +
         1.0f) *
        f;
    const auto scale = bitsToFloat (static_cast<std::uint32_t> (static_cast<std::int32_t> (n) + 127) << 23);
    return scale + p * scale;
}
/** log2 as fastLog2 with a shorter chain of operations, for loops whose cost is the length of
    the chain: the same reduction to t, then a polynomial in t^2 of degree 3 fitted to
    2 atanh(t) / (t ln 2) over the whole range of t (error below 1e-9, so rounding dominates),
    evaluated in two halves at once. The tests state the bound. */
inline float fastLog2Short (float x) noexcept
{
    using namespace fastmath;
    const auto bits = floatToBits (x);
    const auto shifted = bits + (0x3f800000u - 0x3f3504f3u);
    const auto exponent = static_cast<float> (static_cast<std::int32_t> (shifted >> 23) - 127);
    const auto m = bitsToFloat ((shifted & 0x007fffffu) + 0x3f3504f3u);
    const auto t = (m - 1.0f) / (m + 1.0f);
    const auto s = t * t;
    // The leading term apart, as in fastLog2, so near x = 1 only it carries the rounding of t.
    const auto series = s * ((0.961798839f + 0.576715186f * s) + (s * s) * 0.431717697f);
    constexpr float twoOverLn2 = 2.88539008f;
    return exponent + (twoOverLn2 * t + t * series);
}

/** 2^y as fastExp2 (same domain) with a shorter chain of operations: 2^f = 1 + f q(f) for
    |f| <= 1/2 with q of degree 5 fitted over that range (error below 1e-8, so rounding dominates),
    evaluated in three pairs at once. The tests state the bound. */
inline float fastExp2Short (float y) noexcept
{
    using namespace fastmath;
    constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23
    const auto n = (y + roundingShift) - roundingShift;
    const auto f = y - n;
    const auto f2 = f * f;
    const auto q = (0.693147188f + 0.240226508f * f) +
                   f2 * ((0.0555035711f + 0.00961808256f * f) + f2 * (0.00133908634f + 0.000154531629f * f));
    const auto scale = bitsToFloat (static_cast<std::uint32_t> (static_cast<std::int32_t> (n) + 127) << 23);
    return scale + (f * q) * scale;
}
} // namespace kwfx

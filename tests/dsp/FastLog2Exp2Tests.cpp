#include "dsp/FastLog2Exp2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** The spacing of floats at the exact value: the size of one unit in the last place there. */
double ulpAt (double exact)
{
    const auto magnitude = static_cast<float> (std::abs (exact));
    return static_cast<double> (std::nextafter (magnitude, INFINITY)) - magnitude;
}

struct Approximation
{
    const char* name;
    float (*function) (float);
    double boundUlp;
};
} // namespace

TEST (FastLog2Exp2, Log2StaysWithinThreeUlpOverEveryPositiveNormalFloat)
{
    const Approximation approximations[] = {
        {"fastLog2", kwfx::fastLog2, 3.0},
        {"fastLog2Short", kwfx::fastLog2Short, 3.0},
    };

    for (const auto& approximation : approximations)
    {
        // Every 61st bit pattern from the smallest normal to the largest finite float (with both
        // ends), so every exponent and a dense spread of mantissas. The error is counted in units in
        // the last place of the exact result, which is the double-precision log2 of the same input;
        // near x = 1, where the result is close to 0, this is a relative bound.
        double worst = 0.0;
        float worstInput = 0.0f;
        const auto check = [&] (float x)
        {
            const auto exact = std::log2 (static_cast<double> (x));
            const auto value = static_cast<double> (approximation.function (x));
            const auto error = exact == 0.0 ? std::abs (value) : std::abs (value - exact) / ulpAt (exact);
            if (error > worst)
            {
                worst = error;
                worstInput = x;
            }
        };

        for (std::uint64_t bits = 0x00800000u; bits <= 0x7f7fffffu; bits += 61)
            check (fromBits (static_cast<std::uint32_t> (bits)));

        check (fromBits (0x7f7fffffu));
        check (1.0f);
        check (std::nextafter (1.0f, 0.0f));
        check (std::nextafter (1.0f, 2.0f));

        EXPECT_LE (worst, approximation.boundUlp) << approximation.name << " at " << worstInput;
        EXPECT_EQ (approximation.function (1.0f), 0.0f) << approximation.name;
    }
}

TEST (FastLog2Exp2, Exp2StaysWithinTwoUlpFromMinus125To125)
{
    const Approximation approximations[] = {
        {"fastExp2", kwfx::fastExp2, 2.0},
        {"fastExp2Short", kwfx::fastExp2Short, 2.0},
    };

    for (const auto& approximation : approximations)
    {
        // Every 61st float of the domain (the sign and every exponent, dense mantissas), against the
        // double-precision exp2 of the same input, in units in the last place of the exact result.
        double worst = 0.0;
        float worstInput = 0.0f;
        const auto check = [&] (float y)
        {
            const auto exact = std::exp2 (static_cast<double> (y));
            const auto error = std::abs (approximation.function (y) - exact) / ulpAt (exact);
            if (error > worst)
            {
                worst = error;
                worstInput = y;
            }
        };

        for (auto sign : {1.0f, -1.0f})
        {
            // From the smallest normal magnitude up to 125.
            for (std::uint32_t bits = 0x00800000u; fromBits (bits) <= 125.0f; bits += 61)
                check (sign * fromBits (bits));

            check (sign * 125.0f);
        }

        check (0.0f);

        EXPECT_LE (worst, approximation.boundUlp) << approximation.name << " at " << worstInput;
        EXPECT_EQ (approximation.function (0.0f), 1.0f) << approximation.name;
    }
}

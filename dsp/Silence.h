#pragma once

#include <cstdint>
#include <cstring>

namespace kwfx
{
/** True when every sample is exactly zero (either sign): nodes whose state is at rest skip their
    per-sample work on such input, since it would only produce zeros again. */
inline bool isSilent (const float* data, int numSamples) noexcept
{
    // Every bit of a run of samples ORed together, the sign aside, is zero only when all of them are:
    // whole runs of integer ORs without an early exit, so the compiler tests many samples at once.
    constexpr std::uint32_t magnitudeBits = 0x7fffffffu;
    constexpr int run = 32;
    int i = 0;

    for (; i + run <= numSamples; i += run)
    {
        std::uint32_t bits = 0;

        for (int k = 0; k < run; ++k)
        {
            std::uint32_t sample;
            std::memcpy (&sample, data + i + k, sizeof sample);
            bits |= sample;
        }

        if ((bits & magnitudeBits) != 0)
            return false;
    }

    std::uint32_t bits = 0;

    for (; i < numSamples; ++i)
    {
        std::uint32_t sample;
        std::memcpy (&sample, data + i, sizeof sample);
        bits |= sample;
    }

    return (bits & magnitudeBits) == 0;
}
} // namespace kwfx

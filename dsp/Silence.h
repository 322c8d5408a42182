#pragma once

namespace kwfx
{
/** True when every sample is exactly zero (either sign): nodes whose state is at rest skip their
    per-sample work on such input, since it would only produce zeros again. */
inline bool isSilent (const float* data, int numSamples) noexcept
{
    // Whole runs without an early exit, so the compiler can test several samples at once.
    constexpr int run = 16;
    int i = 0;

    for (; i + run <= numSamples; i += run)
    {
        bool sound = false;

        for (int k = 0; k < run; ++k)
            sound |= data[i + k] != 0.0f;

        if (sound)
            return false;
    }

    for (; i < numSamples; ++i)
        if (data[i] != 0.0f)
            return false;

    return true;
}
} // namespace kwfx

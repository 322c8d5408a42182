#pragma once

namespace kwfx
{
/** True when every sample is exactly zero (either sign): nodes whose state is at rest skip their
    per-sample work on such input, since it would only produce zeros again. */
inline bool isSilent (const float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (data[i] != 0.0f)
            return false;

    return true;
}
} // namespace kwfx

#pragma once

#include <cmath>

namespace kwfx
{
/** The per-sample factor of an attack, release or hold-style time constant: the envelope halves its
    distance to the target every t milliseconds. Times not above 0.001 ms give 0, so the envelope
    follows at once. */
inline float timeConstantCoefficient (double milliseconds, double sampleRate) noexcept
{
    constexpr double shortestTimeMs = 0.001;

    if (!(milliseconds > shortestTimeMs) || !(sampleRate > 0.0))
        return 0.0f;

    return static_cast<float> (std::exp (-std::log (2.0) / (milliseconds / 1000.0 * sampleRate)));
}
} // namespace kwfx

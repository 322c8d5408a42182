#pragma once

#include <algorithm>
#include <cmath>

namespace kwfx
{
/** Levels at or below this many decibels are silence: the gain is 0 and a gain of 0 reads as it. */
inline constexpr float silenceFloorDecibels = -100.0f;

/** The gain a decibel value stands for: 0 at or below the silence floor. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > silenceFloorDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

/** The decibel value of a gain, never below the silence floor (0, negative and NaN give the floor). */
inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), silenceFloorDecibels) : silenceFloorDecibels;
}
} // namespace kwfx

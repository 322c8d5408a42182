#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace kwfx
{
// JUCE 7.0.5 bridge: its juce::approximatelyEqual scales by the signed maximum and so fails for
// negative values; ours is used everywhere instead.
/** The one float comparison of the system: equal within the smallest normal value or within
    epsilon times the larger magnitude; non-finite values compare exactly. */
template <typename T> constexpr bool approximatelyEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);

    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min() ||
           diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

template <typename T> constexpr bool approximatelyZero (T a) noexcept { return approximatelyEqual (a, T (0)); }

/** Switch parameters count as on from a normalised value of one half. */
constexpr bool isOn (float normalisedValue) noexcept { return normalisedValue >= 0.5f; }
} // namespace kwfx

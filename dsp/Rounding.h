#pragma once

#include <cmath>
#include <limits>

namespace kwfx
{
/** Rounds to the nearest integer, exact halves to the even neighbour, independent of the FPU's
    rounding mode. Not a number gives 0 and values beyond int's range give its ends: this is the
    one rounding the nodes use, because juce::roundToInt returns garbage for non-finite input. */
inline int roundHalfEven (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());

    if (value <= lowest)
        return std::numeric_limits<int>::min();

    if (value >= highest)
        return std::numeric_limits<int>::max();

    const auto below = std::floor (value);
    const auto fraction = value - below;
    auto result = below;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (below, 2.0) != 0.0))
        result = below + 1.0;

    return static_cast<int> (result);
}
} // namespace kwfx

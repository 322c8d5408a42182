#pragma once

#include <atomic>

namespace kwfx
{
/** Takes a flag another thread raises: true once for each time it was raised and not yet taken.
    The audio thread asks every block for flags that are down nearly always, so it looks before it
    takes: a plain load is nearly free, the exchange a locked instruction. A raise that lands after
    the look is taken by the next call, as one landing after the exchange would be. */
inline bool takeFlag (std::atomic<bool>& flag) noexcept
{
    return flag.load (std::memory_order_relaxed) && flag.exchange (false);
}
} // namespace kwfx

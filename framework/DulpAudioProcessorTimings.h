#pragma once

/** The period of the processor's timer, which its start-up starts, its timer jobs run on and its
    stall watchdog counts in. */
namespace DulpAudioProcessorTimings
{
inline constexpr int watchdogPeriodMs = 25;
} // namespace DulpAudioProcessorTimings

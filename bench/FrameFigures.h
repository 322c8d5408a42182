#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

/** A display's frames over a run: how many per second, and the median, 99th percentile and
    longest interval between two of them. */
struct FrameFigures
{
    double framesPerSecond = 0.0, medianMs = 0.0, p99Ms = 0.0, longestMs = 0.0;
};

inline FrameFigures frameFigures (const std::vector<std::chrono::steady_clock::time_point>& times, double seconds)
{
    FrameFigures f;
    f.framesPerSecond = (double)times.size() / seconds;
    std::vector<double> intervals;
    for (size_t i = 1; i < times.size(); ++i)
        intervals.push_back (std::chrono::duration<double, std::milli> (times[i] - times[i - 1]).count());
    if (intervals.empty())
        return f;
    std::sort (intervals.begin(), intervals.end());
    f.medianMs = intervals[intervals.size() / 2];
    f.p99Ms = intervals[std::min (intervals.size() - 1, intervals.size() * 99 / 100)];
    f.longestMs = intervals.back();
    return f;
}

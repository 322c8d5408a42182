#pragma once

// What every host check puts a product through, whatever the format: the sample rates, the block
// sizes, the input (sine, then non-finite bursts and full-scale noise, then silence) and what
// counts as silence once the tails have died.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace host_scenarios
{
inline const std::vector<double>& sampleRates()
{
    static const std::vector<double> rates{44100.0, 48000.0, 96000.0};
    return rates;
}

/** One fixed block size, or a pattern that changes every block. */
struct BlockPattern
{
    const char* name;
    std::vector<uint32_t> sizes;
    uint32_t maxBlock() const { return *std::max_element (sizes.begin(), sizes.end()); }
};

inline const std::vector<BlockPattern>& blockPatterns()
{
    static const std::vector<BlockPattern> patterns{{"1", {1}},
                                                    {"64", {64}},
                                                    {"512", {512}},
                                                    {"4096", {4096}},
                                                    {"varying", {480, 1, 4096, 17, 64, 3000, 2, 512, 1023}}};
    return patterns;
}

constexpr double hostileSeconds = 0.25;
/** Longer than any tail of the products (delays, modulation, release times). */
constexpr double tailSeconds = 2.0;
/** The end of the tail that must be silent. */
constexpr double silentEndSeconds = 0.1;
/** What counts as silence once the tails have died: -120 dBFS. */
constexpr float silenceLevel = 1.0e-6f;

/** The input of one run: full-scale noise with NaN and infinite samples on the main input and NaN
    on the sidechain, then silence. Block size 1 costs a host call per sample, so that run is
    short and checks finiteness only. */
class Signal
{
public:
    Signal (double sampleRate, bool checkTail)
        : hostileEnd (static_cast<uint64_t> (hostileSeconds * sampleRate)),
          total (hostileEnd + static_cast<uint64_t> ((checkTail ? tailSeconds : 0.05) * sampleRate)),
          silentFrom (checkTail ? total - static_cast<uint64_t> (silentEndSeconds * sampleRate) : total)
    {
    }

    /** The main and sidechain sample at time t (in samples). */
    void next (uint64_t t, float& main, float& key)
    {
        main = key = 0.0f;
        if (t >= hostileEnd)
            return;
        main = fullScale (noise);
        key = fullScale (noise);
        if (t % 997 == 0)
            main = std::nanf ("");
        else if (t % 1499 == 0)
            main = (t % 2 == 0) ? INFINITY : -INFINITY;
        else if (t % 2003 == 0)
            key = std::nanf ("");
    }

    const uint64_t hostileEnd, total, silentFrom;

private:
    std::mt19937 noise{1234};
    std::uniform_real_distribution<float> fullScale{-1.0f, 1.0f};
};
} // namespace host_scenarios

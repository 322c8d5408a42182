#pragma once

// A mode or clip character a host sets in the first block of a render faster than real time, so
// that the plug-in's message thread gets no time to load the mode's document before the render
// goes on: the modes of every product, the programme and the measure of how far that render
// stands from the export's, which loads the mode at once in that block. Shared by the host checks
// of every format.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mode_renders
{
/** A choice that loads a document, and the amounts (normalised; each a linear range, so a host
    that sets plain values puts them in proportion) that bring in what the choice changes, which a
    fresh instance leaves out. A product without the choice has no such row. */
struct ModeRow
{
    const char* modeId;
    std::vector<std::pair<const char*, double>> amounts;
};

inline const std::vector<ModeRow>& modeRows()
{
    // Tone's modes shape its bands' boosts, heard only once the bands are raised (to +70 %).
    const std::vector<std::pair<const char*, double>> toneBands{{"paramToneBandGain_Sub", 0.85},
                                                                {"paramToneBandGain_Low", 0.85},
                                                                {"paramToneBandGain_Mid", 0.85},
                                                                {"paramToneBandGain_HiMid", 0.85},
                                                                {"paramToneBandGain_High", 0.85}};
    static const std::vector<ModeRow> rows{
        {"paramDynMode", {{"paramComp", 0.7}}},                     // Korvo Comp
        {"paramSfxMode", {{"paramMod", 0.7}}},                      // Korvo Mod
        {"DynamicsMode", {{"paramComp", 0.7}}},                     // Korvo Pro
        {"ModMode", {{"paramMod", 0.7}}},                           // Korvo Pro
        {"SaturateMode", {{"paramSaturation", 0.7}}},               // Korvo Pro
        {"ToneMode", toneBands},                                    // Korvo Pro
        {"MaxMode", {{"paramMax", 0.7}, {"paramMulti", 1.0}}},      // Korvo Pro
        {"paramMaxMode", {{"paramMax", 0.7}, {"paramMulti", 1.0}}}, // Korvo Max
        {"paramMaxCharacter", {{"paramMax", 1.0}}},                 // Korvo Pro, Korvo Max
        {"paramToneMode", toneBands},                               // Korvo Tone
        {"paramSatMode", {{"paramSaturation", 0.7}}},               // Korvo Sat
    };
    return rows;
}

/** Host parameters a mode's document sets, as plain values per mode: the Max modes' crossovers
    (Korvo Pro, Korvo Max). A mode not listed leaves them where they are. */
struct ModeValues
{
    const char* modeId;
    std::vector<std::pair<const char*, std::vector<std::pair<const char*, double>>>> byMode;
};

inline const std::vector<ModeValues>& modeValues()
{
    static const std::vector<std::pair<const char*, std::vector<std::pair<const char*, double>>>> crossovers{
        {"OTT", {{"paramLowCrossover", 88.3}, {"paramHighCrossover", 2500.0}}},
        {"Massive", {{"paramLowCrossover", 125.0}, {"paramHighCrossover", 4000.0}}},
        {"Tight", {{"paramLowCrossover", 222.0}, {"paramHighCrossover", 2200.0}}},
        {"Open", {{"paramLowCrossover", 88.3}, {"paramHighCrossover", 2500.0}}},
        {"Crush", {{"paramLowCrossover", 59.6}, {"paramHighCrossover", 2000.0}}},
    };
    static const std::vector<ModeValues> rows{{"MaxMode", crossovers}, {"paramMaxMode", crossovers}};
    return rows;
}

constexpr double rate = 48000.0;
constexpr uint32_t block = 512;
/** Silence first, then the programme, the mode set in the programme's first block. */
constexpr int preRollBlocks = 8, renderBlocks = 94; // about a second

/** Tone bursts over a low drone, loud enough to drive every mode's compressor and modulation. */
inline float programme (uint64_t t, int channel)
{
    const auto seconds = static_cast<double> (t) / rate;
    const auto burst = std::fmod (seconds, 0.25) < 0.12 ? 0.45 : 0.05;
    return static_cast<float> (burst * std::sin (2.0 * M_PI * 440.0 * seconds + channel) +
                               0.1 * std::sin (2.0 * M_PI * 55.0 * seconds));
}

/** Two output channels, the programme's samples after the pre-roll. */
using Render = std::vector<std::vector<float>>;

inline double rmsDifference (const Render& a, const Render& b)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t s = 0; s < std::min (a[c].size(), b[c].size()); ++s, ++count)
            sum += double (a[c][s] - b[c][s]) * double (a[c][s] - b[c][s]);
    return std::sqrt (sum / double (std::max<size_t> (count, 1)));
}

/** The real-time render's distance from the export's, against the export's from a render that
    keeps its mode, both as the RMS of the difference over the whole render: a mode in force a few
    blocks late (0.39 s of a second) comes to 0.6 and one never in force to 1. The message thread's
    own load lands anywhere in a real-time render and tells the nodes the values in force again,
    which restarts a few fades on the same values: a few hundredths here. */
constexpr double largestShare = 0.2;
/** A step whose export render stands closer than this to the unchanged one is not heard in the
    programme: its real-time render must then stand within largestShare of this from the export's.
    A row none of whose steps is heard could not fail, and fails. */
constexpr double leastHeard = 0.01;

struct Verdict
{
    std::string fault; // empty: none
    bool heard;
};

/** How a real-time render of `what` stands. The export's render is the reference rather than one
    whose mode was set a second earlier: the switch itself restarts the module's modulation and its
    side filters where it lands, so an earlier switch sounds the same only once those have settled. */
inline Verdict judge (const std::string& what, const Render& exportRender, const Render& realtimeRender,
                      const Render& unchanged)
{
    for (const auto* render : {&exportRender, &realtimeRender})
        for (const auto& channel : *render)
            if (!std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                return {what + " renders a sample that is not finite", false};

    const auto heard = rmsDifference (exportRender, unchanged);
    const auto share = rmsDifference (realtimeRender, exportRender) / std::max (heard, leastHeard);
    if (!(share <= largestShare))
        return {what + " in real time renders " + std::to_string (share) +
                    " of the way from the export's render, which loads it at once, to one without it",
                heard > leastHeard};
    return {{}, heard > leastHeard};
}

} // namespace mode_renders

#pragma once

// Each product's settings that keep every stage of it busy, so that what a restart must clear (a
// compressor's gain reduction, a filter's memory, a modulation's phase) is heard when it is kept:
// shared by the processors' start tests and the LV2 host check, which restart a product and
// compare it with a fresh instance fed the same input.

#include <cstring>
#include <utility>
#include <vector>

namespace start_renders
{
struct BusyRow
{
    const char* product;                                 // as hosts name it
    std::vector<std::pair<const char*, float>> settings; // plain values
    bool drifts; // carries the Mod module, whose jitter each instance seeds at random
};

inline const std::vector<BusyRow>& busyRows()
{
    static const std::vector<BusyRow> rows{
        {"Korvo Pro",
         {{"DynamicsMode", 2.0f},
          {"paramComp", 0.7f},
          {"paramSaturation", 0.6f},
          {"paramExciterGain", 0.5f},
          {"paramMod", 0.7f},
          {"paramMax", 0.5f}},
         true},
        {"Korvo Tone", {{"paramToneHPF", 100.0f}, {"paramToneLPF", 5000.0f}, {"paramExciterGain", 0.5f}}, false},
        {"Korvo Sat", {{"paramSaturation", 0.7f}, {"paramSaturationCharacter", 0.7f}}, false},
        {"Korvo Mod", {{"paramSfxMode", 3.0f}, {"paramMod", 0.7f}, {"paramDepth", 0.5f}}, true},
        {"Korvo Comp", {{"paramDynMode", 2.0f}, {"paramComp", 0.7f}}, false},
        {"Korvo Max", {{"paramMaxMode", 1.0f}, {"paramMaxCharacter", 2.0f}, {"paramMulti", 0.5f}}, false},
        {"Korvo Transient", {{"paramTransient", 0.8f}, {"paramTransientShape", 0.3f}}, false},
    };
    return rows;
}

/** The row of the product hosts know by that name; nullptr for any other plug-in. */
inline const BusyRow* busyRowOf (const char* product)
{
    for (const auto& row : busyRows())
        if (std::strcmp (row.product, product) == 0)
            return &row;
    return nullptr;
}

/** The Mod module's drift at rest: a host cannot seed its jitter, so two instances play alike only
    while it rests. */
constexpr const char* driftId = "paramDrift";
} // namespace start_renders

#pragma once

// Each of Korvo Pro's modules with its controls "at mid settings", as the sound tests play it and the
// benchmarks time it: unipolar amounts at half, bipolar ones at +50 % (their centre would do
// nothing), in the modules' order (Saturate, Dynamics, Tone, Mod, Max).

#include <vector>

namespace testing_support
{
/** A host parameter's plain value. */
struct ControlSetting
{
    const char* id;
    float plain;
};

inline const std::vector<std::vector<ControlSetting>>& moduleMidSettings()
{
    static const std::vector<std::vector<ControlSetting>> settings{
        {{"paramSaturation", 0.5f}, {"paramSaturationCharacter", 0.5f}},
        {{"paramComp", 0.5f},
         {"paramCompColor", 1.0f},
         {"paramSidechainAmount", 0.5f},
         {"paramTransient", 0.5f},
         {"paramTransientShape", 0.5f}},
        {{"paramToneBandGain_Sub", 0.5f},
         {"paramToneBandGain_Low", 0.5f},
         {"paramToneBandGain_Mid", 0.5f},
         {"paramToneBandGain_HiMid", 0.5f},
         {"paramToneBandGain_High", 0.5f},
         {"paramExciterGain", 0.5f}},
        {{"paramMod", 0.5f}, {"paramDepth", 0.5f}, {"paramDrift", 0.5f}, {"paramAnalog", 0.5f}},
        {{"paramMulti", 0.5f}, {"paramMax", 0.5f}},
    };
    return settings;
}
} // namespace testing_support

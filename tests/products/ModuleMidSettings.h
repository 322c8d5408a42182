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

/** The Tone module's pre-filters engaged at their steepest slope, as the benchmarks set them beside its
    mid settings. */
inline const std::vector<ControlSetting>& tonePreFilterSettings()
{
    static const std::vector<ControlSetting> settings{
        {"paramToneHPF", 80.0f}, {"paramToneLPF", 12000.0f}, {"paramToneHPFSlope", 3.0f}, {"paramToneLPFSlope", 3.0f}};
    return settings;
}

/** Korvo Pro busy, what makes it cost the most: every module engaged in its heaviest mode (Max in its
    costliest character) at mid settings, Tone's pre-filters as above. The order is the order set. */
inline const std::vector<ControlSetting>& proBusySettings()
{
    static const auto settings = []
    {
        const auto& mid = moduleMidSettings();
        std::vector<ControlSetting> all;
        const auto add = [&all] (const std::vector<ControlSetting>& some)
        { all.insert (all.end(), some.begin(), some.end()); };

        add ({{"SaturateEnable", 1.0f}, {"SaturateMode", 2.0f}});
        add (mid[0]);
        add ({{"DynamicsEnable", 1.0f}, {"DynamicsMode", 5.0f}});
        add (mid[1]);
        add ({{"ToneEnable", 1.0f}, {"ToneMode", 1.0f}, {"ModEnable", 1.0f}, {"ModMode", 4.0f}});
        add (mid[3]);
        add ({{"MaxEnable", 1.0f}, {"MaxMode", 3.0f}, {"paramMaxCharacter", 1.0f}});
        add (mid[2]);
        add (tonePreFilterSettings());
        add (mid[4]);
        return all;
    }();
    return settings;
}
} // namespace testing_support

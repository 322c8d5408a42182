#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

// What the benchmarks of whole product processors share.
namespace processor_bench
{
/** Runs every message posted so far: the start-up documents' mappers settle their targets there. */
inline void runPostedMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    while (!ran->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A host parameter's plain value. */
struct Setting
{
    const char* id;
    float plain;
};

/** The Tone module's controls "at mid settings", in Korvo Pro and in Korvo Tone: the bands and Air at
    +50 %, the pre-filters engaged at their steepest slope. */
inline const std::vector<Setting>& toneMidSettings()
{
    static const std::vector<Setting> settings{{"paramToneBandGain_Sub", 0.5f},  {"paramToneBandGain_Low", 0.5f},
                                               {"paramToneBandGain_Mid", 0.5f},  {"paramToneBandGain_HiMid", 0.5f},
                                               {"paramToneBandGain_High", 0.5f}, {"paramExciterGain", 0.5f},
                                               {"paramToneHPF", 80.0f},          {"paramToneLPF", 12000.0f},
                                               {"paramToneHPFSlope", 3.0f},      {"paramToneLPFSlope", 3.0f}};
    return settings;
}
} // namespace processor_bench

#pragma once

#include "dsp/FFTDisplay.h"
#include "dsp/IIRFilter.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

/** How long an audio thread waits for the locks it shares with other threads; by default Korvo Pro's
    with its editor: the processor's audio lock (the meters' readings, the EQ curve's design), the
    analyser's own lock, and the Tone filters' design hand-over. The audio thread calls takeEach()
    just before each block, as the block is about to take them; a take is timed only when another
    thread holds the lock. The waits are wall-clock: on a loaded machine they include the holder or
    the probe being preempted, so the longest is given with the median, the 99th percentile and the
    number of contended takes. */
class EditorLockProbe
{
public:
    struct Figures
    {
        std::string name;
        size_t contended = 0;
        double longestUs = 0.0, medianUs = 0.0, p99Us = 0.0;
    };

    /** Locks probed together under one name. */
    struct Group
    {
        const char* name;
        std::vector<const juce::CriticalSection*> locks;
    };

    /** Any locks; they must outlive the probe. */
    explicit EditorLockProbe (const std::vector<Group>& groups)
    {
        for (const auto& group : groups)
            kinds.push_back ({group.name, group.locks, {}});
        for (auto& kind : kinds)
            kind.waitsUs.reserve (maxWaits); // the audio thread then allocates nothing
    }

    explicit EditorLockProbe (TelvarPluginProcessor& pro)
    {
        auto& tone = pro.toneModule;
        std::vector<const juce::CriticalSection*> filterLocks;
        for (auto* filter : {tone.tonePreHPF, tone.tonePreLPF, tone.exciterFilterA, tone.exciterFilterB})
            filterLocks.push_back (&filter->getFilters().getLock());
        for (auto* band : tone.eqBands)
            filterLocks.push_back (&band->getFilters().getLock());

        kinds = {{"audioLock", {&pro.getAudioLock()}, {}},
                 {"analyserLock", {&tone.eqFFTDisplay->getLock()}, {}},
                 {"filterHandOver", filterLocks, {}}};
        for (auto& kind : kinds)
            kind.waitsUs.reserve (maxWaits); // the audio thread then allocates nothing
    }

    /** Audio thread, before each block. */
    void takeEach()
    {
        for (auto& kind : kinds)
            for (const auto* lock : kind.locks)
            {
                if (lock->tryEnter())
                {
                    lock->exit();
                    continue;
                }
                const auto start = std::chrono::steady_clock::now();
                lock->enter();
                const auto end = std::chrono::steady_clock::now();
                lock->exit();
                if (kind.waitsUs.size() < maxWaits)
                    kind.waitsUs.push_back (std::chrono::duration<double, std::micro> (end - start).count());
            }
    }

    /** Once the audio thread has stopped. */
    std::vector<Figures> figures()
    {
        std::vector<Figures> result;
        for (auto& kind : kinds)
        {
            auto& waits = kind.waitsUs;
            std::sort (waits.begin(), waits.end());
            Figures f;
            f.name = kind.name;
            f.contended = waits.size();
            if (!waits.empty())
            {
                f.longestUs = waits.back();
                f.medianUs = waits[waits.size() / 2];
                f.p99Us = waits[waits.size() * 99 / 100];
            }
            result.push_back (f);
        }
        return result;
    }

private:
    struct Kind
    {
        const char* name;
        std::vector<const juce::CriticalSection*> locks;
        std::vector<double> waitsUs; // contended takes only
    };

    static constexpr size_t maxWaits = 1 << 20;
    std::vector<Kind> kinds;
};

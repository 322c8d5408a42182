/*
 * Helpers that keep the message loop running, stop a hung test, and create folders or check
 * buffers. drainMessages posts a sentinel and pumps until it has run. ScopedWatchdog and
 * runWithWatchdog both end the program through endHungTest once their time runs out, and neither
 * lets that time fall below hungAfterMs. The watchdog's thread and its owner share State through a
 * shared pointer.
 */
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stdlib.h>
#include <thread>

namespace testing_support
{
void drainMessages()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });

    // There is no time limit: if the message loop never runs the sentinel, this loops forever.
    while (!*ran)
        pumpMessages (1);
}

void endHungTest (const juce::String& what)
{
    // Outside a running test this is null, so the message prints "?" instead.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf (stderr, "\n[  FAILED  ] %s.%s: %s did not finish: a deadlock or a hang; ending the test program\n",
                  test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
                  what.toRawUTF8());
    // std::_Exit runs no atexit handlers and flushes no streams, so both are flushed first to keep
    // the report.
    std::fflush (stderr);
    std::fflush (stdout);
    std::_Exit (EXIT_FAILURE);
}

struct ScopedWatchdog::State
{
    std::mutex mutex;
    std::condition_variable disarmed;
    bool done = false;
};

ScopedWatchdog::ScopedWatchdog (juce::String whatIsGuarded, int timeoutMs) : state (std::make_shared<State>())
{
    // The thread holds its own copy of state. A timeout of 500, for example, becomes 40000.
    thread = std::thread (
        [s = state, what = std::move (whatIsGuarded), timeout = std::max (timeoutMs, hungAfterMs)]
        {
            std::unique_lock<std::mutex> lock (s->mutex);
            // With the predicate, a spurious wake-up is ignored, and a done set before the wait
            // began is still seen. The result is false only when the whole timeout passes with
            // done still false.
            if (!s->disarmed.wait_for (lock, std::chrono::milliseconds (timeout), [&] { return s->done; }))
                endHungTest (what);
        });
}

ScopedWatchdog::~ScopedWatchdog()
{
    {
        // done is set under the mutex so the waiting thread cannot miss it between checking it and
        // going to sleep.
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->done = true;
    }
    state->disarmed.notify_all();
    thread.join();
}

bool runWithWatchdog (std::function<void()> work, int timeoutMs)
{
    // Shared with the worker, which a hang leaves running after this returns.
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto worker = std::thread (
        [done, work = std::move (work)]
        {
            work();
            *done = true;
        });

    // Keeps the message loop turning, as a host's would while it renders.
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (timeoutMs, hungAfterMs));

    // Pumps in 2 ms turns until the worker finishes or the deadline passes.
    while (!*done && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (2);

    if (*done)
    {
        worker.join();
        return true;
    }

    // A deadlocked worker cannot be stopped: it is left behind, the caller's assertion reports the
    // hang, and the program ends soon after should the test not end it (the worker may still hold
    // what the test's own clean-up waits for).
    worker.detach();
    std::thread (
        []
        {
            // The delay is hungAfterMs / 4, which is 10000 ms.
            std::this_thread::sleep_for (std::chrono::milliseconds (hungAfterMs / 4));
            endHungTest ("the clean-up after a hung worker");
        })
        .detach();
    return false;
}

juce::String entryNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (entry.getFileName());
    // false makes the sort case-sensitive.
    names.sort (false);
    return names.joinIntoString ("\n");
}

juce::File makeUniqueTemporaryFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // mkdtemp writes the created name over the XXXXXX in place, so pattern then holds the real
    // path.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder from " + pattern);

    return juce::File (pattern);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Any NaN or infinity returns false. A buffer with no channels or no samples returns true.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
} // namespace testing_support

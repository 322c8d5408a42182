#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support
{
/** Sets or unsets environment variables for one scope and puts the old values back. */
class ScopedEnvironment
{
public:
    void set (const char* name, std::optional<std::string> value)
    {
        if (saved.find (name) == saved.end())
        {
            const char* old = std::getenv (name);
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }

        apply (name, value);
    }

    ~ScopedEnvironment()
    {
        for (auto& [name, value] : saved)
            apply (name.c_str(), value);
    }

private:
    static void apply (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    std::map<std::string, std::optional<std::string>> saved;
};

/** A processor's parameter of that type with that ID, found as a host or a background preset finds it. */
template <typename Parameter> Parameter& parameterWithID (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* withID = dynamic_cast<Parameter*> (p); withID != nullptr && withID->paramID == id)
            return *withID;

    throw std::runtime_error (("no parameter " + id).toStdString());
}

/** Runs the message loop for the given time so posted and delayed calls get delivered. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The longest any wait of a test may take before it counts as hung: well above what the slowest
    machine under load needs, and below the per-test timeout, so the failure names what it waited for. */
constexpr int hungAfterMs = 40000;

/** Pumps until the condition holds; returns whether it held. The time allowed is never less than
    hungAfterMs, whatever the caller asks: a slow machine must not turn into a failure. */
inline bool pumpUntil (std::function<bool()> condition, int timeoutMs = hungAfterMs)
{
    const auto end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (timeoutMs, hungAfterMs));

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }

    return true;
}

/** Delivers everything posted to the message thread so far: posts a sentinel and pumps until it has
    run. The queue is first in, first out, so however slow the machine, every earlier message has
    been delivered when this returns. (Calls a timer starts later are not messages yet.) */
void drainMessages();

/** Reports the current test as failed with the reason and ends the test program at once. A deadlocked
    thread cannot be stopped, and one left running would touch the test's freed stack; each test runs
    in its own process under ctest, so only the hung test ends. */
[[noreturn]] void endHungTest (const juce::String& what);

/** Ends the test program (endHungTest) if it is still alive after the time allowed: guards a
    stretch of a test that would hang on a deadlock. The time is never less than hungAfterMs. */
class ScopedWatchdog
{
public:
    ScopedWatchdog (juce::String whatIsGuarded, int timeoutMs = hungAfterMs);
    ~ScopedWatchdog();

private:
    struct State;
    std::shared_ptr<State> state;
    std::thread thread;
};

/** Runs a function on a worker thread while the message loop turns, as a host's would; returns true
    once it has finished, false when it has not finished in the time allowed (a deadlock; never less
    than hungAfterMs). The function may then still run: it must hold what it uses by value or through
    the caller, who asserts the result at once, and the program ends a while later (endHungTest) if
    the failed test does not end it first. */
bool runWithWatchdog (std::function<void()> work, int timeoutMs = hungAfterMs);

/** Creates a new empty folder under the temporary folder whose name starts with the prefix and that no
    other process or test can be given (mkdtemp), so tests running in parallel never share one. */
juce::File makeUniqueTemporaryFolder (const char* prefix);

/** The names of a folder's entries, one a line, sorted. */
juce::String entryNames (const juce::File& folder);

/** Every sample of the buffer is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace testing_support

#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <stdlib.h>
#include <thread>

namespace testing_support
{
bool runWithWatchdog (std::function<void()> work, int timeoutMs)
{
    struct Shared
    {
        std::atomic<bool> done{false};
        std::function<void()> work;
    };

    auto shared = std::make_shared<Shared>();
    shared->work = std::move (work);

    std::thread worker (
        [shared]
        {
            shared->work();
            shared->done = true;
        });

    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    // Keeps the message loop turning, as a host's would while it renders.
    while (!shared->done && juce::Time::getMillisecondCounter() < end)
        pumpMessages (2);

    if (shared->done)
    {
        worker.join();
        return true;
    }

    worker.detach();
    return false;
}

juce::File makeUniqueTemporaryFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder from " + pattern);

    return juce::File (pattern);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
} // namespace testing_support

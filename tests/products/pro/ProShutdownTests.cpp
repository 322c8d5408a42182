// A host may tell the message loop to stop before it destroys its plug-ins on a thread of its own.

#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pro_shutdown_tests
{

using namespace testing_support;

namespace
{
// The exit codes of the process the case runs in: what happened to the processor.
constexpr int destroyedCode = 0;
constexpr int destructionHungCode = 3;
} // namespace

TEST (ProShutdown, DestroyedOnAHostThreadAfterTheMessageLoopWasToldToStop)
{
    // The stopped loop cannot be restarted, so the case runs in a process of its own, whose exit code
    // says whether the host thread got the processor destroyed: a processor that waited for the
    // stopped loop would leave it waiting for ever.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            auto pro = std::make_unique<TelvarPluginProcessor>();
            pro->init();
            pro->prepareToPlay (48000.0, 512);
            drainMessages();

            juce::MessageManager::getInstance()->stopDispatchLoop();

            std::atomic<bool> destroyed{false};
            std::thread host (
                [&]
                {
                    pro.reset();
                    destroyed = true;
                });

            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (hungAfterMs);
            while (!destroyed && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            if (!destroyed)
            {
                // The host thread is stuck and cannot be joined.
                std::fputs ("the processor's destruction on the host thread hung\n", stderr);
                std::_Exit (destructionHungCode);
            }

            host.join();
            std::_Exit (destroyedCode);
        },
        ::testing::ExitedWithCode (destroyedCode), "");
}

} // namespace pro_shutdown_tests

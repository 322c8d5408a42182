// A host may tell the message loop to stop before it destroys its plug-ins on a thread of its own.

#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace testing_support;

TEST (ProShutdown, DestroyedOnAHostThreadAfterTheMessageLoopWasToldToStop)
{
    // The stopped loop cannot be restarted, so the case runs in a process of its own; a processor
    // that waited for the stopped loop would hang that process and fail the test by its time-out.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            auto pro = std::make_unique<TelvarPluginProcessor>();
            pro->init();
            pro->prepareToPlay (48000.0, 512);
            drainMessages();

            juce::MessageManager::getInstance()->stopDispatchLoop();
            std::thread host ([&pro] { pro.reset(); });
            host.join();
            std::_Exit (pro == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

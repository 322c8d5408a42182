#include "support/IsolatedFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Without DISPLAY the library tries display :0, where the X test program's private Xvfb may live
    // for a moment; a headless test that connected to it dies when that server ends. Name a display
    // no server answers instead, so these tests are headless however they are run.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", "unix:65535", 1);

    // Outlives the library, whose shutdown still stops the preset folder watcher.
    const testing_support::IsolatedFolders folders;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

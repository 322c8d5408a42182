#include "support/IsolatedFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Outlives the library, whose shutdown still stops the preset folder watcher.
    const testing_support::IsolatedFolders folders;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

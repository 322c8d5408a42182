#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The node library's tests alone: no plug-in shell, so no settings or preset folders to isolate.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // As the whole program's main: a display no server answers keeps these tests headless.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", "unix:65535", 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

// The test program for what needs a real X server: keyboard focus and the real pointer. ctest runs
// it on a private Xvfb (with-xvfb.sh).

#include "support/IsolatedFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Last: Xlib defines macros (None, Bool, KeyPress) that other headers use as names.
#include <X11/Xlib.h>

namespace
{
// A bare X server without a window manager answers some of JUCE's window requests with an error
// that changes nothing for the tests; Xlib's default handler would end the program on it.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// The connection itself is gone (the X server died): name the test that was running and end, as
// Xlib would end the program anyway.
int endOnLostServer (Display*)
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf (stderr, "\n[  FAILED  ] %s.%s: the connection to the X server broke\n",
                  test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?");
    std::fflush (stderr);
    std::fflush (stdout);
    std::_Exit (EXIT_FAILURE);
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (endOnLostServer);
    // Outlives the library, whose shutdown still stops the preset folder watcher.
    const testing_support::IsolatedFolders folders;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

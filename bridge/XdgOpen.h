#pragma once

#include <juce_core/juce_core.h>

/** Starts xdg-open with the target as its one argument, without a shell, and leaves no child behind:
    the opener runs as a grandchild the system adopts, so the host never has to reap it and never
    waits for it. False when xdg-open is not on PATH or could not be executed.

    JUCE 7.0.5 bridge: its Process::openDocument and URL::launchInDefaultBrowser on Linux hand the
    target to /bin/sh inside double quotes, run an executable target itself, leave a zombie per call
    and report success whenever the fork worked; every open goes through this instead. */
bool launchWithXdgOpen (const juce::String& target);

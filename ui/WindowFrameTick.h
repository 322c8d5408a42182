#pragma once

#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Puts the shared tick on the frames of the window that shows a component (its display's vertical
    blank) while the component is on the screen: an open editor then wakes the message thread for
    its window's frames, not for a timer of the tick's own besides. Message thread only. */
class WindowFrameTick
{
public:
    explicit WindowFrameTick (juce::Component& shownComponent)
        : frames (&shownComponent, [this] { ticker->windowFrame(); })
    {
    }

private:
    SharedRefreshTicker ticker;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (WindowFrameTick)
};

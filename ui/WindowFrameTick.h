#pragma once

#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Puts the shared tick on the frames of the window that shows a component (its display's vertical
    blank) while the component is on the screen: an open editor then wakes the message thread for
    its window's frames, not for a timer of the tick's own besides. Message thread only. */
class WindowFrameTick : private RefreshTicker::FrameSource
{
public:
    explicit WindowFrameTick (juce::Component& shownComponent) : shown (shownComponent)
    {
        ticker->addFrameSource (*this);
    }

    ~WindowFrameTick() override { ticker->removeFrameSource (*this); }

private:
    // Detached, the window's frames may stop (a JUCE 7.0.5 bridge lets them rest).
    void setFramesWanted (bool wanted) override
    {
        if (!wanted)
            frames.reset();
        else if (!frames.has_value())
            frames.emplace (&shown, [this] { ticker->windowFrame(); });
    }

    juce::Component& shown;
    SharedRefreshTicker ticker;
    std::optional<juce::VBlankAttachment> frames;

    JUCE_DECLARE_NON_COPYABLE (WindowFrameTick)
};

#pragma once

#include "editor/ResizableEditor.h"
#include "products/pro/TelvarPluginEditor.h"

#include <functional>

/** A fixed walk through Korvo Pro's editor that shows every picture it can show: every control over
    its whole range, every mode of every module, each module's bypass, each solo, the global bypass,
    every pop-up (preset browser, save and delete dialogs, value bubbles, tooltips) and the credit
    screen. It drives the editor as host automation and the editor's own buttons do, fades at once,
    and leaves every parameter and pop-up as it found them, so a second walk shows the same pictures.
    The memory figures and the registry's ceilings are taken after it. */
namespace pro_editor_walk
{
/** Asks for the host editor to be painted after a step: the area (in the host editor's coordinates)
    that the step changed, or all of it when empty. A window repaints what is dirty and may ignore
    the area; a paint into an image paints only the area. */
using Paint = std::function<void (juce::Rectangle<int> changedArea)>;

/** Frames of the largest strips: a range walked in this many steps shows each of them. */
constexpr int fullRangeSteps = 128;

/** Walks the editor once; rangeSteps below fullRangeSteps walks each range more coarsely (a quick
    run that still reaches both ends). Message thread. */
void walk (ResizableEditor<TelvarPluginEditor>& host, const Paint& paint, int rangeSteps = fullRangeSteps);
} // namespace pro_editor_walk

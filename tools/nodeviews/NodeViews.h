#pragma once

#include "dsp/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kwfx
{
/** The view of a node that has one, at its size: the compressor's curve, the waveshaper's transfer
    function, the meter's two bars. Null for every other node. */
std::unique_ptr<juce::Component> createNodeView (Processor& node);
} // namespace kwfx

/*
 * Builds the view for a node by trying each known node type with a dynamic cast, in order: the
 * compressor and waveshaper views are given fixed squares here (250 and 200), the meter editor
 * keeps the 200 by 55 its own constructor sets, and any other node gets null.
 */
#include "tools/nodeviews/NodeViews.h"

#include "tools/nodeviews/CompressorEditor.h"
#include "tools/nodeviews/VolumeMeterComponent.h"
#include "tools/nodeviews/WaveshaperEditor.h"

namespace kwfx
{
namespace
{
std::unique_ptr<juce::Component> squareView (std::unique_ptr<juce::Component> view, int side)
{
    view->setSize (side, side);
    return view;
}
} // namespace

std::unique_ptr<juce::Component> createNodeView (Processor& node)
{
    if (auto* compressor = dynamic_cast<Compressor*> (&node))
        return squareView (std::make_unique<CompressorView> (*compressor), 250);

    if (auto* waveshaper = dynamic_cast<Waveshaper*> (&node))
        return squareView (std::make_unique<WaveshaperView> (*waveshaper), 200);

    if (auto* meter = dynamic_cast<VolumeMeter*> (&node))
        return std::make_unique<VolumeMeterEditor> (*meter);

    return nullptr;
}
} // namespace kwfx

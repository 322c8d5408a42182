/*
 * Draws a meter node's level bars. Each VolumeMeterComponent repaints on its own 16 ms timer and,
 * in paint, asks the node for its channel's reading, its marker gains and the decibels at a bar
 * position, so the node holds all the state and the bar only keeps the pointer's proportion. Mouse
 * handlers just store that proportion; the hover text follows on the next timer tick.
 * VolumeMeterEditor owns two bars, channels 0 and 1, and places them through barAreas whenever it
 * is resized. The static helpers are pure functions of their arguments, so tests can call them
 * without a node.
 */
#include "tools/nodeviews/VolumeMeterComponent.h"

#include "bridge/Approx.h"
#include "dsp/Decibels.h"
#include "tools/nodeviews/NodeViewSupport.h"

#include <algorithm>
#include <cmath>

namespace kwfx
{
namespace
{
// The timer is the bar's only repaint trigger, so level changes and hover moves both show within
// one 16 ms tick (about 60 frames a second).
constexpr int refreshMs = 16;
constexpr int initialBarWidth = 300, initialBarHeight = 50;
constexpr int editorWidth = 200, editorHeight = 55;
constexpr int barGap = 5;
constexpr float markStepDecibels = 6.0f;
constexpr float markFontHeight = 8.0f;
constexpr float hoverFontHeight = 12.0f;
constexpr float hoverTextGap = 4.0f; // between the pointer and its text
constexpr juce::uint8 markAlpha = 0x66;
// Marks below this level stand for silence (the -96 dB mark of a scale reaching the -100 dB floor is not).
constexpr float silentMarkDecibels = -99.0f;
} // namespace

const char* const VolumeMeterComponent::invalidRangeText = "Invalid parameter values!";

VolumeMeterComponent::VolumeMeterComponent (VolumeMeter& node, int channelToShow)
    : meter (node), channel (channelToShow)
{
    // The "show6dB" parameter is found once, here; a node without it leaves showMarks null and the
    // bar never draws 6 dB marks. If several parameters matched, the last one would be kept.
    for (auto* parameter : meter.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            withID != nullptr && withID->getParameterID() == "show6dB")
            showMarks = parameter;

    // Only a starting size: inside VolumeMeterEditor, resized sets each bar's bounds from
    // barAreas.
    setSize (initialBarWidth, initialBarHeight);
    startTimer (refreshMs);
}

// Stopping the timer first means no tick can reach repaint while the component is being torn down.
VolumeMeterComponent::~VolumeMeterComponent() { stopTimer(); }

void VolumeMeterComponent::mouseMove (const juce::MouseEvent& event)
{
    // Stored as a proportion so a later resize keeps the pointer's place: x 150 on a 300-wide bar
    // gives 0.5. A zero-width bar stores -1, which paint treats as no hover.
    hoverPosition = getWidth() > 0 ? event.position.x / static_cast<float> (getWidth()) : -1.0f;
}

void VolumeMeterComponent::mouseExit (const juce::MouseEvent&) { hoverPosition = -1.0f; }

// Width 300, proportion 0.75: the pointer is at 225, so the text is right-justified in 0..221.
// Proportion 0.25: the pointer is at 75, so the text starts at 79, 221 wide, left-justified.
// Exactly 0.5 takes the left-justified branch; both widths are clamped at zero so a pointer near
// an edge never gives a negative rectangle.
VolumeMeterComponent::TextPlacement VolumeMeterComponent::hoverTextPlacement (float hoverProportion, float width,
                                                                              float height)
{
    const auto pointerX = hoverProportion * width;

    if (hoverProportion > 0.5f)
        return {{0.0f, 0.0f, std::max (0.0f, pointerX - hoverTextGap), height}, juce::Justification::centredRight};

    const auto left = pointerX + hoverTextGap;
    return {{left, 0.0f, std::max (0.0f, width - left), height}, juce::Justification::centredLeft};
}

juce::String VolumeMeterComponent::hoverText (float decibels) { return juce::String::formatted ("%.2f dB", decibels); }

juce::String VolumeMeterComponent::markText (int decibels) { return juce::String::formatted ("%idB", decibels); }

void VolumeMeterComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // With an invalid range only the warning is drawn; the bar, marks, markers and hover text are
    // all skipped.
    if (meter.isRangeInvalid())
    {
        g.fillAll (juce::Colours::darkred);
        g.setColour (juce::Colours::white);
        g.drawText (invalidRangeText, getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    g.fillAll (juce::Colours::black);
    // A NaN reading draws no green at all, and any reading is clamped to 0..1 before it scales the
    // width: 0.4 on a 200-wide bar fills 80 pixels.
    const auto value = meter.getMeterValue (channel);
    g.setColour (juce::Colours::darkgreen);
    g.fillRect (
        juce::Rectangle<float> (0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, std::isnan (value) ? 0.0f : value) * w, h));

    // The parameter's normalised value is tested with isOn on every paint, so toggling it takes
    // effect on the next tick.
    if (showMarks != nullptr && isOn (showMarks->getValue()))
        paintSixDecibelMarks (g, w, h);

    g.setColour (juce::Colours::yellow);

    // Each marker gain goes through the node's own gain-to-position mapping and is drawn as a
    // one-pixel yellow line at the nearest whole pixel, on top of the green fill.
    for (const auto gain : meter.getMarkerGains())
        g.fillRect (juce::roundToInt (meter.mapGainTo01 (gain) * w), 0, 1, getHeight());

    if (hoverPosition >= 0.0f)
    {
        const auto placement = hoverTextPlacement (hoverPosition, w, h);
        g.setColour (juce::Colours::white);
        g.setFont (hoverFontHeight);
        g.drawText (hoverText (meter.levelDecibelsAt (hoverPosition)), placement.area, placement.justification, true);
    }
}

void VolumeMeterComponent::paintSixDecibelMarks (juce::Graphics& g, float w, float h)
{
    // The scale's ends come from the node, so the marks always line up with its mapping.
    const auto bottom = meter.levelDecibelsAt (0.0f);
    const auto top = meter.levelDecibelsAt (1.0f);

    // Custom points could put the ends anywhere; a scale without finite ends has no marks.
    if (!std::isfinite (bottom) || !std::isfinite (top))
        return;

    g.setColour (juce::Colours::white.withAlpha (markAlpha));
    g.setFont (markFontHeight);

    // The first mark is the lowest multiple of 6 dB at or above the bottom, and marks stop below
    // the top: bottom -100, top 0 gives ceil(-16.7) = -16, so -96, -90 … -6, with no 0 dB mark.
    for (auto mark = std::ceil (bottom / markStepDecibels) * markStepDecibels; mark < top; mark += markStepDecibels)
    {
        // Marks under -99 dB are placed at gain 0 rather than at their converted gain.
        const auto gain = mark < silentMarkDecibels ? 0.0f : decibelsToGain (mark);
        const auto x = meter.mapGainTo01 (gain) * w;
        g.drawLine (x, 0.0f, x, h);
        // The label's rectangle runs from the left edge to the mark's line and is bottom-right
        // justified, so each label ends against its own line.
        g.drawText (markText (static_cast<int> (mark)), juce::Rectangle<float> (0.0f, 0.0f, x, h),
                    juce::Justification::bottomRight, true);
    }
}

//==============================================================================
VolumeMeterEditor::VolumeMeterEditor (VolumeMeter& node)
    : juce::AudioProcessorEditor (node), top (std::make_unique<VolumeMeterComponent> (node, 0)),
      bottom (std::make_unique<VolumeMeterComponent> (node, 1))
{
    // Both bars are added before setSize, because setSize calls resized, which dereferences top
    // and bottom.
    addAndMakeVisible (*top);
    addAndMakeVisible (*bottom);
    setSize (editorWidth, editorHeight);
}

VolumeMeterEditor::~VolumeMeterEditor() = default;

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> VolumeMeterEditor::barAreas (int width, int height)
{
    // Integer division rounds towards zero; editors shorter than the gap get empty bars.
    const auto barHeight = (height - barGap) / 2;
    const auto topHeight = std::max (0, std::min (height, barHeight));
    const auto bottomHeight = std::max (0, std::min (height - topHeight, barHeight));
    return {{0, 0, width, topHeight}, {0, height - bottomHeight, width, bottomHeight}};
}

// The bars fill their own bounds, so this background only shows in the gap between them.
void VolumeMeterEditor::paint (juce::Graphics& g) { g.fillAll (nodeViewBackground (*this)); }

void VolumeMeterEditor::resized()
{
    const auto [topArea, bottomArea] = barAreas (getWidth(), getHeight());
    top->setBounds (topArea);
    bottom->setBounds (bottomArea);
}
} // namespace kwfx

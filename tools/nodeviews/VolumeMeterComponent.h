#pragma once

#include "dsp/VolumeMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kwfx
{
/** One plain level bar of a meter node's view: the channel's reading in green, 6 dB
    marks while the node's "show6dB" is on, the node's marker gains, and the level under the pointer. */
class VolumeMeterComponent : public juce::Component, public juce::Timer
{
public:
    VolumeMeterComponent (VolumeMeter& node, int channelToShow);
    ~VolumeMeterComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override { repaint(); }

    /** The pointer's horizontal position as a proportion of the width, -1 while it is not over the bar.
        Read by the node view tests. */
    float getHoverPosition() const noexcept { return hoverPosition; }

    /** Where the hover text goes: ending 4 points left of the pointer in the bar's right half,
        starting 4 points right of it otherwise. */
    struct TextPlacement
    {
        juce::Rectangle<float> area;
        juce::Justification justification;
    };
    /** hoverTextPlacement, hoverText and markText: public for the node view tests. */
    static TextPlacement hoverTextPlacement (float hoverProportion, float width, float height);

    /** "%.2f dB" of the level under the pointer. */
    static juce::String hoverText (float decibels);

    /** "%idB" of a 6 dB mark. */
    static juce::String markText (int decibels);

    /** "Invalid parameter values!", shown in place of the bar while the node's range has no room. */
    static const char* const invalidRangeText;

private:
    void paintSixDecibelMarks (juce::Graphics& g, float width, float height);

    VolumeMeter& meter;
    const int channel;
    float hoverPosition = -1.0f;
    juce::AudioProcessorParameter* showMarks = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeterComponent)
};

/** The meter node's view: channel 0 in a bar on top, channel 1 below, 5 points apart. */
class VolumeMeterEditor : public juce::AudioProcessorEditor
{
public:
    explicit VolumeMeterEditor (VolumeMeter& node);
    ~VolumeMeterEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** getBar and barAreas: public for the node view tests. */
    VolumeMeterComponent& getBar (int channel) noexcept { return channel == 0 ? *top : *bottom; }

    /** The bars' areas in an editor of that size: equal heights of (height - 5) / 2 (rounded towards
        zero), the top one from the top edge, the bottom one down to the bottom edge. */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> barAreas (int width, int height);

private:
    std::unique_ptr<VolumeMeterComponent> top, bottom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeterEditor)
};
} // namespace kwfx

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of what stock components still draw in an editor made of pictures: a thin scrollbar
    thumb, rounded text-field fills and outlines, and the toolkit sliders' own geometry. Also holds
    the meters' bar colour. */
class DulpLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        meterColourId = 0x04001000
    };

    static constexpr juce::uint32 initialMeterColour = 0xffa5deff;

    DulpLookAndFeel();

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
};

/*
 * Draws what stock components still draw in this editor: a thin, faintly transparent scrollbar
 * thumb, rounded text-field fills and outlines that vanish when their colour is transparent, and
 * slider geometry. A DulpSlider supplies its own thumb size and slider bounds through its virtual
 * methods; any other slider keeps the stock layout with a thumb radius of at most 12. The
 * constructor gives the meters' bar colour its starting value.
 */
#include "ui/DulpLookAndFeel.h"

#include "ui/DulpSlider.h"

namespace
{
constexpr float scrollThumbThickness = 4.0f;
constexpr juce::uint8 scrollThumbAlphaActive = 0xd9;
constexpr juce::uint8 scrollThumbAlphaRest = 0x99;
constexpr float textFieldCornerRadius = 4.0f;
constexpr int stockThumbRadiusLimit = 12;

juce::Rectangle<float> textFieldOutline (int width, int height)
{
    // The half-pixel inset puts a one-pixel stroke on whole pixels: a 40 by 20 field gives {0.5,
    // 0.5, 39, 19}, and zero or negative sizes give an empty rectangle.
    return {0.5f, 0.5f, (float)std::max (0, width - 1), (float)std::max (0, height - 1)};
}
} // namespace

DulpLookAndFeel::DulpLookAndFeel() { setColour (meterColourId, juce::Colour (initialMeterColour)); }

void DulpLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                     bool isMouseDown)
{
    // The 4-pixel thumb is centred across the track: on a vertical bar 10 pixels wide at x 0 it
    // starts at x 3 and runs along the thumb's start and size.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float)x + ((float)width - scrollThumbThickness) / 2.0f,
                                                     (float)thumbStartPosition, scrollThumbThickness, (float)thumbSize)
                           : juce::Rectangle<float> ((float)thumbStartPosition,
                                                     (float)y + ((float)height - scrollThumbThickness) / 2.0f,
                                                     (float)thumbSize, scrollThumbThickness);
    // The thumb colour's own alpha is replaced, 0xd9 under the mouse or while pressed and 0x99
    // otherwise.
    const auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId)
                            .withAlpha ((isMouseOver || isMouseDown) ? scrollThumbAlphaActive : scrollThumbAlphaRest);
    g.setColour (colour);
    // A corner radius of half the thickness makes the thumb's ends fully round.
    g.fillRoundedRectangle (thumb, 2.0f);
}

void DulpLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    const auto colour = textEditor.findColour (juce::TextEditor::backgroundColourId);

    // A transparent background draws nothing; the fill uses the same rectangle and radius as the
    // outline, so the two line up.
    if (colour.getAlpha() == 0)
        return;

    g.setColour (colour);
    g.fillRoundedRectangle (textFieldOutline (width, height), textFieldCornerRadius);
}

void DulpLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    const auto colour = textEditor.findColour (juce::TextEditor::outlineColourId);

    if (colour.getAlpha() == 0)
        return;

    g.setColour (colour);
    g.drawRoundedRectangle (textFieldOutline (width, height), textFieldCornerRadius, 1.0f);
}

int DulpLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // A DulpSlider's own thumb size (12 unless a subclass says otherwise) is used as the radius.
    if (auto* dulp = dynamic_cast<DulpSlider*> (&slider))
        return dulp->getThumbSize();

    const auto style = slider.getSliderStyle();
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar ||
                            style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    // Horizontal styles measure across their height, every other style across its width: a
    // vertical slider 16 pixels wide gives 8, one 30 pixels wide is capped at 12.
    return std::min (stockThumbRadiusLimit, (horizontal ? slider.getHeight() : slider.getWidth()) / 2);
}

juce::Slider::SliderLayout DulpLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The stock layout is kept for the text box; only a DulpSlider's slider bounds are replaced.
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);

    if (auto* dulp = dynamic_cast<DulpSlider*> (&slider))
        layout.sliderBounds = dulp->getSliderBounds();

    return layout;
}

#include "ui/PopUpModal.h"

PopUpModal::PopUpModal()
{
    contentPanel.setVisible (true);
    addChildComponent (contentPanel);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

PopUpModal::~PopUpModal() = default;

void PopUpModal::mouseDown (const juce::MouseEvent&)
{
    // The panel and its children take the clicks that land on them, so only misses get here.
    if (onClickOutside)
        onClickOutside();
}

bool PopUpModal::keyPressed (const juce::KeyPress& key)
{
    // Keys the focused control inside leaves unused come here too.
    if (key != juce::KeyPress::escapeKey || !onClickOutside)
        return false;

    onClickOutside();
    return true;
}

void PopUpModal::visibilityChanged()
{
    // Else Escape would reach the control under the layer that last held the focus.
    if (isShowing() && !hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void PopUpModal::paint (juce::Graphics& g)
{
    // Half a pixel in, so the 1-pixel outline covers whole pixels along the panel's edge.
    const auto panel = contentPanel.getBounds().toFloat();
    const juce::Rectangle<float> body (panel.getX() + 0.5f, panel.getY() + 0.5f,
                                       juce::jmax (0.0f, panel.getWidth() - 1.0f),
                                       juce::jmax (0.0f, panel.getHeight() - 1.0f));
    juce::Path path;
    path.addRoundedRectangle (body, cornerSize);

    shadow.drawForPath (g, path);
    g.setColour (juce::Colour (bodyColour));
    g.fillPath (path);
    g.setColour (juce::Colour (outlineColour));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

/*
 * Implements the value bubble: an image with an EditableParamValue text field laid over it. The
 * field's position comes from fixed margins plus an optional offset looked up by image name. show
 * fades the bubble in and cancels any pending hide. The one-shot timer fades it out, unless
 * keyboard focus is inside it. Focus changes within the bubble stop the timer or start it again.
 */
#include "ui/ValueEditor.h"

#include "ui/SpriteComponents.h"

namespace
{
// The text field's place on the bubble before the image's own offset.
constexpr int textLeft = 4, textTop = 3, textHeight = 18, textHorizontalMargins = 10;
} // namespace

juce::HashMap<juce::String, juce::Point<int>> ValueEditor::s_textPositionAdjustmentByResourceName;

ValueEditor::ValueEditor()
{
    setImageResourceName ("value-editor");
    editableParamValue.setVisible (true);
    addAndMakeVisible (editableParamValue);
    // The bubble starts hidden, already sized and laid out for the default image, until show is
    // called.
    setVisible (false);
}

void ValueEditor::setTextPositionAdjustmentForResourceName (const juce::String& name, int dx, int dy)
{
    // A later call for the same name replaces the earlier offset. It applies from the next
    // setImageResourceName with that name; bubbles already laid out do not move.
    s_textPositionAdjustmentByResourceName.set (name, {dx, dy});
}

void ValueEditor::setImageResourceName (const juce::String& name)
{
    imageResourceName = name;
    const auto size = GraphicsResource::getInstance()->getImageBounds (name);
    setBounds (getX(), getY(), size.x, size.y);
    const auto offset = s_textPositionAdjustmentByResourceName.contains (name)
                            ? s_textPositionAdjustmentByResourceName[name]
                            : juce::Point<int>();
    // A name with no entry gets a (0, 0) offset. Example: a 60-wide bubble with offset (2, -1)
    // puts the text at (6, 2), sized 50 x 18.
    editableParamValue.setBounds (offset.x + textLeft, offset.y + textTop, getWidth() - textHorizontalMargins,
                                  textHeight);
    repaint();
}

void ValueEditor::show()
{
    // The pending hide is cancelled even when the bubble is already up, so a new press keeps it
    // showing.
    stopTimer();

    if (isVisible())
        return;

    setAlpha (0.0f);
    setVisible (true);
    // The target bounds are the current ones, so only the alpha animates.
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
}

void ValueEditor::timerCallback()
{
    stopTimer();

    // While typing is going on the bubble stays; losing focus starts the timer again through
    // focusOfChildComponentChanged.
    if (!isVisible() || hasKeyboardFocus (true))
        return;

    if (isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

void ValueEditor::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    if (hasKeyboardFocus (true))
        stopTimer();
    else
        startTimer (hideDelayMs);
}

void ValueEditor::paint (juce::Graphics& g)
{
    SpriteComponentBase::drawScaled (g, GraphicsResource::getInstance()->getImage (g, imageResourceName),
                                     getLocalBounds().toFloat());
}

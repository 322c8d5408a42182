/*
 * Buttons that paint one sprite-sheet frame picked by their state, and a radio button that is on
 * while a parameter holds its value. getStateIndex packs toggle, disabled, down and over into an
 * index, sprites maps that index to a frame, and paintButton fetches the sheet at the context's
 * density on each paint. The radio button listens to its parameter, writes it through the undo
 * manager when one is reachable, and hands changes from other threads to parameterUpdate, whose
 * request only raises a flag.
 */
#include "ui/SpriteButton.h"

#include "bridge/Approx.h"
#include "framework/ChangeParameterAction.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/SpriteComponents.h"

SpriteButton::SpriteButton() : juce::Button ({}) { setSprites (0); }

void SpriteButton::setImageResourceName (const juce::String& name)
{
    imageResourceName = name;
    // The button takes one frame's size at 1x and keeps its position; drawScaled fits the frame to
    // these bounds at either density.
    const auto frame = GraphicsResource::getInstance()->getSpriteBounds (name);
    setBounds (getX(), getY(), frame.x, frame.y);
    repaint();
}

void SpriteButton::setSprites (int baseRow) { setSprites (baseRow, baseRow + 1, baseRow + 2); }

void SpriteButton::setSprites (int normalRow, int overRow, int pressedRow)
{
    // Pressed-and-over (3, 7, 11) is in both of the last groups and ends on the pressed row.
    for (int index : {0, 4, 8, 12})
        sprites[(size_t)index] = {0, normalRow};
    for (int index : {1, 3, 5, 7, 9, 11, 13})
        sprites[(size_t)index] = {0, overRow};
    for (int index : {2, 3, 6, 7, 10, 11, 14})
        sprites[(size_t)index] = {0, pressedRow};

    repaint();
}

int SpriteButton::getStateIndex (bool highlighted, bool down) const
{
    // Toggle adds 8, disabled 4, down 2 and over 1: a toggled, enabled button under the mouse but
    // not pressed gives 9, which setSprites maps to the over row.
    return (getToggleState() ? 8 : 0) + (isEnabled() ? 0 : 4) + (down ? 2 : 0) + (highlighted ? 1 : 0);
}

void SpriteButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto index =
        juce::jlimit (0, numStates - 1, getStateIndex (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    const auto position = sprites[(size_t)index];
    auto* sheet = GraphicsResource::getInstance()->getSpriteSheet (GraphicsResource::getVariant (g), imageResourceName);

    // With no sheet for this key and density, nothing is drawn.
    if (sheet == nullptr)
        return;

    const auto area = insets.subtractedFrom (getLocalBounds()).toFloat();
    SpriteComponentBase::drawScaled (g, sheet->getFrame (position.x, position.y), area);
}

bool SpriteButton::hitTest (int x, int y)
{
    // A non-empty hitBox replaces the whole bounds for clicks.
    if (hitBox.getWidth() > 0 && hitBox.getHeight() > 0)
        return hitBox.contains (x, y);

    return juce::Button::hitTest (x, y);
}

//==============================================================================
SpriteParamRadioButton::~SpriteParamRadioButton()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void SpriteParamRadioButton::setParameter (juce::RangedAudioParameter* parameterToUse, float valueToUse,
                                           TargetedUndoManagerReference* undoManagerToUse)
{
    undoManager = undoManagerToUse;
    value = valueToUse;

    // The old parameter's listener goes first, so a button moved to another parameter hears only
    // the new one.
    if (parameter != nullptr)
        parameter->removeListener (this);

    parameter = parameterToUse;

    if (parameter != nullptr)
        parameter->addListener (this);

    setToggleState (shouldBeOn(), juce::dontSendNotification);
    repaint();
}

bool SpriteParamRadioButton::shouldBeOn() const
{
    // Compared in plain units, approximately, because a round trip through the normalised range
    // may not give the exact value back.
    return parameter != nullptr && kwfx::approximatelyEqual (parameter->convertFrom0to1 (parameter->getValue()), value);
}

void SpriteParamRadioButton::updateToggleState() { setToggleState (shouldBeOn(), juce::dontSendNotification); }

void SpriteParamRadioButton::clicked()
{
    // A radio button that is already on stays on, and clicking it again writes nothing.
    if (parameter == nullptr || getToggleState())
        return;

    parameter->beginChangeGesture();

    if (undoManager != nullptr && undoManager->getUndoManager() != nullptr)
    {
        auto* manager = undoManager->getUndoManager();
        manager->beginNewTransaction ("Button change " + parameter->getName (1024));
        // The action records both the current normalised value and the new one, so undo can put
        // the first back.
        manager->perform (new ChangeParameterAction (manager->target, parameter->getParameterIndex(),
                                                     parameter->getValue(), parameter->convertTo0to1 (value)));
    }
    else
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    parameter->endChangeGesture();
}

// This may run on the audio thread. request only stores a flag, and the update runs later on the
// message thread.
void SpriteParamRadioButton::parameterValueChanged (int, float) { parameterUpdate.request(); }

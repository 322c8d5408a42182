#include "ui/Tooltip.h"

namespace
{
struct DesktopAlphaAnimator : Tooltip::AlphaAnimator
{
    void animateAlpha (juce::Component& component, float targetAlpha, int milliseconds) override
    {
        // Only the alpha moves: the destination is where the component already is.
        juce::Desktop::getInstance().getAnimator().animateComponent (&component, component.getBounds(), targetAlpha,
                                                                     milliseconds, false, 1.0, 1.0);
    }

    void cancel (juce::Component& component) override
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&component, false);
    }
};
} // namespace

Tooltip::AlphaAnimator& Tooltip::AlphaAnimator::desktop()
{
    static DesktopAlphaAnimator instance;
    return instance;
}

//==============================================================================
void Tooltip::MouseListener::mouseEnter (const juce::MouseEvent& e)
{
    // isEnabled() is false when the component or any parent up to the top is disabled.
    if (!owner.isEnabled())
        return;

    if (owner.showOverDisabled || (e.eventComponent != nullptr && e.eventComponent->isEnabled()))
        owner.fade (true);
}

void Tooltip::MouseListener::mouseExit (const juce::MouseEvent&) { owner.fade (false); }

// Away for the whole press and drag, until the pointer enters again: the bubble the press shows
// must never lie under the tooltip, whose place the layout fixes near the control.
void Tooltip::MouseListener::mouseDown (const juce::MouseEvent&) { owner.hide(); }

//==============================================================================
Tooltip::Tooltip() = default;

Tooltip::~Tooltip()
{
    animator->cancel (*this);

    for (auto& component : associatedComponents)
        if (auto* c = component.getComponent())
            c->removeMouseListener (&mouseListener);

    associatedComponents.clear();
}

void Tooltip::associate (juce::Component* component)
{
    if (component == nullptr)
        return;

    associatedComponents.add (component);
    component->addMouseListener (&mouseListener, true);
}

void Tooltip::fade (bool in)
{
    animator->cancel (*this);

    if (in)
    {
        if (!isVisible())
        {
            setVisible (true);
            setAlpha (0.0f);
        }

        // From where the alpha is now: a fade-in that interrupts a fade-out covers only what is left.
        animator->animateAlpha (*this, 1.0f, juce::roundToInt ((1.0f - getAlpha()) * (float)fullFadeMs));
    }
    else if (isVisible())
    {
        // Stays visible at alpha 0 afterwards; it takes no clicks, so it is never in the way.
        animator->animateAlpha (*this, 0.0f, juce::roundToInt (getAlpha() * (float)fullFadeMs));
    }
}

void Tooltip::hide()
{
    animator->cancel (*this);

    if (isVisible())
        setAlpha (0.0f);
}

void Tooltip::enablementChanged()
{
    if (!isEnabled())
    {
        if (isVisible() && getAlpha() > 0.0f)
            fade (false);

        return;
    }

    for (auto& component : associatedComponents)
    {
        auto* c = component.getComponent();

        if (c != nullptr && c->isMouseOver (false) && c->isEnabled())
        {
            fade (true);
            return;
        }
    }
}

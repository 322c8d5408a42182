#pragma once

#include "ui/SpriteComponents.h"

/** A pre-drawn tooltip picture placed near the controls it explains: it fades in while the mouse is
    over one of them and out when the mouse leaves; disabling it (the editor's tooltip switch)
    fades it out and keeps it away. */
class Tooltip : public ImageComponent
{
public:
    /** Runs the alpha fades. The desktop's component animator does it in the plug-in; a test hands
        in one it steps itself. */
    struct AlphaAnimator
    {
        virtual ~AlphaAnimator() = default;
        virtual void animateAlpha (juce::Component& component, float targetAlpha, int milliseconds) = 0;
        /** Stops a running fade where it is, without moving to its end. */
        virtual void cancel (juce::Component& component) = 0;

        static AlphaAnimator& desktop();
    };

    /** Hears the mouse entering and leaving the associated components and their children, and a
        press on them: a pressed control shows its value bubble, which its tooltip may lie over. */
    class MouseListener : public juce::MouseListener
    {
    public:
        explicit MouseListener (Tooltip& ownerToUse) : owner (ownerToUse) {}

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        Tooltip& owner;
    };

    /** A fade over the whole distance from 0 to 1 or back; shorter fades take their share of it. */
    static constexpr int fullFadeMs = 200;

    Tooltip();
    ~Tooltip() override;

    /** Shows this tooltip for the component and everything inside it; null is ignored. */
    void associate (juce::Component* component);
    void fade (bool in);
    /** Gone at once, no fade: visible at alpha 0, as after a fade-out. */
    void hide();
    void enablementChanged() override;

    // Public for the tooltip tests and the editor walk: the listener, what it shows over, its
    // animator.
    MouseListener mouseListener{*this};
    juce::Array<juce::Component::SafePointer<juce::Component>> associatedComponents;
    /** Also fade in over a disabled associated component (as long as the tooltip is enabled). */
    bool showOverDisabled = false;
    AlphaAnimator* animator = &AlphaAnimator::desktop();
};

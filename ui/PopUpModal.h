#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A transparent layer over the whole editor holding one content panel: it draws the panel's body
    (black, rounded, outlined, with a soft shadow) and swallows every click that misses the panel, so
    the controls underneath cannot be used while it is open. It takes the keyboard focus as it shows,
    and Escape does what a click outside does. */
class PopUpModal : public juce::Component
{
public:
    PopUpModal();
    ~PopUpModal() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    static constexpr float cornerSize = 4.0f;
    static constexpr juce::uint32 bodyColour = 0xff000000;
    static constexpr juce::uint32 outlineColour = 0xff393a40;

    /** Holds the pop-up's controls; its bounds are the panel that is drawn. */
    juce::Component contentPanel;
    /** Runs for a click on the layer outside the panel, and for Escape. */
    std::function<void()> onClickOutside;
    juce::DropShadow shadow{juce::Colour (0x59000000), 8, {7, 5}};
};

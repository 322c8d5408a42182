#pragma once

#include "framework/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The header label with the current preset's name, marked " *" while the parameters differ from
    the preset; a click runs onClick (the editor opens and closes the preset browser with it). */
class PresetName : public juce::Component, public PresetChangeListener
{
public:
    explicit PresetName (PresetManager& presetManagerToUse);
    ~PresetName() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The name as drawn: cut with an ellipsis where it is too wide, then the mark when modified.
        Public for the browser tests, which check the cut name. */
    juce::GlyphArrangement arrangeName() const;
    void resized() override {}

    void onPresetChanged (PresetInfo) override { repaint(); }
    void onPresetModifiedStateChanged (bool) override { repaint(); }
    void onPresetListChanged() override { repaint(); }

    static constexpr float fontHeight = 16.0f;
    static constexpr int textX = 12;
    static constexpr int rightSpace = 32 - textX; // the name may use the width less 32 pixels
    static constexpr juce::uint32 textColour = 0xffa3a6b5;
    static constexpr const char* modifiedMark = " *";

    std::function<void (const juce::MouseEvent&)> onClick;
    PresetManager& presetManager;
};

#pragma once

#include "framework/PresetManager.h"
#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"

#include <functional>
#include <memory>

class DulpAudioProcessor;
class TargetedUndoManagerReference;

/** One preset's row in the browser: its name, hover and current-preset highlight, and a trash button
    on user presets that shows while the pointer is over the row. */
class PresetBrowserItem : public juce::Component, public PresetChangeListener
{
public:
    static constexpr int width = 265;
    static constexpr int height = 30;

    PresetBrowserItem (PresetManager& presetManagerToUse, const PresetInfo& preset);
    ~PresetBrowserItem() override;

    void onPresetChanged (PresetInfo current) override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 textColour = 0xffa3a6b5;
    static constexpr juce::uint32 highlightColour = 0xa3a6b5;
    static constexpr float hoverOnSelectedAlpha = 0.35f;
    static constexpr float hoverAlpha = 0.2f;
    static constexpr float selectedAlpha = 0.2f;

    std::function<void()> onSelect;
    std::function<void()> onDelete;
    PresetManager& presetManager;
    const PresetInfo presetInfo;
    // Read by the browser tests: which row is selected, and its trash button to click.
    bool selected = false;
    std::unique_ptr<SpriteButton> trashButton;
};

/** A collapsible group of rows under the group's name; expanded while its collapse button is on. */
class PresetBrowserGroupItem : public juce::Component
{
public:
    static constexpr int width = 265;
    static constexpr int collapsedHeight = 50;

    explicit PresetBrowserGroupItem (const juce::String& groupNameToUse);

    void paint (juce::Graphics& g) override;
    /** Shows or hides the rows by the collapse button's state and sizes the group to fit. */
    void applyExpandedState();

    const juce::String groupName;
    SpriteButton collapseButton;
    juce::OwnedArray<PresetBrowserItem> items;
};

/** The pop-up list of every preset in collapsible groups; a row click loads its preset as one undo
    step, a trash click asks the owner to delete. Rebuilt on every change of the preset list, keeping
    each group's expanded state. */
class PresetBrowser : public PopUpModal, public PresetChangeListener, public juce::ComponentListener
{
public:
    PresetBrowser (DulpAudioProcessor& processor, TargetedUndoManagerReference* undoManagerToUse);
    ~PresetBrowser() override;

    void populateList();
    void onPresetListChanged() override { populateList(); }
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** The row of the preset with this id, or null. */
    PresetBrowserItem* findItem (int presetId) const;

    inline static const juce::Rectangle<int> defaultPanelBounds{419, 67, 289, 273};
    static constexpr int groupX = 12;
    static constexpr int scrollBarThickness = 12;
    static constexpr juce::uint32 scrollBarThumbColour = 0xffa3a6b5;

    std::function<void (int presetId)> onDeletePreset;
    PresetManager& presetManager;
    TargetedUndoManagerReference* undoManager;
    juce::Viewport viewport;
    juce::Component listContent;
    // Read by the browser tests and the browser benchmark.
    juce::OwnedArray<PresetBrowserGroupItem> groups;

private:
    void select (const PresetInfo& preset);
    void requestDelete (const PresetInfo& preset);
    void stackGroups();

    bool stacking = false;
};

/*
 * Builds and lays out the preset browser pop-up. The browser rebuilds its groups and rows from the
 * preset manager's list and stacks the groups top to bottom inside a scrolled list, restacking
 * whenever a group's height changes. Each row follows the manager's current preset to keep its
 * highlight and forwards clicks to the browser. The browser then loads that preset as an undo
 * step, or hands deletion to its owner, and hides itself. Groups collapse and expand through their
 * header button, which resizes them and so triggers the restack.
 */
#include "editor/PresetBrowser.h"

#include "editor/EditorServices.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/GraphicsResource.h"

#include <map>

namespace
{
constexpr float nameFontHeight = 14.0f;
constexpr int nameX = 7;
constexpr int nameSideSpace = 14; // the text may use the width less this
constexpr float cornerRadius = 4.0f;

// The collapse button's sheet: collapsed normal, over, pressed, then the same looks expanded.
constexpr int collapsedRow = 0;
constexpr int expandedRow = 3;
constexpr int collapseButtonRight = 5;
constexpr int collapseButtonY = 20;
constexpr int headerBandTop = 12; // the clickable band runs from 12 to the group's height less 24
constexpr int headerBandSpace = 24;

constexpr int groupNameBaseline = 31;
constexpr int groupLineY = 39;
constexpr int groupLineInset = 6;
constexpr juce::uint32 groupLineColour = 0xffa3a6b5;

constexpr int viewportInsetY = 5;

// Every browser text has the same 14-point height; only the style differs, regular for rows and
// bold for group names.
juce::Font browserFont (GraphicsResource::FontStyle style)
{
    return GraphicsResource::getInstance()->getFont (style).withPointHeight (nameFontHeight);
}

// Draws one line from x 7, cut with an ellipsis to the width less 14, and a width under 14 leaves
// zero room; for a 265-wide row the text may take 251 pixels.
void drawCurtailedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, int baseline, int width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, (float)nameX, (float)baseline,
                                   (float)juce::jmax (0, width - nameSideSpace), true);
    glyphs.draw (g);
}
} // namespace

//==============================================================================
PresetBrowserItem::PresetBrowserItem (PresetManager& presetManagerToUse, const PresetInfo& preset)
    : presetManager (presetManagerToUse), presetInfo (preset)
{
    setSize (width, height);

    if (presetInfo.isUserPreset)
    {
        // Only user presets get a trash button; it starts hidden (addChildComponent) and shows
        // while the pointer is over the row.
        trashButton = std::make_unique<SpriteButton>();
        trashButton->setImageResourceName ("trash-button");
        trashButton->setTopLeftPosition (getWidth() - trashButton->getWidth(), 1);
        // The row also receives the button's mouse events, so hovering or pressing the button runs
        // the row's handlers; mouseDown checks the event's component so that a press on the trash
        // does not also select the preset.
        trashButton->addMouseListener (this, false);
        trashButton->onClick = [this]
        {
            if (onDelete)
                onDelete();
        };
        addChildComponent (*trashButton);
    }

    // The highlight starts from the manager's current preset and then follows onPresetChanged,
    // since the row registers as a listener right after.
    selected = presetManager.getCurrentPreset().id == presetInfo.id;
    presetManager.addListener (this);
}

PresetBrowserItem::~PresetBrowserItem() { presetManager.removeListener (this); }

void PresetBrowserItem::onPresetChanged (PresetInfo current)
{
    const bool nowSelected = current.id == presetInfo.id;
    // Repaints only when this row gains or loses the selection; other rows are left alone.
    if (nowSelected != selected)
    {
        selected = nowSelected;
        repaint();
    }
}

void PresetBrowserItem::mouseEnter (const juce::MouseEvent&)
{
    if (trashButton != nullptr)
        trashButton->setVisible (true);
    repaint();
}

void PresetBrowserItem::mouseExit (const juce::MouseEvent&)
{
    if (trashButton != nullptr)
        trashButton->setVisible (false);
    repaint();
}

void PresetBrowserItem::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && onSelect)
        onSelect();
    repaint();
}

void PresetBrowserItem::mouseUp (const juce::MouseEvent&) { repaint(); }

void PresetBrowserItem::paint (juce::Graphics& g)
{
    // True also while the pointer is over the trash button, a child, so the row keeps its hover
    // look there.
    const bool over = isMouseOverOrDragging (true);
    if (over || selected)
    {
        // Hover on the current preset is strongest: 0.35 gives alpha byte 89, while hover alone or
        // selection alone use 0.2, byte 51. The highlight colour's own alpha byte is zero and is
        // replaced here.
        const float alpha = over ? (selected ? hoverOnSelectedAlpha : hoverAlpha) : selectedAlpha;
        g.setColour (juce::Colour (highlightColour).withAlpha ((juce::uint8)juce::roundToInt (alpha * 255.0f)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    }

    g.setColour (juce::Colour (textColour));
    // The baseline sits 10 pixels above the bottom: y 20 in a 30-high row.
    drawCurtailedText (g, browserFont (GraphicsResource::Regular), presetInfo.name, getHeight() - 10, getWidth());
}

//==============================================================================
PresetBrowserGroupItem::PresetBrowserGroupItem (const juce::String& groupNameToUse) : groupName (groupNameToUse)
{
    setSize (width, collapsedHeight);

    collapseButton.setImageResourceName ("preset-collapse");
    // Maps each button state to a row of the sheet's column 0. Bit 8 picks the expanded group of
    // rows, bit 2 adds 2 (pressed) and bit 1 adds 1 (hovered); state 9, expanded and hovered, uses
    // row 4.
    for (int state = 0; state < SpriteButton::numStates; ++state)
    {
        const bool expanded = (state & 8) != 0;
        const int look = (state & 2) != 0 ? 2 : ((state & 1) != 0 ? 1 : 0); // pressed wins over hovered
        collapseButton.sprites[(size_t)state] = {0, (expanded ? expandedRow : collapsedRow) + look};
    }
    collapseButton.setClickingTogglesState (true);
    // Groups start expanded, matching the visible rows they are given; populateList then sets the
    // state it keeps per name.
    collapseButton.setToggleState (true, juce::dontSendNotification);
    collapseButton.onClick = [this] { applyExpandedState(); };

    // The arrow stays where it is drawn while the whole header band takes the clicks.
    const int x = getWidth() - collapseButton.getWidth() - collapseButtonRight;
    const int y = collapseButtonY;
    const int buttonWidth = collapseButton.getWidth(), buttonHeight = collapseButton.getHeight();
    collapseButton.setTopLeftPosition (x, y);
    // Worked for the collapsed height 50: the band runs from 12 to 38 (26 high), the top inset is
    // 20 − 12 = 8, the right inset 5 and the bottom inset 18 minus the button's height, each
    // clamped at zero.
    collapseButton.insets =
        juce::BorderSize<int> (juce::jmax (0, y - headerBandTop), juce::jmax (0, x),
                               juce::jmax (0, (getHeight() - headerBandSpace) - y - buttonHeight + headerBandTop),
                               juce::jmax (0, getWidth() - x - buttonWidth));
    // The band is fixed here from the collapsed height; when the group later grows, the button's
    // bounds stay as they are.
    collapseButton.setBounds (0, headerBandTop, getWidth(), juce::jmax (0, getHeight() - headerBandSpace));
    addAndMakeVisible (collapseButton);
}

void PresetBrowserGroupItem::applyExpandedState()
{
    const bool on = collapseButton.getToggleState();
    for (auto* item : items)
        item->setVisible (on);

    // Rows sit below the header from y 50 in 30-pixel steps, so three expanded rows give a height
    // of 140; collapsed, or with no rows, the group is 50. The setBounds call notifies the
    // browser, which restacks.
    const int height = on && !items.isEmpty() ? items.getLast()->getBottom() : collapsedHeight;
    setBounds (getX(), getY(), getWidth(), height);
}

void PresetBrowserGroupItem::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    drawCurtailedText (g, browserFont (GraphicsResource::Bold), groupName, groupNameBaseline, getWidth());

    // The line needs at least one pixel between its two 6-pixel insets.
    if (getWidth() >= 2 * groupLineInset + 1)
    {
        g.setColour (juce::Colour (groupLineColour));
        g.fillRect (groupLineInset, groupLineY, getWidth() - 2 * groupLineInset, 1);
    }
}

//==============================================================================
PresetBrowser::PresetBrowser (DulpAudioProcessor& processor, TargetedUndoManagerReference* undoManagerToUse)
    : presetManager (*processor.getPresetManager()), undoManager (undoManagerToUse)
{
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (scrollBarThumbColour));
    contentPanel.addAndMakeVisible (viewport);
    // The listener is added before the panel gets its bounds, so this first sizing can already lay
    // out the viewport and the list.
    contentPanel.addComponentListener (this);
    contentPanel.setBounds (defaultPanelBounds);

    populateList();
    presetManager.addListener (this);
}

PresetBrowser::~PresetBrowser()
{
    presetManager.removeListener (this);
    contentPanel.removeComponentListener (this);
    groups.clear();
}

void PresetBrowser::populateList()
{
    // Expanded states are saved by group name before the old groups, and with them their rows, are
    // deleted.
    std::map<juce::String, bool> expanded;
    for (auto* group : groups)
        expanded[group->groupName] = group->collapseButton.getToggleState();

    groups.clear();
    groups.minimiseStorageOverheads();

    for (const auto& preset : presetManager.getPresets())
    {
        PresetBrowserGroupItem* group = nullptr;
        // Groups follow the order in which their names first appear in the preset list.
        for (auto* existing : groups)
            if (existing->groupName == preset.group)
                group = existing;

        if (group == nullptr)
        {
            group = new PresetBrowserGroupItem (preset.group);
            listContent.addAndMakeVisible (group);
            group->addComponentListener (this);
            groups.add (group);
        }

        auto* item = new PresetBrowserItem (presetManager, preset);
        item->onSelect = [this, preset] { select (preset); };
        item->onDelete = [this, preset] { requestDelete (preset); };
        group->items.add (item);
        // Each row goes at the group's current height, which then grows by one row: the first row
        // sits at y 50, the next at 80.
        item->setTopLeftPosition (0, group->getHeight());
        group->addAndMakeVisible (item);
        group->setSize (group->getWidth(), group->getHeight() + item->getHeight());
    }

    for (auto* group : groups)
    {
        const auto found = expanded.find (group->groupName);
        // A name seen in the last list gets its old state back, and a new group starts collapsed.
        // The synchronous notification runs the click handler, so a group that changes state hides
        // its rows and shrinks at once.
        group->collapseButton.setToggleState (found != expanded.end() && found->second, juce::sendNotificationSync);
    }

    stackGroups();
}

PresetBrowserItem* PresetBrowser::findItem (int presetId) const
{
    for (auto* group : groups)
        for (auto* item : group->items)
            if (item->presetInfo.id == presetId)
                return item;
    return nullptr;
}

void PresetBrowser::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (!wasResized)
        return;

    if (&component == &contentPanel)
    {
        // For the default 289×273 panel the viewport is 289×263 at y 5 and the list 277 wide, room
        // for a 265-wide group at x 12; the list's height is left to stackGroups.
        viewport.setBounds (0, viewportInsetY, juce::jmax (0, contentPanel.getWidth()),
                            juce::jmax (0, contentPanel.getHeight() - 2 * viewportInsetY));
        listContent.setBounds (listContent.getX(), listContent.getY(),
                               juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness()),
                               listContent.getHeight());
    }
    else if (!stacking && groups.contains (dynamic_cast<PresetBrowserGroupItem*> (&component)))
    {
        // A group changed height by collapsing or expanding, so restack; the flag skips calls
        // raised while a stack is under way.
        stackGroups();
    }
}

void PresetBrowser::stackGroups()
{
    // Stacks the groups without gaps and makes the list exactly as tall as they are: an expanded
    // three-row group (140) above a collapsed one (50) puts the second at y 140 and makes the list
    // 190 high.
    const juce::ScopedValueSetter<bool> busy (stacking, true);
    int y = 0;
    for (auto* group : groups)
    {
        group->setTopLeftPosition (groupX, y);
        y += group->getHeight();
    }
    listContent.setBounds (listContent.getX(), listContent.getY(), listContent.getWidth(), y);
}

void PresetBrowser::select (const PresetInfo& preset)
{
    // With no undo manager the click does nothing and the browser stays open.
    auto* manager = undoManager != nullptr ? undoManager->getUndoManager() : nullptr;
    if (manager == nullptr)
        return;

    // On a failure the list stays open: the next rescan drops the broken entry, and the user can
    // pick another.
    if (!loadPresetAsUndoStep (*manager, "Select preset " + preset.name, preset.id))
        return;

    // Only a successful load closes the browser.
    setVisible (false);
}

void PresetBrowser::requestDelete (const PresetInfo& preset)
{
    // Deletion itself is the owner's: the browser only passes on the id, and it closes even when
    // no callback is set.
    if (onDeletePreset)
        onDeletePreset (preset.id);
    setVisible (false);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

class PopUpModal;

/** How a product editor's layout is applied: one row per component, in stacking order, run through
    one loop, so the rows read as the layout's table and serve as test data. */
namespace EditorLayout
{
/** One component: its name, its picture (null: none, the row's size instead), its top-left corner
    and its parent. A component with a picture takes one frame's 1x size. */
struct Row
{
    const char* name;
    juce::Component& component;
    const char* image;
    int x, y, width, height;
    juce::Component& parent;
};

/** One pop-up: its name and its panel's bounds; the pop-up itself covers the whole editor. */
struct PopUpRow
{
    const char* name;
    PopUpModal& popUp;
    juce::Rectangle<int> panel;
};

/** Gives the component the picture through the setter of its kind (an image, a sprite button, or
    anything drawn from a sprite sheet), which also sizes it to one frame. */
void setImage (juce::Component& component, const juce::String& image);

/** For each row in order: names it, sets its picture or size, places it, shows it and adds it to its
    parent in front of what is there. */
void apply (std::initializer_list<Row> rows);

/** Names each pop-up, gives it the editor's whole area and its panel's bounds, and adds it hidden
    in front of everything. */
void apply (juce::Component& editor, std::initializer_list<PopUpRow> popUps);
} // namespace EditorLayout

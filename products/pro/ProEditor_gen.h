#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TelvarPluginEditor;

/** Korvo Pro's editor layout as data, which the build writes from resources/pro/editor.tsv
    (cmake/KorvoEditorTable.cmake): the rows initUI_gen applies in order (their order is the drawing
    order), the meters' bar rectangles, the value bubbles, the image tooltips and the pop-ups. Each
    component is reached through the member path that is also its name. */
namespace ProEditorLayout
{
/** A member path of the editor: its text, and what it reaches now (one component, or every
    component of an array such as a panel's mode selectors). */
struct Target
{
    const char* path;
    void (*collect) (TelvarPluginEditor&, juce::Array<juce::Component*>&);

    juce::Array<juce::Component*> resolve (TelvarPluginEditor& editor) const;
    /** The one component a single path reaches. */
    juce::Component& component (TelvarPluginEditor& editor) const;
};

enum class Parent
{
    editor,
    creditScreen
};

struct ComponentRow
{
    Target target;
    // type and hasType: the layout tests check each component's class with them.
    const char* type;
    bool (*hasType) (const juce::Component&);
    const char* image; // null: none
    int x, y;
    int width, height; // 0: the size setting the image gave it
    Parent parent;
};

/** A bar rectangle of saturateMeters (meter 0) or maxMeters (meter 1), in editor coordinates. */
struct MeterRectangle
{
    int meter, bar;
    juce::Rectangle<int> bounds;
};

/** A value bubble of a slider, or of an EQ band's slot when band is 0 or more. */
struct BubbleRow
{
    Target owner;
    int band;
    int x, y;
    const char* image;
};

struct TooltipRow
{
    const char* image;
    int x, y;
    std::vector<Target> associated;
};

struct PopUpRow
{
    Target target;
    juce::Rectangle<int> content;
};

const std::vector<ComponentRow>& components();
/** After which component row (its index) the meter rectangles are written. */
const std::vector<std::pair<int, std::vector<MeterRectangle>>>& meterRectangles();
const std::vector<BubbleRow>& bubbles();
const std::vector<TooltipRow>& tooltips();
const std::vector<PopUpRow>& popUps();

/** The component row whose path is the text, or null. */
const ComponentRow* findRow (const juce::String& path);
} // namespace ProEditorLayout

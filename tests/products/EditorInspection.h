#pragma once

// What a product editor's tests read from the outside: the children a layout placed, the listeners
// a parameter holds, a window on the desktop for a test's mouse, a snapshot's red meter pixels.

#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace testing_support
{
/** A window's content put on the desktop for a test's mouse, and taken off again. */
struct ShownOnDesktop
{
    explicit ShownOnDesktop (juce::Component& windowToShow) : window (windowToShow)
    {
        window.setVisible (true);
        window.addToDesktop (0);
        mouse = std::make_unique<PeerMouse> (window);
    }

    ~ShownOnDesktop()
    {
        mouse.reset();
        window.removeFromDesktop();
    }

    juce::Component& window;
    std::unique_ptr<PeerMouse> mouse;
};

inline int alphaByte (const juce::Component& component) { return juce::roundToInt (component.getAlpha() * 255.0f); }

/** How JUCE's VST3 wrapper applies a host change inside process. */
inline void setAsVst3Does (juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.getValue() == normalised)
        return;
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

template <typename T> bool isA (juce::Component& component) { return dynamic_cast<T*> (&component) != nullptr; }

/** The picture a sprite-drawn component names, empty for the others. */
inline juce::String imageOf (juce::Component& component)
{
    if (auto* image = dynamic_cast<ImageComponent*> (&component))
        return image->imageResourceName;
    if (auto* button = dynamic_cast<SpriteButton*> (&component))
        return button->imageResourceName;
    if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
        return sprite->imageResourceName;
    return {};
}

/** An editor whose children are recorded as its layout left them, before the steps after it moved
    any: the editor's own and the credit screen's. */
template <typename E> struct LayoutRecorder : public E
{
    using E::E;

    struct Placed
    {
        juce::Component* component;
        juce::String name;
        juce::Rectangle<int> bounds;
        bool visible;
    };

    void initUI_gen() override
    {
        E::initUI_gen();
        for (auto* parent : {static_cast<juce::Component*> (this), static_cast<juce::Component*> (&this->creditScreen)})
            for (auto* child : parent->getChildren())
                placed[parent].push_back ({child, child->getName(), child->getBounds(), child->isVisible()});
    }

    std::map<juce::Component*, std::vector<Placed>> placed;
};

enum LayoutParent
{
    editorItself,
    creditScreen
};

/** One row of a layout table: a component as the layout places it. */
struct ComponentRow
{
    const char* name;
    bool (*hasClass) (juce::Component&);
    const char* className;
    const char* image; // "" for none
    int x, y, w, h;
    LayoutParent parent;
};

/** Checks that each parent's children, back to front, are the table's rows of that parent in the
    table's order, with their names, classes, pictures and bounds, all visible, and that the credit
    screen holds nothing else. Returns how many of the editor's own children the rows account for:
    what lies in front of them (bubbles, tooltips, pop-ups) is the caller's to check. */
template <typename E, size_t N> size_t expectComponentRows (LayoutRecorder<E>& editor, const ComponentRow (&rows)[N])
{
    using Placed = typename LayoutRecorder<E>::Placed;
    std::map<LayoutParent, std::vector<Placed>> placed{{editorItself, editor.placed[&editor]},
                                                       {creditScreen, editor.placed[&editor.creditScreen]}};
    std::map<LayoutParent, size_t> next{{editorItself, 0}, {creditScreen, 0}};

    for (const auto& row : rows)
    {
        auto& children = placed[row.parent];
        auto& index = next[row.parent];
        if (index >= children.size())
        {
            ADD_FAILURE() << row.name << ": missing";
            return next[editorItself];
        }
        const auto& child = children[index++];
        auto& component = *child.component;

        EXPECT_EQ (child.name, juce::String (row.name)) << "stacking position " << index - 1;
        EXPECT_TRUE (row.hasClass (component)) << row.name << " is a " << row.className;
        EXPECT_EQ (imageOf (component), row.image) << row.name;
        EXPECT_EQ (child.bounds, juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.name;
        EXPECT_TRUE (child.visible) << row.name;
    }

    EXPECT_EQ (next[creditScreen], placed[creditScreen].size()) << "the credit screen holds nothing else";
    return next[editorItself];
}

/** The pixels of a snapshot taken at a scale that are the meters' pure red, inside a component. */
inline int redPixelsInside (const juce::Image& snapshot, const juce::Component& component, float scale)
{
    const auto area = (component.getBounds().toFloat() * scale).getSmallestIntegerContainer();
    int red = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            red += snapshot.getPixelAt (x, y).getARGB() == 0xffff0000 ? 1 : 0;
    return red;
}
} // namespace testing_support

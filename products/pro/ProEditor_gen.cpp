// Korvo Pro's editor layout: the rows of its table, resources/pro/editor.tsv, which the build writes
// (cmake/KorvoEditorTable.cmake), applied in order by initUI_gen. The row order is the drawing order.

#include "products/pro/ProEditor_gen.h"

#include "products/pro/TelvarPluginEditor.h"
#include "ui/PopUpModal.h"
#include "ui/ValueEditor.h"

namespace ProEditorLayout
{
namespace
{
// A plain member always exists, so it is always added.
void collectInto (juce::Component& component, juce::Array<juce::Component*>& out) { out.add (&component); }

// A pointer member adds nothing while it is null, so a path to a component that is not yet created
// resolves to an empty list.
template <typename ComponentType> void collectInto (ComponentType* component, juce::Array<juce::Component*>& out)
{
    if (component != nullptr)
        out.add (component);
}

// The owner is read at call time, so a component created after the table was built is still found.
template <typename ComponentType>
void collectInto (std::unique_ptr<ComponentType>& component, juce::Array<juce::Component*>& out)
{
    collectInto (component.get(), out);
}

// Every element of the array is added in its order, which gives one entry per mode selector for an
// array path.
template <typename ComponentType>
void collectInto (juce::OwnedArray<ComponentType>& components, juce::Array<juce::Component*>& out)
{
    for (auto* component : components)
        out.add (component);
}

// The layout tests use this to check that the row's component really is of the class the row
// names.
template <typename Type> bool isA (const juce::Component& component)
{
    return dynamic_cast<const Type*> (&component) != nullptr;
}

using Components = juce::Array<juce::Component*>;

// The path's text is its name; what it reaches is read at the moment of the call.
// clang-format off
#define TARGET(path) Target{#path, [] (TelvarPluginEditor& e, Components& out) { collectInto (e.path, out); }}
// ROW pastes the class name as text next to a type check for that class, so each table row carries
// both.
#define ROW(path, Type, ...) ComponentRow{TARGET (path), #Type, &isA<Type>, __VA_ARGS__}
// clang-format on
} // namespace

// Runs the row's collector now, so the result reflects the editor's members as they are at this
// moment.
juce::Array<juce::Component*> Target::resolve (TelvarPluginEditor& editor) const
{
    juce::Array<juce::Component*> found;
    collect (editor, found);
    return found;
}

// For paths that name a single component; debug builds assert that the path reaches exactly one.
juce::Component& Target::component (TelvarPluginEditor& editor) const
{
    const auto found = resolve (editor);
    jassert (found.size() == 1);
    return *found.getFirst();
}

// The rows: components(), meterRectangles(), bubbles(), tooltips() and popUps().
#include "ProEditorTable.inc"

// Linear scan of the component rows; the first row whose path text equals the argument wins, and
// null comes back if none matches.
const ComponentRow* findRow (const juce::String& path)
{
    for (const auto& row : components())
        if (path == row.target.path)
            return &row;
    return nullptr;
}

#undef ROW
#undef TARGET
} // namespace ProEditorLayout

//==============================================================================
void TelvarPluginEditor::initUI_gen()
{
    using ProEditorLayout::Parent;

    // Each component row is named, given its picture and bounds, and added to its parent in table
    // order. After each row, any meter rectangles tied to that row's index are written. Then come
    // the value bubbles, the tooltips and the pop-ups.
    const auto& rows = ProEditorLayout::components();
    const auto& rectangles = ProEditorLayout::meterRectangles();

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto& row = rows[index];
        auto& component = row.target.component (*this);
        // The member path doubles as the component's name, which is how findRow and the tests find
        // it again.
        component.setName (row.target.path);

        // The casts are tried in a fixed order: ImageComponent, then SpriteButton, then
        // SpriteComponentBase. A component that is none of these silently gets no picture.
        if (row.image != nullptr)
        {
            if (auto* image = dynamic_cast<ImageComponent*> (&component))
                image->setImageResourceName (row.image);
            else if (auto* button = dynamic_cast<SpriteButton*> (&component))
                button->setImageResourceName (row.image);
            else if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
                sprite->setImageResourceName (row.image);
        }

        // A width or height of 0 or less keeps the size the component already has, for instance
        // the size its picture gave it.
        component.setBounds (row.x, row.y, row.width > 0 ? row.width : component.getWidth(),
                             row.height > 0 ? row.height : component.getHeight());
        // addChildComponent does not change visibility, so the component is made visible first.
        // Each add goes on top of the earlier ones, which makes the row order the stacking order.
        component.setVisible (true);
        (row.parent == Parent::creditScreen ? static_cast<juce::Component&> (creditScreen)
                                            : static_cast<juce::Component&> (*this))
            .addChildComponent (component);

        // Every rectangle group is checked against each row index, so a group whose row index
        // matches no row is never applied.
        for (const auto& [afterRow, bars] : rectangles)
            if (afterRow == static_cast<int> (index))
                for (const auto& bar : bars)
                {
                    // Meter 0 is saturateMeters; any other value goes to maxMeters.
                    if (bar.meter == 0)
                        saturateMeters.meterBounds[static_cast<size_t> (bar.bar)] = bar.bounds;
                    else
                        maxMeters.meterBounds[static_cast<size_t> (bar.bar)] = bar.bounds;
                }
    }

    // The owner is resolved even for EQ bands. When band is 0 or more, the bubble goes to that
    // band's slot in the curve view. Otherwise it goes to the owner only if the owner is a
    // DulpSlider, and any other owner gets no bubble.
    for (const auto& bubble : ProEditorLayout::bubbles())
    {
        auto& owner = bubble.owner.component (*this);
        if (bubble.band >= 0)
            eqCurveView.valueEditorSlots[static_cast<size_t> (bubble.band)]->addValueEditor (bubble.x, bubble.y,
                                                                                             bubble.image);
        else if (auto* slider = dynamic_cast<DulpSlider*> (&owner))
            slider->addValueEditor (bubble.x, bubble.y, bubble.image);
    }

    // Every component that each associated path reaches is tied to the tooltip, so an array path
    // covers all of its elements.
    for (const auto& row : ProEditorLayout::tooltips())
    {
        auto& tooltip = addTooltip (row.image, row.x, row.y);
        for (const auto& target : row.associated)
            for (auto* component : target.resolve (*this))
                tooltip.associate (component);
    }

    // Each pop-up covers the whole editor, with its content panel placed at the row's rectangle.
    // addChildComponent does not make it visible here.
    for (const auto& row : ProEditorLayout::popUps())
    {
        auto* popUp = dynamic_cast<PopUpModal*> (&row.target.component (*this));
        jassert (popUp != nullptr);
        popUp->setName (row.target.path);
        popUp->setBounds (getLocalBounds());
        popUp->contentPanel.setBounds (row.content);
        addChildComponent (popUp);
    }
}

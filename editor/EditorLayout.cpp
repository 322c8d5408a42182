/*
 * Applies a product editor's layout from tables of rows: each component is named, given a picture
 * or a size, placed, and stacked into its parent in row order. Pop-ups are added separately,
 * hidden and covering the editor.
 */
#include "editor/EditorLayout.h"

#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"

namespace EditorLayout
{
void setImage (juce::Component& component, const juce::String& image)
{
    // The first matching kind wins, so a component of more than one kind takes the image
    // component's setter.
    if (auto* picture = dynamic_cast<ImageComponent*> (&component))
        picture->setImageResourceName (image);
    else if (auto* button = dynamic_cast<SpriteButton*> (&component))
        button->setImageResourceName (image);
    else if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
        sprite->setImageResourceName (image);
    else
        jassertfalse; // a kind of component that draws no picture
}

void apply (std::initializer_list<Row> rows)
{
    for (const auto& row : rows)
    {
        row.component.setName (row.name);

        if (row.image != nullptr)
            setImage (row.component, row.image);
        else
            row.component.setSize (row.width, row.height);

        row.component.setTopLeftPosition (row.x, row.y);
        // addAndMakeVisible brings each component to the front, so later rows stack above earlier
        // ones.
        row.component.setVisible (true);
        row.parent.addAndMakeVisible (row.component);
    }
}

void apply (juce::Component& editor, std::initializer_list<PopUpRow> popUps)
{
    for (const auto& row : popUps)
    {
        row.popUp.setName (row.name);
        row.popUp.setBounds (editor.getLocalBounds());
        // The panel rectangle is in the pop-up's own coordinates, which match the editor's because
        // the pop-up covers its bounds.
        row.popUp.contentPanel.setBounds (row.panel);
        editor.addChildComponent (row.popUp);
    }
}
} // namespace EditorLayout

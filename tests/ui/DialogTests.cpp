// Pop-up layers and the dialog box: where clicks go while a pop-up is open, the panel's drawing, the
// dialog's text layout and where its buttons go.

#include "support/TestHelpers.h"
#include "ui/DialogBox.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace dialog_tests
{

using namespace testing_support;

namespace
{
// Frame sizes at 1x; each sheet has the normal, over and pressed rows of a pill button.
const GraphicsResource::SpriteSheetRow table[] = {
    {"cancel-button", {1, 3}},
    {"delete-button", {1, 3}},
    {"wide-button", {1, 3}},
    {"small-button", {1, 3}},
    {nullptr, {}},
};

// Builds each button's sprite sheet in memory as two PNG files, a 1x file and an @2x file, eight
// in all. Each sheet uses the 1 x 3 grid from the table, the button's width and a height of 42.
// The variant argument tells the @2x file from the 1x one. The widths 123, 118, 200 and 60 make
// the spacing cases show that a button's width never moves the next one.
std::vector<std::pair<std::string, std::string>> files()
{
    std::vector<std::pair<std::string, std::string>> result;

    for (auto [key, width] :
         {std::pair{"cancel-button", 123}, {"delete-button", 118}, {"wide-button", 200}, {"small-button", 60}})
        for (int variant : {0, 1})
            result.emplace_back (std::string (key) + (variant == 0 ? ".png" : "@2x.png"),
                                 pngBytes (codedSheet (1, 3, width, 42, variant)));

    return result;
}

constexpr juce::uint32 editorColour = 0xff2b2d36;

/** Stands for an editor: a painted background under its controls and the pop-up layer. */
struct Editor : juce::Component
{
    // 800 x 400 is the size the snapshots are checked against: 1600 x 800 at 2x.
    Editor()
    {
        setBounds (0, 0, 800, 400);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (editorColour)); }
};

// Compares every channel, alpha included, with a small tolerance that absorbs rounding from
// blending and from scaling the snapshot.
bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}
} // namespace

// The dialog places each new button 133 pixels to the right of the last one in its array, or at x
// 18 when the array is empty, always at y 86. The button takes the size of its sprite's 1x frame.
// In the removeFirst case the array keeps only the delete button at 151, so the next button goes
// at 151 + 133 = 284, not at 151.
TEST (DialogBox, buttonsGo133PixelsApartWhateverTheirWidthsAndTheRowRestartsWhenEmptied)
{
    enum Kind
    {
        add,
        clear,
        removeFirst
    };

    struct Op
    {
        Kind kind;
        const char* key = nullptr;
        int expectedX = 0; // for add: 18 for the first of the row, else the previous button's x + 133
    };

    struct Case
    {
        const char* why;
        std::vector<Op> ops;
    };

    const Case cases[] = {
        {"the confirm dialog's pair", {{add, "cancel-button", 18}, {add, "delete-button", 18 + 133}}},
        {"a third button whatever the widths before it",
         {{add, "wide-button", 18}, {add, "small-button", 18 + 133}, {add, "cancel-button", 18 + 133 + 133}}},
        {"emptied by the owner before the next use",
         {{add, "cancel-button", 18},
          {add, "delete-button", 18 + 133},
          {clear},
          {add, "delete-button", 18},
          {add, "cancel-button", 18 + 133}}},
        {"the first one taken away: the next still follows the last one",
         {{add, "cancel-button", 18},
          {add, "delete-button", 18 + 133},
          {removeFirst},
          {add, "wide-button", 18 + 133 + 133}}},
    };

    // Each case gets its own graphics registry and dialog, so no button or position carries over
    // from one case to the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ScopedGraphics graphics (files(), table);
        DialogBox dialog;
        std::vector<SpriteButton*> added;

        for (const auto& op : c.ops)
        {
            // The array is changed directly rather than through a dialog method, so addButton must
            // work out the next x from whatever the array holds at that moment.
            if (op.kind == clear)
                dialog.buttons.clear();
            else if (op.kind == removeFirst)
                dialog.buttons.remove (0);
            else
            {
                dialog.addButton (op.key, {});
                auto* button = dialog.buttons.getLast();
                const auto frame = graphics.registry().getSpriteBounds (op.key);
                // The width and height come from the registry rather than the case, so the check
                // holds whatever frame size files() gave the key.
                EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (op.expectedX, 86, frame.x, frame.y)) << op.key;
                EXPECT_EQ (button->getParentComponent(), &dialog.contentPanel);
                EXPECT_TRUE (button->isVisible());
                EXPECT_EQ (button->imageResourceName, op.key);
            }
        }

        // The buttons in the array are the panel's only children besides the title and the message.
        EXPECT_EQ (dialog.contentPanel.getNumChildComponents(), 2 + dialog.buttons.size());
    }
}

TEST (DialogBox, titleAndMessageAreLaidOutOnceFromTheFirstPanelAndKeepTheirSizeWhenItChanges)
{
    ScopedProGraphics graphics;
    DialogBox dialog;
    auto& registry = *GraphicsResource::getInstance();

    // The panel a dialog is built with; the texts sit 19 pixels in from the sides, the message ends
    // 38 pixels above the bottom, leaving room for the buttons.
    const juce::Rectangle<int> panel (419, 67, 289, 147);
    // The panel's first bounds: 289 x 147 at (419, 67). From them the title is 289 - 38 = 251 wide
    // and 20 high, and the message is 251 wide and 147 - 76 = 71 high.
    EXPECT_EQ (dialog.contentPanel.getBounds(), panel);
    EXPECT_EQ (dialog.title.getBounds(), juce::Rectangle<int> (19, 18, panel.getWidth() - 2 * 19, 20));
    const juce::Rectangle<int> messageBounds (19, 38, panel.getWidth() - 2 * 19, panel.getHeight() - 38 - 38);
    EXPECT_EQ (dialog.message.getBounds(), messageBounds);

    // A shorter panel, 144 high, would give 144 - 76 = 68. The message keeping 71 shows the layout
    // is worked out once and not again on resize.
    dialog.contentPanel.setBounds (387, 62, 289, 144);
    EXPECT_EQ (dialog.message.getBounds(), messageBounds) << "still 71 high inside a panel 144 high";
    EXPECT_EQ (dialog.message.getHeight(), 71);

    EXPECT_TRUE (dialog.title.getText().isEmpty());
    EXPECT_TRUE (dialog.message.getText().isEmpty());
    EXPECT_TRUE (dialog.buttons.isEmpty());

    EXPECT_EQ (dialog.title.getParentComponent(), &dialog.contentPanel);
    EXPECT_TRUE (dialog.title.isVisible());
    EXPECT_EQ (dialog.title.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (dialog.title.getJustificationType(), juce::Justification (juce::Justification::topLeft));
    EXPECT_EQ (dialog.title.getFont().getTypefaceName(), registry.getFont (GraphicsResource::Bold).getTypefaceName());
    EXPECT_NEAR (dialog.title.getFont().getHeightInPoints(), 14.0f, 0.01f);

    EXPECT_EQ (dialog.message.getParentComponent(), &dialog.contentPanel);
    EXPECT_TRUE (dialog.message.isVisible());
    EXPECT_TRUE (dialog.message.isReadOnly());
    EXPECT_TRUE (dialog.message.isMultiLine());
    EXPECT_EQ (dialog.message.getFont().getTypefaceName(),
               registry.getFont (GraphicsResource::Medium).getTypefaceName());
    EXPECT_NEAR (dialog.message.getFont().getHeightInPoints(), 11.0f, 0.01f);

    for (auto id : {juce::TextEditor::textColourId, juce::TextEditor::highlightedTextColourId})
        EXPECT_EQ (dialog.message.findColour (id), juce::Colour (0xffa3a6b5)) << id;

    // The ids come from two enums, TextEditor and CaretComponent, so they are cast to int to share
    // one initializer list.
    for (auto id : {(int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::highlightColourId,
                    (int)juce::TextEditor::outlineColourId, (int)juce::TextEditor::focusedOutlineColourId,
                    (int)juce::TextEditor::shadowColourId, (int)juce::CaretComponent::caretColourId})
        EXPECT_EQ (dialog.message.findColour (id).getAlpha(), 0) << "transparent: " << id;

    // Korvo Pro's own confirm buttons: one frame each of 123 x 42 and 118 x 42.
    dialog.addButton ("cancel-button", {});
    dialog.addButton ("delete-button", {});
    // 18 + 133 = 151: the second button's x depends only on the first button's x, not on its
    // 123-pixel width.
    EXPECT_EQ (dialog.buttons[0]->getBounds(), juce::Rectangle<int> (18, 86, 123, 42));
    EXPECT_EQ (dialog.buttons[1]->getBounds(), juce::Rectangle<int> (18 + 133, 86, 118, 42));
}

// Each case sets up a fresh editor with one control under the pop-up layer, clicks one point, and
// counts which of the four handlers ran: the outside callback, cancel, delete or the editor
// control. Three points fall just outside the panel: x 409 is 10 left of the panel at 419, and x
// 711 is 3 beyond its right edge at 708, where the shadow is drawn. The point in the gap, panel +
// 146, lies between cancel's end at panel + 141 and delete's start at panel + 151.
TEST (PopUpModal, whileOpenEveryClickMissingThePanelReachesTheLayerAndNothingUnderneath)
{
    struct Case
    {
        const char* why;
        juce::Point<int> where; // in the editor; the panel is at (419, 67), 289 x 147
        bool layerVisible;
        bool withCallback;
        int outside, cancel, remove, underneath;
    };

    // Buttons: cancel at panel + (18, 86), 123 x 42; delete at panel + (151, 86), 118 x 42.
    const Case cases[] = {
        {"on an editor control outside the panel", {15, 15}, true, true, 1, 0, 0, 0},
        {"on the layer left of the panel", {409, 100}, true, true, 1, 0, 0, 0},
        {"in the panel's shadow, still outside it", {419 + 289 + 3, 100}, true, true, 1, 0, 0, 0},
        {"on the panel's empty area", {419 + 280, 67 + 10}, true, true, 0, 0, 0, 0},
        {"on the title", {419 + 30, 67 + 25}, true, true, 0, 0, 0, 0},
        {"on the message", {419 + 30, 67 + 60}, true, true, 0, 0, 0, 0},
        {"in the gap between the buttons", {419 + 18 + 123 + 5, 67 + 86 + 20}, true, true, 0, 0, 0, 0},
        {"on the cancel button", {419 + 18 + 60, 67 + 86 + 20}, true, true, 0, 1, 0, 0},
        {"on the delete button", {419 + 151 + 59, 67 + 86 + 20}, true, true, 0, 0, 1, 0},
        {"outside with no callback set: swallowed all the same", {15, 15}, true, false, 0, 0, 0, 0},
        {"the pop-up closed: the editor control takes the click", {15, 15}, false, true, 0, 0, 0, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ScopedGraphics graphics (files(), table);
        Editor editor;
        int outside = 0, cancel = 0, remove = 0, underneath = 0;

        // At (10, 10) and 60 x 42 from its sprite, this control covers the point (15, 15) that the
        // outside cases click.
        SpriteButton control;
        control.setImageResourceName ("small-button");
        control.setTopLeftPosition (10, 10);
        control.onClick = [&] { ++underneath; };
        editor.addAndMakeVisible (control);

        DialogBox dialog;
        dialog.setBounds (editor.getLocalBounds());
        dialog.addButton ("cancel-button", [&] { ++cancel; });
        dialog.addButton ("delete-button", [&] { ++remove; });

        if (c.withCallback)
            dialog.onClickOutside = [&] { ++outside; };

        // Added hidden and then shown or not per case, so the closed case has the layer in the
        // tree but not taking clicks.
        editor.addChildComponent (dialog);
        dialog.setVisible (c.layerVisible);

        // Through the window's peer, as a host window delivers a user's click: the pointer comes to
        // the point, then the button goes down and up.
        editor.addToDesktop (0);
        {
            PeerMouse mouse (editor);
            mouse.move (c.where.toFloat());
            mouse.click (c.where.toFloat());
        }
        // Read while the editor is still on the desktop, before it is removed in the next line.
        const auto* target = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        editor.removeFromDesktop();
        // Handles pending messages before the counters are read, so anything the click posted is
        // counted.
        drainMessages();

        EXPECT_EQ (outside, c.outside);
        EXPECT_EQ (cancel, c.cancel);
        EXPECT_EQ (remove, c.remove);
        EXPECT_EQ (underneath, c.underneath);
        // The layer must be the component under the mouse exactly when it is visible and the point
        // misses the panel. Every other click lands on the panel, its children or the editor.
        EXPECT_EQ (target == &dialog, c.layerVisible && !dialog.contentPanel.getBounds().contains (c.where))
            << "the layer gets exactly the clicks that miss the panel";
    }
}

TEST (PopUpModal, drawsARoundedBlackPanelWithItsOutlineAndAShadowDownRightOverAnUndimmedEditor)
{
    // The delete dialog's panel in Korvo Pro's layout: (387, 62), 289 x 144. Its path runs half a
    // pixel in, 288 x 143 from (387.5, 62.5), so the 1-pixel outline covers the panel's edge pixels:
    // columns 387 and 387 + 288 = 675, rows 62 and 62 + 143 = 205.
    const juce::Rectangle<int> panel (387, 62, 289, 144);
    // getRight() and getBottom() are one past the last pixel, so right = 675 and bottom = 205 are
    // the outline's own pixels. The centre is (531, 134).
    const int left = panel.getX(), top = panel.getY(), right = panel.getRight() - 1, bottom = panel.getBottom() - 1;
    const int midX = panel.getCentreX(), midY = panel.getCentreY();
    const juce::Colour outline (0xff393a40), editorBackground (editorColour);

    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        ScopedGraphics graphics (files(), table);
        Editor editor;
        DialogBox dialog;
        dialog.setBounds (editor.getLocalBounds());
        dialog.contentPanel.setBounds (panel);
        dialog.addButton ("cancel-button", {});
        dialog.addButton ("delete-button", {});
        editor.addChildComponent (dialog);
        dialog.setVisible (true);

        const auto image = snapshotAt (editor, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (800 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (400 * scale));
        EXPECT_FALSE (hasOpaqueMagenta (image));

        // Maps a point given at 1x to the snapshot by truncating x * scale. At 2x it reads the
        // top-left pixel of each 2 x 2 block.
        auto at = [&] (int x, int y) { return image.getPixelAt ((int)(x * scale), (int)(y * scale)); };

        struct Probe
        {
            const char* why;
            int x, y;
            juce::Colour expected;
        };

        // At 2x the buttons must show the @2x file, so the expected frame colour is worked out for
        // the matching variant.
        const int variant = scale >= 1.5f ? 1 : 0;
        // The last two probes, 6 pixels left of and above the panel, must show the bare editor.
        // The shadow is moved right and down, so it never reaches those sides.
        const Probe probes[] = {
            {"outline, top edge", midX, top, outline},
            {"outline, left edge", left, midY, outline},
            {"outline, right edge", right, midY, outline},
            {"outline, bottom edge", midX, bottom, outline},
            {"body inside the outline", left + 250, top + 10, juce::Colours::black},
            {"the cancel button's normal frame", left + 18 + 123 / 2, top + 86 + 21, frameCode (0, 0, variant)},
            {"the delete button's normal frame", left + 151 + 118 / 2, top + 86 + 21, frameCode (0, 0, variant)},
            {"editor away from the pop-up", 20, 20, editorBackground},
            {"left of the panel: the shadow is offset right", left - 6, midY, editorBackground},
            {"above the panel: the shadow is offset down", midX, top - 6, editorBackground},
        };

        for (const auto& p : probes)
            EXPECT_TRUE (closeTo (at (p.x, p.y), p.expected)) << p.why << ": " << at (p.x, p.y).toDisplayString (true)
                                                              << " expected " << p.expected.toDisplayString (true);

        // Right of and below the panel, inside the shadow's shape (moved by 7 and 5): black at alpha
        // 0x59 blurred over the editor darkens it.
        for (auto [x, y] : {std::pair{right + 4, midY}, {midX, bottom + 3}})
        {
            const auto c = at (x, y);
            EXPECT_LT (c.getBrightness(), editorBackground.getBrightness()) << "shadow at " << x << ", " << y;
            EXPECT_EQ (c.getAlpha(), 0xff);
        }
    }
}

} // namespace dialog_tests

// A module panel as Korvo Pro lays it out: its looks follow the module's enable, the solo choice
// and the global enable (checked on the components and on frame codes in snapshots), clicks are
// one named undo step each, mode changes animate to the newest mode only, and the selector row is
// laid out around the first selector.

#include "editor/ModulePanelFixture.h"

#include "support/TestHelpers.h"
#include "tools/pictures/FrameCode.h"

#include <gtest/gtest.h>

namespace module_display_tests
{

using namespace testing_support;

namespace
{
// Turns a column, row and density variant into the readable description of that frame code, so a
// failing check prints something legible instead of a raw code; variant 0 is the 1x picture and 1
// is the 2x one, matching the scales chosen in the snapshot loop.
juce::String codeOf (int column, int row, int variant)
{
    return pictures::describeFrameCode (frameCode (column, row, variant));
}

/** The frame code a snapshot of the whole editor shows at a component's centre. */
juce::String codeAtCentreOf (juce::Component& editor, juce::Component& component, float scale)
{
    // The whole editor is drawn, so the code found is whatever ends up on top at that point. The
    // centre comes from getBounds, which is in the parent's coordinates, so it lands on the right
    // pixel only for components placed directly in the editor.
    const auto snapshot = snapshotAt (editor, scale);
    return frameCodeAt (snapshot, component.getBounds().toFloat().getCentre(), scale);
}

// Sprites 0, 1 and 2 are the normal, over and pressed states; only their rows are compared.
int normalRow (const SpriteButton& button) { return button.sprites[0].y; }
int overRow (const SpriteButton& button) { return button.sprites[1].y; }
int pressedRow (const SpriteButton& button) { return button.sprites[2].y; }
} // namespace

TEST (ModuleDisplay, thePanelsLooksFollowEnableSoloAndGlobalEnable)
{
    // The solo parameter numbers modules from 1 and uses 0 for none, so this marker is turned into
    // the panel's own module number plus one before it is set.
    constexpr int self = -1; // solo this panel's module
    struct Case
    {
        const char* why;
        bool singleModule;
        int module; // 0 Saturate to 4 Max
        bool enabled;
        int solo; // 0 none, self, or another module's number
        bool globalOn;
        // Expected looks:
        int bypassRows, soloRows, titleRow;
        bool glow, controlsEnabled, togglesEnabled;
        int selectedRow, unselectedRows[3]; // normal, over, pressed
        int iconRow;
    };
    // Worked case, "bypassed": module 1 off, no solo, global on gives bypass rows 3 to 5, solo row
    // 3, title row 1, no glow, the controls disabled but the toggles still clickable, the lit
    // selector on row 4 and the others on row 5 in every state, and icons on row 1. In the
    // single-module cases the -1 rows are never read, because those panels have no bypass or solo
    // button.
    const Case cases[] = {
        {"active", false, 1, true, 0, true, 0, 3, 0, true, true, true, 0, {1, 2, 3}, 0},
        {"bypassed", false, 1, false, 0, true, 3, 3, 1, false, false, true, 4, {5, 5, 5}, 1},
        {"another module soloed: dimmed, bypass still clickable",
         false,
         2,
         true,
         4,
         true,
         3,
         3,
         1,
         false,
         false,
         true,
         4,
         {5, 5, 5},
         1},
        {"soloed itself", false, 3, true, self, true, 0, 0, 0, true, true, true, 0, {1, 2, 3}, 0},
        {"soloed but bypassed", false, 4, false, self, true, 3, 0, 1, false, false, true, 4, {5, 5, 5}, 1},
        // The global bypass disables everything, dims the icons and names, and leaves the title,
        // the glow, the toggles' look and the selectors' rows as the module's own state says.
        {"global bypass", false, 0, true, 0, false, 0, 3, 0, true, false, false, 0, {1, 2, 3}, 1},
        {"single-module panel", true, 0, true, 0, true, -1, -1, 0, true, true, true, 0, {1, 2, 3}, 0},
        {"single-module panel under global bypass",
         true,
         0,
         true,
         0,
         false,
         -1,
         -1,
         0,
         true,
         false,
         false,
         0,
         {1, 2, 3},
         1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // A single-module fixture builds panels without bypass, solo or trim controls, which the
        // checks below rely on.
        ModulePanels panels (c.singleModule);
        auto& pro = *panels.pro;
        auto& panel = panels.panel (c.module);

        // Single-module panels get only the global enable; their module enable and solo stay as
        // the fixture left them.
        if (!c.singleModule)
        {
            ModulePanels::set (*pro.moduleEnables[static_cast<size_t> (c.module)], c.enabled ? 1.0f : 0.0f);
            panels.setSolo (c.solo == self ? c.module + 1 : c.solo);
        }
        ModulePanels::set (*pro.getGlobalEnable(), c.globalOn ? 1.0f : 0.0f);
        // Mode 1 makes selector 1 the lit one checked below, and finishing the animations lets the
        // icons and names settle before they are read.
        panels.setMode (c.module, 1);
        ModulePanels::finishAnimations();

        if (c.singleModule)
        {
            EXPECT_EQ (panel.bypassButton, nullptr);
            EXPECT_EQ (panel.soloButton, nullptr);
            EXPECT_EQ (panel.trimKnob, nullptr);
            EXPECT_EQ (panel.trimEditor, nullptr);
        }
        else
        {
            EXPECT_EQ (normalRow (*panel.bypassButton), c.bypassRows);
            EXPECT_EQ (pressedRow (*panel.bypassButton), c.bypassRows + 2);
            EXPECT_EQ (normalRow (*panel.soloButton), c.soloRows);
            EXPECT_EQ (panel.bypassButton->isEnabled(), c.togglesEnabled);
            EXPECT_EQ (panel.soloButton->isEnabled(), c.togglesEnabled);
            EXPECT_EQ (panel.trimKnob->isEnabled(), c.controlsEnabled);
            EXPECT_EQ (panel.trimEditor->isEnabled(), c.controlsEnabled);
            // The trim's normal state is 0 only while the bypass button shows an active module
            // (row 0), and 3 in every other case.
            EXPECT_EQ (panel.trimKnob->normalState, c.bypassRows == 0 ? 0 : 3) << "the trim's column";
        }

        EXPECT_EQ (panel.header.spriteRow, c.titleRow);
        EXPECT_EQ (panel.glow.isVisible(), c.glow);
        EXPECT_EQ (panel.prevModeButton.isEnabled(), c.controlsEnabled);
        EXPECT_EQ (panel.nextModeButton.isEnabled(), c.controlsEnabled);

        // The lit selector shows one row in all three states, so hovering or pressing it never
        // changes its look, while the unlit ones take their own three rows.
        for (int i = 0; i < panel.modeSelectors.size(); ++i)
        {
            const auto& selector = *panel.modeSelectors[i];
            EXPECT_EQ (selector.isEnabled(), c.controlsEnabled);
            const auto expected =
                i == 1 ? std::array<int, 3>{c.selectedRow, c.selectedRow, c.selectedRow}
                       : std::array<int, 3>{c.unselectedRows[0], c.unselectedRows[1], c.unselectedRows[2]};
            EXPECT_EQ ((std::array<int, 3>{normalRow (selector), overRow (selector), pressedRow (selector)}), expected)
                << "selector " << i;
        }

        // Every mode's icon and name shares one row, including those hidden at alpha 0.
        for (auto* pictures : {&panel.modeIcons, &panel.modeLabels})
            for (auto* picture : *pictures)
                EXPECT_EQ (picture->spriteRow, c.iconRow);

        // What a person sees: the frames drawn, by their codes, at both densities.
        for (int variant = 0; variant < 2; ++variant)
        {
            const auto scale = variant == 0 ? 1.0f : 2.0f;
            // The icon shown belongs to mode 1's icon index, not to icon 1; sampling another icon
            // would hit a hidden picture.
            const auto iconIndex = pro.getModeManager (c.module).modes[1].iconIndex;

            // The header is sampled only where the toggles exist, although its row is checked for
            // every case above.
            if (!c.singleModule)
            {
                EXPECT_EQ (codeAtCentreOf (panels.editor, *panel.bypassButton, scale),
                           codeOf (0, c.bypassRows, variant));
                EXPECT_EQ (codeAtCentreOf (panels.editor, *panel.soloButton, scale), codeOf (0, c.soloRows, variant));
                EXPECT_EQ (codeAtCentreOf (panels.editor, panel.header, scale), codeOf (0, c.titleRow, variant));
            }

            EXPECT_EQ (codeAtCentreOf (panels.editor, *panel.modeIcons[iconIndex], scale),
                       codeOf (0, c.iconRow, variant));
            EXPECT_EQ (codeAtCentreOf (panels.editor, *panel.modeSelectors[1], scale),
                       codeOf (0, c.selectedRow, variant));
            // From the picture, only the normal row of an unlit selector can be checked.
            EXPECT_EQ (codeAtCentreOf (panels.editor, *panel.modeSelectors[0], scale),
                       codeOf (0, c.unselectedRows[0], variant));
        }
    }
}

// Each case sets the state, clears the history, clicks once, and then checks the parameters, the
// step's name, and that one undo restores the earlier state with nothing left to undo.
TEST (ModuleDisplay, aClickIsOneNamedUndoStepThatSetsItsParameter)
{
    enum Control
    {
        bypass,
        solo,
        prev,
        next,
        selector
    };
    struct Case
    {
        const char* why;
        Control control;
        int selectorIndex;
        bool enabledBefore;
        int soloBefore, modeBefore;
        bool enabledAfter;
        int soloAfter, modeAfter;
        // Names ending in a space get the enable's name appended for bypass, or the mode
        // parameter's name for the others.
        const char* transaction; // with the parameter's name appended where it ends with a space
    };
    // Saturate: module number 1, six modes.
    const Case cases[] = {
        {"bypass an active module", bypass, 0, true, 0, 0, false, 0, 0, "ModuleDisplay::bypassButton toggle "},
        {"turn a bypassed module on", bypass, 0, false, 0, 0, true, 0, 0, "ModuleDisplay::bypassButton toggle "},
        {"solo", solo, 0, true, 0, 0, true, 1, 0, "ModuleDisplay::soloButton change solo"},
        {"solo from another module", solo, 0, true, 3, 0, true, 1, 0, "ModuleDisplay::soloButton change solo"},
        {"unsolo", solo, 0, true, 1, 0, true, 0, 0, "ModuleDisplay::soloButton change solo"},
        {"next", next, 0, true, 0, 2, true, 0, 3, "ModuleDisplay::nextModeButton change "},
        {"next on the last mode wraps to the first", next, 0, true, 0, 5, true, 0, 0,
         "ModuleDisplay::nextModeButton change "},
        {"previous", prev, 0, true, 0, 3, true, 0, 2, "ModuleDisplay::prevModeButton change "},
        {"previous on the first mode wraps to the last", prev, 0, true, 0, 0, true, 0, 5,
         "ModuleDisplay::prevModeButton change "},
        {"a selector", selector, 4, true, 0, 0, true, 0, 4, "ModuleDisplay mode selector change "},
        {"the current mode's selector: still a step", selector, 2, true, 0, 2, true, 0, 2,
         "ModuleDisplay mode selector change "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModulePanels panels;
        auto& pro = *panels.pro;
        auto& panel = panels.panel (0);
        auto& enable = *pro.moduleEnables[0];
        auto& mode = *pro.getModeManager (0).modeParameter;
        ModulePanels::set (enable, c.enabledBefore ? 1.0f : 0.0f);
        panels.setSolo (c.soloBefore);
        panels.setMode (0, c.modeBefore);
        // The history is cleared after setup, so the click's step is the only one; otherwise
        // canUndo would stay true after one undo.
        panels.manager().clearUndoHistory();

        // The first arm is cast so that every arm of the chained conditional has the type
        // juce::Button*; bypass and solo are held by smart pointers, while the steppers and
        // selectors are reached directly.
        juce::Button* button = c.control == bypass ? static_cast<juce::Button*> (panel.bypassButton.get())
                               : c.control == solo ? panel.soloButton.get()
                               : c.control == prev ? &panel.prevModeButton
                               : c.control == next ? &panel.nextModeButton
                                                   : panel.modeSelectors[c.selectorIndex];
        // Calling onClick directly runs the handler without any mouse event and without regard to
        // whether the button is enabled.
        button->onClick();

        EXPECT_EQ (enable.get(), c.enabledAfter);
        EXPECT_EQ (pro.paramSolo->getIndex(), c.soloAfter);
        EXPECT_EQ (mode.getIndex(), c.modeAfter);

        juce::String name (c.transaction);
        // For example, "ModuleDisplay::nextModeButton change " becomes that text followed by the
        // mode parameter's name.
        if (name.endsWithChar (' '))
            name << (c.control == bypass ? enable.getName (1024) : mode.getName (1024));
        EXPECT_EQ (panels.manager().getUndoDescription(), name);
        ASSERT_TRUE (panels.manager().undo());
        EXPECT_FALSE (panels.manager().canUndo()) << "exactly one step";
        EXPECT_EQ (enable.get(), c.enabledBefore);
        EXPECT_EQ (pro.paramSolo->getIndex(), c.soloBefore);
        EXPECT_EQ (mode.getIndex(), c.modeBefore);
    }
}

// Module 2's solo value is 3. The click both solos and enables it, but one undo brings back only
// the solo value and leaves nothing more to undo, so the enable change was never a step.
TEST (ModuleDisplay, soloingABypassedModuleTurnsItOnOutsideTheUndoHistory)
{
    ModulePanels panels;
    auto& pro = *panels.pro;
    auto& enable = *pro.moduleEnables[2];
    ModulePanels::set (enable, 0.0f);
    panels.manager().clearUndoHistory();

    panels.panel (2).soloButton->onClick();
    EXPECT_TRUE (enable.get());
    EXPECT_EQ (pro.paramSolo->getIndex(), 3);
    EXPECT_TRUE (panels.panel (2).isModuleActive());

    ASSERT_TRUE (panels.manager().undo());
    EXPECT_EQ (pro.paramSolo->getIndex(), 0);
    EXPECT_TRUE (enable.get()) << "undoing the solo leaves the module on";
    EXPECT_FALSE (panels.manager().canUndo());
}

// Mode 4 of module 0 lights selector 4 (row 0 while the others show row 1), yet it shows icon and
// name 2, because icons follow iconIndex and selectors follow the mode index.
TEST (ModuleDisplay, aModeShowsTheIconAndNameOfItsIconIndexAndLightsTheSelectorOfItsModeIndex)
{
    ModulePanels panels;
    auto& panel = panels.panel (0);
    const auto& modes = panels.pro->getModeManager (0).modes;
    ASSERT_EQ (modes[4].iconIndex, 2) << "Saturate's fifth mode shows the third icon";

    panels.setMode (0, 4);
    ASSERT_TRUE (ModulePanels::finishAnimations());

    for (int i = 0; i < panel.modeSelectors.size(); ++i)
        EXPECT_EQ (normalRow (*panel.modeSelectors[i]), i == 4 ? 0 : 1) << "selector " << i;

    for (int i = 0; i < panel.modeIcons.size(); ++i)
    {
        EXPECT_EQ (panel.modeIcons[i]->getAlpha(), i == 2 ? 1.0f : 0.0f) << "icon " << i;
        // A name counts as shown only when it is both visible and not fully transparent.
        EXPECT_EQ (panel.modeLabels[i]->isVisible() && panel.modeLabels[i]->getAlpha() > 0.0f, i == 2) << "name " << i;
    }
    // After the animation the shown icon sits at the panel's home point.
    EXPECT_EQ (panel.modeIcons[2]->getPosition(), panel.modeIconPosition);
}

TEST (ModuleDisplay, rapidModeChangesEndWithOnlyTheNewestIconAtHomeAndItsNameShown)
{
    ModulePanels panels;
    auto& panel = panels.panel (1);
    const auto home = panel.modeIconPosition;
    // Module 1's home point is fixed here so that the end position below is checked against a
    // known place.
    ASSERT_EQ (home, juce::Point<int> (249, 106));

    // No animation is finished between these changes, so the earlier modes' animations are still
    // running when the newer ones start.
    for (int mode : {1, 2, 3, 4, 5})
        panels.setMode (1, mode);

    ASSERT_TRUE (ModulePanels::finishAnimations());
    // Mode 5 is the last one set, so only its icon may end visible.
    const auto shown = panels.pro->getModeManager (1).modes[5].iconIndex;

    for (int i = 0; i < panel.modeIcons.size(); ++i)
    {
        SCOPED_TRACE ("icon " + juce::String (i));
        // Every other icon must end fully transparent, whatever animation it was in when it was
        // overtaken.
        EXPECT_EQ (panel.modeIcons[i]->getAlpha(), i == shown ? 1.0f : 0.0f);
        EXPECT_EQ (panel.modeLabels[i]->isVisible(), i == shown);
    }
    EXPECT_EQ (panel.modeIcons[shown]->getPosition(), home);
    EXPECT_EQ (panel.modeLabels[shown]->getAlpha(), 1.0f);
}

TEST (ModuleDisplay, theSelectorsAreCentredOnTheFirstOneSixPixelsApart)
{
    ModulePanels panels;

    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
    {
        SCOPED_TRACE (module);
        auto& panel = panels.panel (module);
        // The number of selectors comes from the count of value strings the mode parameter has.
        const auto n = panels.pro->getModeManager (module).modeParameter->getAllValueStrings().size();
        // One frame is 4 px wide; the row of n frames with gaps of 6 is centred where the layout put
        // the first frame's centre.
        constexpr int w = 4, gap = 6;
        // For six modes the pitch is 10, so total = 5 * 10 + 4 = 54, and start = (selectorAt.x +
        // 2) - 27; total is always even, so halving it never rounds.
        const auto total = (n - 1) * (w + gap) + w;
        const auto start = (proPanels[module].selectorAt.x + w / 2) - total / 2;

        ASSERT_EQ (panel.modeSelectors.size(), n);
        for (int i = 0; i < n; ++i)
        {
            // Each 4 px frame sits at y 203, and its button reaches 3 px past every side, giving a
            // 10 px square.
            const juce::Rectangle<int> frame (start + i * (w + gap), 203, w, w);
            EXPECT_EQ (panel.modeSelectors[i]->getBounds(), frame.expanded (3)) << "selector " << i;
            // Selectors are children of the editor, not of a panel, so their bounds are in editor
            // coordinates.
            EXPECT_EQ (panel.modeSelectors[i]->getParentComponent(), &panels.editor);
        }
    }

    // The figures Korvo Pro's pictures were drawn for.
    EXPECT_EQ (panels.panel (0).modeSelectors[0]->getX() + 3, 69);
    // Adding 3 undoes the expansion to get the frame's left edge: 69 and 79 are one 10 px pitch
    // apart.
    EXPECT_EQ (panels.panel (0).modeSelectors[1]->getX() + 3, 79);
    EXPECT_EQ (panels.panel (1).modeSelectors[0]->getX() + 3, 257);
    EXPECT_EQ (panels.panel (2).modeSelectors[0]->getX() + 3, 520);
    EXPECT_EQ (panels.panel (3).modeSelectors[0]->getX() + 3, 789);
    EXPECT_EQ (panels.panel (4).modeSelectors[0]->getX() + 3, 977);

    // The steppers take clicks around their arrows without moving them.
    auto& prev = panels.panel (0).prevModeButton;
    // The arrow is 7 by 13 at x 26; the clickable area reaches 20 px left, 10 px right and 25 px
    // above and below.
    EXPECT_EQ (prev.getBounds(), juce::Rectangle<int> (26 - 20, 135 - 25, 7 + 30, 13 + 50));
    auto& next = panels.panel (0).nextModeButton;
    // The right arrow mirrors this: 10 px to the left and 20 px to the right, so each stepper
    // reaches farthest on its outer side.
    EXPECT_EQ (next.getBounds(), juce::Rectangle<int> (157 - 10, 135 - 25, 7 + 30, 13 + 50));
}

TEST (ModuleDisplay, snapshotsOfEveryPanelAreKept)
{
    ModulePanels panels (false, true);
    // One module bypassed and one in a mode with another icon, to show both looks.
    ModulePanels::set (*panels.pro->moduleEnables[1], 0.0f);
    panels.setMode (0, 4);
    ASSERT_TRUE (ModulePanels::finishAnimations());

    for (int module = 0; module < TelvarPluginProcessor::numModules; ++module)
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = panels.snapshot (module, scale);
            // An opaque magenta pixel is taken to mean a picture the panel names that could not be
            // found.
            EXPECT_FALSE (hasOpaqueMagenta (image)) << "every picture the panel names exists";
            // Each module and scale gets its own file name, so no snapshot overwrites another.
            keepSnapshot (image, "module-panel-" + juce::String (module) + "-" + juce::String (scale) + "x");
        }
}

TEST (ModuleDisplay, aPanelGivenSoloWithoutEnableOffersNoSoloButStillDimsWhileAnotherModuleIsSoloed)
{
    ModulePanels panels (true);
    auto& pro = *panels.pro;
    // The panel is built outside the fixture with the solo parameter and a 1 that, as the last
    // check shows, is the solo value it counts as its own; the two null arguments leave it without
    // bypass or solo buttons.
    ModuleDisplay panel (pro, &panels.undo, pro.getModeManager (0), pro.paramSolo, 1, nullptr, nullptr);

    EXPECT_EQ (panel.soloButton, nullptr) << "a solo click would have no module to turn on";
    EXPECT_EQ (panel.bypassButton, nullptr);

    panels.setSolo (2);
    // Solo value 2 belongs to another module, so this panel dims even though it has no solo button
    // of its own.
    EXPECT_FALSE (panel.isModuleActive());
    panels.setSolo (1);
    EXPECT_TRUE (panel.isModuleActive());
}

} // namespace module_display_tests

// Korvo Pro's editor, behind its host wrapper, drawn in each state a user meets, at 1x and 2x; every
// picture is kept in the build's snapshot folder for a person to look at. What is asserted: the
// size, no magenta error frame, and no meter drawn as an error. Each density's states run as tables
// in three tests (panels, pop-ups and UI scales, modes), so the pictures are decoded a few times per
// density, not once per state.

#include "framework/PresetManager.h"
#include "framework/SettingsFile.h"
#include "products/pro/ProEditorFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace
{
struct State
{
    juce::String name;
    std::function<void()> open, close;
    int uiScale = 100;
};

void setPlain (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

enum class Kind
{
    panels,
    popUpsAndScales,
    modes
};

std::vector<State> statesOf (ProEditorScene<>& scene, Kind kind)
{
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    auto fadesDone = [&scene] { scene.fades.advance (TelvarPluginEditor::overlayFadeMs); };
    std::vector<State> states;

    // The default state shows each module's first mode.
    states.push_back ({"default", [] {}, [] {}});
    if (kind == Kind::modes)
    {
        for (int m = 0; m < TelvarPluginEditor::numModules; ++m)
        {
            const auto module = pro.moduleNames[m].toLowerCase();
            auto& panel = *e.moduleDisplays[(size_t)m];
            auto* mode = panel.modeParameter;
            for (int choice = 1; choice < mode->choices.size(); ++choice)
                states.push_back ({module + "-mode-" + juce::String (choice + 1),
                                   [mode, choice, &panel]
                                   {
                                       setPlain (*mode, (float)choice);
                                       panel.updateMode (false); // where its animation ends
                                   },
                                   [mode, &panel]
                                   {
                                       setPlain (*mode, 0.0f);
                                       panel.updateMode (false);
                                   }});
        }
        return states;
    }
    states.push_back ({"global-bypass",
                       [&pro, fadesDone]
                       {
                           pro.getGlobalEnable()->setValueNotifyingHost (0.0f);
                           fadesDone();
                       },
                       [&pro] { pro.getGlobalEnable()->setValueNotifyingHost (1.0f); }});

    for (int m = 0; m < TelvarPluginEditor::numModules; ++m)
    {
        const auto module = pro.moduleNames[m].toLowerCase();
        auto* enable = pro.moduleEnables[(size_t)m];
        states.push_back ({module + "-disabled",
                           [enable, fadesDone]
                           {
                               enable->setValueNotifyingHost (0.0f);
                               fadesDone();
                           },
                           [enable] { enable->setValueNotifyingHost (1.0f); }});
        states.push_back ({module + "-solo",
                           [&pro, m, fadesDone]
                           {
                               setPlain (*pro.paramSolo, (float)(m + 1));
                               fadesDone();
                           },
                           [&pro] { setPlain (*pro.paramSolo, 0.0f); }});
    }

    if (kind == Kind::panels)
        return states;
    states.erase (states.begin() + 1, states.end()); // the default only

    states.push_back (
        {"credit-screen", [&e] { e.creditScreen.setVisible (true); }, [&e] { e.creditScreen.setVisible (false); }});
    states.push_back ({"preset-browser",
                       [&e]
                       {
                           e.presetBrowser->setVisible (true);
                           for (auto* group : e.presetBrowser->groups) // every group open, the user's preset shown
                               if (!group->collapseButton.getToggleState())
                                   group->collapseButton.triggerClick();
                           drainMessages();
                       },
                       [&e] { e.presetBrowser->setVisible (false); }});
    states.push_back ({"save-dialog-illegal-name",
                       [&e]
                       {
                           e.presetSaveButton.triggerClick();
                           drainMessages();
                           e.savePresetDialog->nameEditor.setText ("Mine/Yours", true);
                           drainMessages();
                       },
                       [&e] { e.savePresetDialog->setVisible (false); }});
    states.push_back ({"delete-dialog",
                       [&e]
                       {
                           const auto mine = e.presetManager->findPreset ({}, "Mine");
                           ASSERT_NE (mine.id, 0);
                           e.presetBrowser->onDeletePreset (mine.id);
                       },
                       [&e] { e.deletePresetDialog->setVisible (false); }});

    for (int percent : {50, 150})
        states.push_back ({"ui-scale-" + juce::String (percent),
                           [percent]
                           {
                               SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
                               drainMessages();
                           },
                           []
                           {
                               SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
                               drainMessages();
                           },
                           percent});
    return states;
}

void drawEveryState (float density, Kind kind)
{
    ProEditorScene<> scene;
    auto& e = scene.editor();
    // A user preset of Korvo Pro's own in the scene's fresh home, for the browser and the delete dialog.
    EditorFolders::writePreset (PresetManager::getUserPresetDir ("Korvo Pro").getChildFile ("Mine.Dulppr"), 1.0f);
    EditorFolders::rescan();

    for (const auto& state : statesOf (scene, kind))
    {
        SCOPED_TRACE (state.name);
        state.open();
        ASSERT_EQ (scene.host->getWidth(), UIScaleLimits::scaledLength (1094, (float)state.uiScale / 100.0f));

        const auto snapshot = snapshotAt (*scene.host, density);
        const float scale = density * (float)state.uiScale / 100.0f;
        EXPECT_EQ (snapshot.getWidth(), juce::roundToInt (1094 * scale));
        EXPECT_EQ (snapshot.getHeight(), juce::roundToInt (700 * scale));
        EXPECT_FALSE (hasOpaqueMagenta (snapshot));

        // Under the pop-ups and the credit screen the meters are covered.
        if (!e.creditScreen.isVisible() && !e.presetBrowser->isVisible() && !e.savePresetDialog->isVisible() &&
            !e.deletePresetDialog->isVisible())
            for (juce::Component* meter :
                 {static_cast<juce::Component*> (&e.saturateMeters), static_cast<juce::Component*> (&e.maxMeters),
                  static_cast<juce::Component*> (&e.compGRMeter[0]), static_cast<juce::Component*> (&e.compGRMeter[1]),
                  static_cast<juce::Component*> (&e.sidechainInMeter[0]),
                  static_cast<juce::Component*> (&e.sidechainGRMeter[1])})
            {
                const auto area = (meter->getBounds().toFloat() * scale)
                                      .getSmallestIntegerContainer()
                                      .getIntersection (snapshot.getBounds());
                int red = 0;
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        red += snapshot.getPixelAt (x, y) == juce::Colour (meter_rules::errorColour) ? 1 : 0;
                EXPECT_EQ (red, 0) << meter->getName() << " is drawn as an error";
            }

        keepSnapshot (snapshot, "pro-editor-" + state.name + "@" + juce::String ((int)density) + "x");
        state.close();
    }
}
} // namespace

TEST (ProEditorSnapshots, PanelsAt1x) { drawEveryState (1.0f, Kind::panels); }

TEST (ProEditorSnapshots, PanelsAt2x) { drawEveryState (2.0f, Kind::panels); }

// At 150 % a 1x display draws from the 2x pictures, and at 50 % a 2x display from the 1x ones.
TEST (ProEditorSnapshots, PopUpsAndScalesAt1x) { drawEveryState (1.0f, Kind::popUpsAndScales); }

TEST (ProEditorSnapshots, PopUpsAndScalesAt2x) { drawEveryState (2.0f, Kind::popUpsAndScales); }

TEST (ProEditorSnapshots, EveryModeAt1x) { drawEveryState (1.0f, Kind::modes); }

TEST (ProEditorSnapshots, EveryModeAt2x) { drawEveryState (2.0f, Kind::modes); }

// Korvo Pro's editor, behind its host wrapper, drawn in each state a user meets, at 1x and 2x; every
// picture is kept in the build's snapshot folder for a person to look at. What is asserted: the
// size, no magenta error frame, and no meter drawn as an error. Each density's states run as tables
// in three tests (panels, pop-ups and UI scales, modes), so the pictures are decoded a few times per
// density, not once per state.
//
// The panel and mode states are drawn once more with the test build's frame-coded sheets
// (tools/pictures/FrameCode.h), and every frame that can be predicted from the parameters is read
// back: each knob and fader at its value's frame and its module's column, the header, the module
// titles, toggles, icons, names and selectors, and the filter-slope column while Tone is inactive.

#include "framework/PresetManager.h"
#include "framework/SettingsFile.h"
#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/ProEditorFixture.h"
#include "tools/pictures/FrameCode.h"

#include <KorvoProEditorFrameCodes.h>
#include <KorvoProFrameCodes.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace pro_editor_snapshot_tests
{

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

template <typename Graphics> std::vector<State> statesOf (ProEditorScene<Graphics>& scene, Kind kind)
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

/** A file of the frame-coded catalogues, by its file name; nullptr where neither has it. */
const char* frameCodedFile (const char* fileName, int& size)
{
    const AssetCatalogue coded[] = {KORVO_ASSET_CATALOGUE (KorvoProEditorFrameCodes),
                                    KORVO_ASSET_CATALOGUE (KorvoProFrameCodes)};
    for (const auto& catalogue : coded)
        for (int i = 0; i < catalogue.namedResourceListSize; ++i)
            if (std::strcmp (catalogue.originalFilenames[i], fileName) == 0)
                return catalogue.getNamedResource (catalogue.namedResourceList[i], size);
    return nullptr;
}

/** The number of a sheet of a numbered series (the mode icons and names, "pro-sat-icon-03",
    "sat-mode-03@2x"), or 0. */
int seriesNumber (const juce::String& fileName)
{
    const auto name = fileName.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    const auto number = name.fromLastOccurrenceOf ("-", false, false);
    return (name.contains ("-icon-") || name.contains ("-mode-")) && number.containsOnly ("0123456789")
               ? number.getIntValue()
               : 0;
}

/** The frame code of frame (0, row) of sheet `number` of a numbered series: one-column sheets all
    drawn at one place, so the number stands in the code's column place. */
juce::Colour seriesCode (int number, int row, int variant) { return frameCode (number, row, variant); }

/** Korvo Pro's catalogue with the sheets the checks below read taken from the frame-coded copies,
    and each mode icon's and name's codes carrying its sheet's number, so a snapshot shows which
    mode's picture is drawn. The rest (backdrops, glows, buttons, tooltips, pop-ups) is Korvo Pro's own. */
struct ScopedFrameCodedProEditorGraphics
{
    ScopedFrameCodedProEditorGraphics()
    {
        auto catalogue = getKorvoProCatalogue();
        catalogue.getNamedResource = &getNamedResource;
        GraphicsResource::setSource ({catalogue, getKorvoProSpriteSheets()});
    }

    ~ScopedFrameCodedProEditorGraphics() { GraphicsResource::setSource ({}); }

    static const char* getNamedResource (const char* resourceName, int& size)
    {
        const auto own = getKorvoProCatalogue();
        const char* fileName = nullptr;
        for (int i = 0; i < own.namedResourceListSize; ++i)
            if (std::strcmp (own.namedResourceList[i], resourceName) == 0)
                fileName = own.originalFilenames[i];

        const auto* coded = fileName != nullptr ? frameCodedFile (fileName, size) : nullptr;
        if (coded == nullptr)
            return own.getNamedResource (resourceName, size);

        const int number = seriesNumber (fileName);
        if (number == 0)
            return coded;

        static std::map<std::string, std::string> numbered; // the message thread's only
        auto& bytes = numbered[fileName];
        if (bytes.empty())
        {
            auto image = juce::ImageFileFormat::loadFrom (coded, (size_t)size).convertedToFormat (juce::Image::ARGB);
            const int variant = juce::String (fileName).contains ("@2x") ? 1 : 0;
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    for (int row = 0; row < 2; ++row)
                        if (data.getPixelColour (x, y) == frameCode (0, row, variant))
                            data.setPixelColour (x, y, seriesCode (number, row, variant));
            bytes = pngBytes (image);
        }
        size = (int)bytes.size();
        return bytes.data();
    }
};

juce::String codeOf (juce::Colour code) { return pictures::describeFrameCode (code); }

/** Reads back, by frame code, every frame of the main view the parameters predict. */
void checkFrameCodes (ProEditorScene<ScopedFrameCodedProEditorGraphics>& scene, float density)
{
    auto& e = scene.editor();
    auto& pro = *scene.pro;
    auto& host = *scene.host;
    const int variant = density > 1.0f ? 1 : 0;

    // The veils and the glare lie translucent over the controls and would blend every code under
    // them; their alphas and visibility are the enablement tests' business.
    for (auto& overlay : e.moduleBypassOverlay)
        overlay.setVisible (false);
    e.bypassImage.setVisible (false);
    e.glareImage.setVisible (false);

    const auto snapshot = snapshotAt (host, density);
    ASSERT_EQ (snapshot.getWidth(), juce::roundToInt (1094 * density));
    EXPECT_FALSE (hasOpaqueMagenta (snapshot));

    auto codeAt = [&] (juce::Component& component, juce::Point<float> local)
    { return frameCodeAt (snapshot, host.getLocalPoint (&component, local), density); };
    auto centreCode = [&] (juce::Component& component)
    { return codeAt (component, component.getLocalBounds().toFloat().getCentre()); };

    const bool globalOn = pro.getGlobalEnable()->get();
    const int solo = pro.paramSolo->getIndex();
    auto dimmed = [&] (int m) { return !pro.moduleEnables[(size_t)m]->get() || (solo != 0 && solo != m + 1); };
    auto active = [&] (int m) { return globalOn && !dimmed (m); };

    // The header: the logo lit while running, the bypass button's rows the other way round.
    EXPECT_EQ (centreCode (e.pluginLogoButton), codeOf (frameCode (0, globalOn ? 0 : 3, variant)));
    EXPECT_EQ (centreCode (e.bypassButton), codeOf (frameCode (0, globalOn ? 3 : 0, variant)));

    // A slider's frame: its column from its activity, its row from its parameter's value, the
    // nearest of the sheet's value rows (halves up), counted from the end on a reversed sheet.
    auto expectFrame = [&] (SpriteSlider& slider, int column)
    {
        const auto& sheet = proPicture (slider.imageResourceName);
        auto* parameter = dynamic_cast<ComponentWithControlParameter&> (slider).getControlParameter();
        ASSERT_NE (parameter, nullptr) << slider.getName();
        int row = (int)std::floor (parameter->getValue() * (float)(sheet.rows - 1) + 0.5f);
        if (sheet.params.text ("reversed") == "1")
            row = sheet.rows - 1 - row;
        auto* fader = dynamic_cast<SpriteLinearSlider*> (&slider);
        const auto at =
            fader != nullptr ? fader->getThumbBounds().getCentre() : slider.getLocalBounds().toFloat().getCentre();
        EXPECT_EQ (codeAt (slider, at), codeOf (frameCode (column, row, variant)))
            << slider.getName() << " at " << parameter->getValue();
    };

    const std::pair<std::vector<SpriteSlider*>, int> controls[] = {
        {{&e.saturationSlider}, 0},
        {{&e.compAmountKnob, &e.transientKnob, &e.compColorKnob, &e.shapeKnob}, 1},
        {{&e.eqSlider[0], &e.eqSlider[1], &e.eqSlider[2], &e.eqSlider[3], &e.eqSlider[4], &e.eqSlider[5], &e.lpfSlider,
          &e.hpfSlider},
         2},
        {{&e.modKnob, &e.driftKnob, &e.depthKnob, &e.analogKnob}, 3},
        {{&e.multiSlider, &e.maxSlider}, 4},
    };
    for (const auto& [sliders, module] : controls)
        for (auto* slider : sliders)
            expectFrame (*slider, active (module) ? 0 : 1);
    for (auto* knob : {&e.inputKnob, &e.outputKnob})
        expectFrame (*knob, globalOn ? 0 : 1);
    expectFrame (e.satCharacterSlider, 0); // one column
    for (auto* knob : {&e.lpfSlopeKnob, &e.hpfSlopeKnob})
        expectFrame (*knob, active (2) ? 0 : 3);

    for (int m = 0; m < TelvarPluginEditor::numModules; ++m)
    {
        SCOPED_TRACE (pro.moduleNames[m]);
        auto& panel = *e.moduleDisplays[(size_t)m];
        const bool dim = dimmed (m);
        const int mode = panel.modeManager.modeParameter->getIndex();
        const int icon = panel.modeManager.modes[mode].iconIndex;

        EXPECT_EQ (centreCode (panel.header), codeOf (frameCode (0, dim ? 1 : 0, variant)));
        EXPECT_EQ (centreCode (*panel.bypassButton), codeOf (frameCode (0, dim ? 3 : 0, variant)));
        EXPECT_EQ (centreCode (*panel.soloButton), codeOf (frameCode (0, solo == m + 1 ? 0 : 3, variant)));
        expectFrame (*panel.trimKnob, dim ? ModuleDisplay::trimInactiveColumn : 0);

        // The mode's own icon and name, dimmed with the module or the global bypass.
        const int pictureRow = dim || !globalOn ? 1 : 0;
        EXPECT_EQ (centreCode (*panel.modeIcons[icon]), codeOf (seriesCode (icon + 1, pictureRow, variant)))
            << "mode " << mode + 1;
        EXPECT_EQ (centreCode (*panel.modeLabels[icon]), codeOf (seriesCode (icon + 1, pictureRow, variant)))
            << "mode " << mode + 1;

        for (int i = 0; i < panel.modeSelectors.size(); ++i)
            EXPECT_EQ (centreCode (*panel.modeSelectors[i]),
                       codeOf (frameCode (0, i == mode ? (dim ? 4 : 0) : (dim ? 5 : 1), variant)))
                << "selector " << i + 1 << " in mode " << mode + 1;
    }
}

void checkEveryStatesFrameCodes (float density)
{
    ProEditorScene<ScopedFrameCodedProEditorGraphics> scene;

    // Values off the defaults, so no frame is right by chance.
    auto& pro = *scene.pro;
    for (auto* parameter : pro.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            ranged->setValueNotifyingHost (0.3f + 0.05f * (float)(ranged->getParameterIndex() % 9));
    drainMessages();
    runSharedTick();

    for (auto kind : {Kind::panels, Kind::modes})
        for (const auto& state : statesOf (scene, kind))
        {
            SCOPED_TRACE (state.name);
            state.open();
            runSharedTick();
            checkFrameCodes (scene, density);
            if (state.name == "default" && kind == Kind::panels)
                keepSnapshot (snapshotAt (*scene.host, density),
                              "pro-editor-frame-codes@" + juce::String ((int)density) + "x");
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

TEST (ProEditorSnapshots, FrameCodesOfEveryPanelStateAndModeAt1x) { checkEveryStatesFrameCodes (1.0f); }

TEST (ProEditorSnapshots, FrameCodesOfEveryPanelStateAndModeAt2x) { checkEveryStatesFrameCodes (2.0f); }

} // namespace pro_editor_snapshot_tests

// Korvo Mod's editor after its layout: the knobs' bindings and bypassed looks, the mode selectors,
// the wave display over the processor's node (its edges cut from the background, its waves moved by
// the host's mode without the editor), host automation on the audio thread while the editor is open,
// and closing it while audio runs.

#include "products/EditorInspection.h"
#include "products/mod/ModEditorScene.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace mod_editor_tests
{

using namespace testing_support;

namespace
{
using Scene = ModEditorScene<>;

/** Every parameter an editor of Korvo Mod may listen to: the host parameters, those of the two meter
    nodes its bars read, and those of the wave display's node. */
std::vector<juce::AudioProcessorParameter*> listenedParameters (SfxProcessor& mod)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : mod.getParameters())
        parameters.push_back (parameter);
    for (kwfx::Processor* node :
         {static_cast<kwfx::Processor*> (mod.inputMeter), static_cast<kwfx::Processor*> (mod.outputMeter),
          static_cast<kwfx::Processor*> (mod.sfxModule.modOscilloscopeParameters)})
        for (auto* parameter : node->getParameters())
            parameters.push_back (parameter);
    return parameters;
}

std::array<SpriteKnob*, 4> modKnobs (SfxEditor& editor)
{
    return {&editor.modKnob, &editor.depthKnob, &editor.driftKnob, &editor.analogKnob};
}

/** The wave display on a clock the test moves, a sixteenth of a second a frame. The display shares the
    count, so its own timer still reads it, stopped, once the stepper is gone. */
struct SteppedClock
{
    explicit SteppedClock (ModOscilloscope& displayToDrive) : display (displayToDrive)
    {
        display.setClock ([ticks = ticks] { return *ticks; }, 16);
    }

    /** Paints the next frame and returns the first wave's phase after it. */
    float nextPhase()
    {
        ++*ticks;
        snapshotAt (display, 1.0f);
        return display.getWaves().getFirst()->phase;
    }

    ModOscilloscope& display;
    std::shared_ptr<juce::int64> ticks = std::make_shared<juce::int64> (1000);
};

void expectBypassLooks (SfxEditor& editor, bool bypassed, const std::string& why)
{
    const int column = bypassed ? 1 : 0;
    for (auto* knob : modKnobs (editor))
    {
        const auto name = knob->getName().toStdString();
        EXPECT_EQ (knob->isEnabled(), !bypassed) << name << ": " << why;
        EXPECT_EQ (knob->normalState, column) << name << ": " << why;
        EXPECT_EQ (knob->overState, column) << name << ": " << why;
        EXPECT_EQ (knob->downState, column) << name << ": " << why;
        EXPECT_EQ (knob->spriteColumn, column) << name << ": " << why;
    }

    for (auto* trim : {&editor.inputKnob, &editor.outputKnob})
    {
        EXPECT_EQ (trim->isEnabled(), !bypassed) << trim->getName() << ": " << why;
        EXPECT_EQ (trim->spriteColumn, bypassed ? 3 : 0) << trim->getName() << ": " << why;
    }

    // The wave display pictures the mode, bypassed or not: it stays and keeps moving.
    auto& display = editor.modOscilloscope;
    EXPECT_TRUE (display.isVisible()) << why;
    EXPECT_TRUE (display.isEnabled()) << why;
    SteppedClock clock (display);
    const auto first = clock.nextPhase();
    EXPECT_NE (clock.nextPhase(), first) << "the waves move: " << why;
}
} // namespace

TEST (ModEditor, opensInTheHostWrapperAtTheBaseSizeOverKorvoModsPicturesAndTheProcessorsWaveNode)
{
    Scene scene;
    scene.host.reset();

    std::unique_ptr<juce::AudioProcessorEditor> editor (scene.processor->createEditorIfNeeded());
    auto* host = dynamic_cast<ResizableEditor<SfxEditor>*> (editor.get());
    ASSERT_NE (host, nullptr) << "the product's own editor, not the stand-in";
    EXPECT_EQ (host->getWidth(), 900);
    EXPECT_EQ (host->getHeight(), 400);
    EXPECT_EQ (host->getEditor().getBounds(), juce::Rectangle<int> (0, 0, 900, 400));

    auto& registry = *GraphicsResource::getInstance();
    EXPECT_EQ (registry.getImageBounds ("mod-background"), juce::Point<int> (900, 400));
    EXPECT_FALSE (registry.hasKey ("pro-background"));

    // The display listens to the processor's own node: a wave parameter set there reaches it.
    auto& node = *scene.processor->sfxModule.modOscilloscopeParameters;
    auto& amplitude = *node.waveParameters[1].amplitude;
    EXPECT_GT (countListeners (amplitude), 0);
    const auto before = countListeners (amplitude);
    editor.reset();
    EXPECT_LT (countListeners (amplitude), before) << "the display let go of the node";
    EXPECT_EQ (scene.processor->getActiveEditor(), nullptr);
}

TEST (ModEditor, theKnobsAreBoundInOrderAndTheTemplateSpreadsTheFiveModeSelectors)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& sfx = scene.processor->sfxModule;

    struct KnobRow
    {
        SpriteKnob& knob;
        juce::AudioProcessorParameter* parameter;
        const char* sheet;
    };
    const KnobRow knobs[] = {
        {editor.modKnob, sfx.paramMod, "pro-knob"},
        {editor.depthKnob, sfx.paramDepth, "mod-tweak-knob"},
        {editor.driftKnob, sfx.paramDrift, "pro-knob"},
        {editor.analogKnob, sfx.paramAnalog, "mod-tweak-knob"},
    };
    for (const auto& row : knobs)
    {
        const auto name = row.knob.getName().toStdString();
        EXPECT_EQ (row.knob.getControlParameter(), row.parameter) << name;
        EXPECT_EQ (row.knob.imageResourceName, row.sheet) << name;
        EXPECT_TRUE (row.knob.vertical) << name << ": positions run down the sheet's 128 rows";
        EXPECT_EQ (row.knob.rows, 128) << name;
        EXPECT_EQ (row.knob.columns, 2) << name;
    }

    // Five selectors 10 px apart centred on the layout's first one, each taking clicks 3 px around.
    auto& selectors = editor.moduleDisplay->modeSelectors;
    ASSERT_EQ (selectors.size(), 5);
    const int selectorX[] = {368, 378, 388, 398, 408};
    for (int i = 0; i < 5; ++i)
    {
        auto& selector = *selectors[i];
        EXPECT_EQ (selector.getParentComponent(), &editor) << "selector " << i;
        EXPECT_TRUE (selector.isVisible()) << "selector " << i;
        EXPECT_EQ (selector.imageResourceName, "mode-selector") << "selector " << i;
        EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (selectorX[i], 261, 4, 4).expanded (3))
            << "selector " << i;
    }
}

TEST (ModEditor, globalEnableSwitchesTheKnobsLooksAndLeavesTheWaveDisplayMoving)
{
    forEachGlobalEnableHistory<Scene> ([] (SfxEditor& editor, bool bypassed, const std::string& why)
                                       { expectBypassLooks (editor, bypassed, why); });
}

TEST (ModEditor, hoveringOrPressingAKnobNeverChangesItsColumn)
{
    for (const bool bypassed : {false, true})
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "on");
        Scene scene (bypassed);
        const ShownOnDesktop shown (*scene.host);
        auto& mouse = *shown.mouse;
        const int column = bypassed ? 1 : 0;

        for (auto* knob : modKnobs (scene.editor()))
        {
            const auto name = knob->getName().toStdString();
            const auto centre = scene.host->getLocalPoint (knob, knob->getLocalBounds().getCentre().toFloat());
            mouse.move (centre);
            EXPECT_EQ (knob->spriteColumn, column) << name << " hovered";
            mouse.press (centre);
            EXPECT_EQ (knob->spriteColumn, column) << name << " pressed";
            mouse.drag (centre.translated (0.0f, -30.0f));
            EXPECT_EQ (knob->spriteColumn, column) << name << " dragged";
            mouse.release (centre.translated (0.0f, -30.0f));
            mouse.move ({5.0f, 390.0f});
            EXPECT_EQ (knob->spriteColumn, column) << name << " left";
            drainMessages();
        }
    }
}

TEST (ModEditor, aReopenedEditorRebindsTheKnobsAndCutsTheWaveDisplaysEdgesFromTheBackgroundOnItsFirstPaint)
{
    Scene scene;
    auto& sfx = scene.processor->sfxModule;
    Scene::set (*sfx.paramDrift, 0.6f);

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening));
        if (opening > 0)
        {
            scene.host.reset();
            drainMessages();
            scene.open();
        }
        auto& editor = scene.editor();

        const std::pair<SpriteKnob*, juce::RangedAudioParameter*> bound[] = {
            {&editor.modKnob, sfx.paramMod},
            {&editor.depthKnob, sfx.paramDepth},
            {&editor.driftKnob, sfx.paramDrift},
            {&editor.analogKnob, sfx.paramAnalog},
        };
        for (const auto& [knob, parameter] : bound)
        {
            EXPECT_EQ (knob->getControlParameter(), parameter) << knob->getName();
            EXPECT_NEAR (knob->getValue(), parameter->getValue(), 1.0e-6) << knob->getName();
        }

        auto& display = editor.modOscilloscope;
        EXPECT_FALSE (display.getFeatherImage().isValid()) << "nothing is cut before the first paint";
        snapshotAt (display, 1.0f);
        const auto& overlay = display.getFeatherImage();
        ASSERT_TRUE (overlay.isValid()) << "the first paint cuts the edges";
        ASSERT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 300, 136));

        // The leftmost column is the background under the display, fully opaque.
        const auto& background = GraphicsResource::getInstance()->getImage (0, "mod-background");
        for (const int row : {0, 68, 135})
        {
            const auto pixel = overlay.getPixelAt (0, row), under = background.getPixelAt (560, 117 + row);
            EXPECT_EQ (pixel.getAlpha(), 255) << row;
            EXPECT_NEAR (pixel.getRed(), under.getRed(), 2) << row;
            EXPECT_NEAR (pixel.getGreen(), under.getGreen(), 2) << row;
            EXPECT_NEAR (pixel.getBlue(), under.getBlue(), 2) << row;
        }
    }
}

namespace
{
/** Records every change the editor hears of. */
struct ListeningEditor : public SfxEditor
{
    using SfxEditor::SfxEditor;

    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        heard.push_back (parameterIndex);
        SfxEditor::parameterValueChanged (parameterIndex, newValue);
    }

    std::vector<int> heard;
};
} // namespace

TEST (ModEditor, aModeChangeFromTheHostChangesTheWavesWithoutTheEditor)
{
    ModEditorScene<ListeningEditor> scene;
    auto& mod = *scene.processor;
    auto& editor = scene.editor();
    auto& display = editor.modOscilloscope;
    auto& node = *mod.sfxModule.modOscilloscopeParameters;
    snapshotAt (display, 1.0f);
    ASSERT_EQ (display.getWaves().size(), ModOscilloscopeParameters::numWaves);

    for (const int mode : {3, 1, 4})
    {
        SCOPED_TRACE ("mode " + juce::String (mode));
        editor.heard.clear();

        // On the audio thread, as the VST3 wrapper applies it; then the message thread's turn that
        // loads the mode's document. The editor's own timer, which hands it what other threads
        // changed, does not run.
        editor.stopTimer();
        auto& choice = *mod.modeManager->modeParameter;
        {
            const ScopedWatchdog watchdog ("the mode set on the audio thread");
            std::thread audio (
                [&]
                {
                    juce::AudioBuffer<float> buffer (2, Scene::blockSize);
                    juce::MidiBuffer midi;
                    buffer.clear();
                    setAsVst3Does (choice, choice.convertTo0to1 ((float)mode));
                    mod.processBlock (buffer, midi);
                });
            audio.join();
        }
        drainMessages();
        mod.deliverAudioThreadSignals();
        drainMessages();

        EXPECT_TRUE (editor.heard.empty()) << "the editor heard of the change";
        auto& waves = display.getWaves();
        ASSERT_EQ (waves.size(), 2 * ModOscilloscopeParameters::numWaves) << "a new set fades in over the old";
        for (int w = 0; w < ModOscilloscopeParameters::numWaves; ++w)
        {
            EXPECT_EQ (waves[w]->fadeStage, ModOscilloscope::Wave::appearing) << w;
            EXPECT_EQ (waves[w]->frequency, node.waveParameters[(size_t)w].frequency->get()) << w;
            EXPECT_EQ (waves[w + ModOscilloscopeParameters::numWaves]->fadeStage, ModOscilloscope::Wave::disappearing)
                << w;
        }

        // The editor hears of it only from its timer.
        editor.timerCallback();
        EXPECT_EQ (editor.heard, std::vector<int>{choice.getParameterIndex()});

        // The old set fades out over the next frames.
        SteppedClock clock (display);
        for (int frame = 0; frame < 40; ++frame)
            clock.nextPhase();
        EXPECT_EQ (display.getWaves().size(), ModOscilloscopeParameters::numWaves);
    }
}

TEST (ModEditor, automatingEveryParameterOnTheAudioThreadWithTheEditorOpenAllocatesAndPostsNothing)
{
    Scene scene;
    auto& editor = scene.editor();
    auto& mod = *scene.processor;
    const auto cost = automateEveryParameterAsTheHostDoes (mod, Scene::blockSize);
    EXPECT_EQ (cost.heapOperations, 0u);
    EXPECT_EQ (cost.posted, 0u);

    // The message thread picks the flags up: the mode's document, then the editor's and the shared tick.
    drainMessages();
    mod.deliverAudioThreadSignals();
    drainMessages();
    scene.tick();

    auto& sfx = mod.sfxModule;
    const std::pair<SpriteKnob*, juce::AudioProcessorParameter*> bound[] = {
        {&editor.modKnob, sfx.paramMod},
        {&editor.depthKnob, sfx.paramDepth},
        {&editor.driftKnob, sfx.paramDrift},
        {&editor.analogKnob, sfx.paramAnalog},
        {&editor.inputKnob, mod.inOutGain.inputGainParameter},
        {&editor.outputKnob, mod.inOutGain.outputGainParameter},
    };
    for (const auto& [knob, parameter] : bound)
        EXPECT_NEAR (knob->getValue(), parameter->getValue(), 1.0e-6) << knob->getName();

    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
        EXPECT_EQ (field->getText(), field->parameter->getCurrentValueAsText() + " " + field->parameter->getLabel());

    // The last value, 0.4, is off: every knob shows it.
    expectBypassLooks (editor, true, "global enable automated to 0.4");
}

TEST (ModEditor, aClosedEditorLeavesNoListenerOnAnyParameterOrNodeWhileAudioRuns)
{
    Scene scene;
    scene.host.reset();
    auto& mod = *scene.processor;

    std::map<juce::AudioProcessorParameter*, int> before;
    for (auto* parameter : listenedParameters (mod))
        before[parameter] = countListeners (*parameter);

    openAndCloseWhileAudioRuns (scene,
                                [&] {
                                    EXPECT_GT (countListeners (*mod.getGlobalEnable()), before[mod.getGlobalEnable()])
                                        << "an open editor listens";
                                });

    for (auto* parameter : listenedParameters (mod))
        EXPECT_EQ (countListeners (*parameter), before[parameter]) << parameter->getName (64);
}

TEST (ModEditor, snapshotsAtBothDensitiesShowNoMissingPictureAndNoMeterWithoutASource)
{
    Scene scene;
    auto& editor = scene.editor();
    Scene::set (*scene.processor->sfxModule.paramDrift, 0.6f);
    SteppedClock clock (editor.modOscilloscope);
    for (int frame = 0; frame < 12; ++frame)
        clock.nextPhase();

    for (const float scale : {1.0f, 2.0f})
    {
        const auto snapshot = snapshotAt (editor, scale);
        ASSERT_EQ (snapshot.getWidth(), juce::roundToInt (900 * scale));
        EXPECT_FALSE (hasOpaqueMagenta (snapshot)) << "a picture the catalogue lacks at " << scale << "x";

        for (auto* meter :
             {&editor.inputMeter[0], &editor.inputMeter[1], &editor.outputMeter[0], &editor.outputMeter[1]})
        {
            EXPECT_EQ (redPixelsInside (snapshot, *meter, scale), 0) << meter->getName() << " at " << scale << "x";
        }

        keepSnapshot (snapshot, "mod-editor@" + juce::String ((int)scale) + "x");
    }

    // The bypassed looks, for a person to compare.
    Scene::set (*scene.processor->getGlobalEnable(), 0.0f);
    editor.bypassImage.setAlpha (1.0f);
    keepSnapshot (snapshotAt (editor, 1.0f), "mod-editor-bypassed@1x");
}

} // namespace mod_editor_tests

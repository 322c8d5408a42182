// Korvo Mod's editor after its layout: the knobs' sheets, the mode selectors, and the wave
// display over the processor's node (its edges cut from the background, its waves moved by the
// host's mode without the editor). What every single-module editor shares is in
// SingleModuleEditorTests.

#include "products/SingleProductRows.h"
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
using SteppedClock = KorvoModRow::SteppedClock;
} // namespace

TEST (ModEditor, theWaveDisplayListensToTheProcessorsWaveNodeUntilTheEditorCloses)
{
    Scene scene;
    scene.host.reset();
    std::unique_ptr<juce::AudioProcessorEditor> editor (scene.processor->createEditorIfNeeded());

    // The display listens to the processor's own node: a wave parameter set there reaches it.
    auto& node = *scene.processor->sfxModule.modOscilloscopeParameters;
    auto& amplitude = *node.waveParameters[1].amplitude;
    EXPECT_GT (countListeners (amplitude), 0);
    const auto before = countListeners (amplitude);
    editor.reset();
    EXPECT_LT (countListeners (amplitude), before) << "the display let go of the node";
    EXPECT_EQ (scene.processor->getActiveEditor(), nullptr);
}

TEST (ModEditor, theKnobsReadTheirSheetsDownTwoColumnsOf128Rows)
{
    Scene scene;
    auto& editor = scene.editor();

    const std::pair<SpriteKnob*, const char*> knobs[] = {
        {&editor.modKnob, "pro-knob"},
        {&editor.depthKnob, "mod-tweak-knob"},
        {&editor.driftKnob, "pro-knob"},
        {&editor.analogKnob, "mod-tweak-knob"},
    };
    for (const auto& [knob, sheet] : knobs)
    {
        const auto name = knob->getName().toStdString();
        EXPECT_EQ (knob->imageResourceName, sheet) << name;
        EXPECT_TRUE (knob->vertical) << name << ": positions run down the sheet's 128 rows";
        EXPECT_EQ (knob->rows, 128) << name;
        EXPECT_EQ (knob->columns, 2) << name;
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

} // namespace mod_editor_tests

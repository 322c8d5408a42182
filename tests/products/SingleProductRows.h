#pragma once

// The six single-module products as rows of one table: each row names its product's editor and
// processor and what differs between them (the controls bound to parameters, the bars, the meter
// nodes an editor reads, the bypassed looks, the tooltips, the bubbles and the pop-up panels), so
// that a behaviour every editor shares is written once and run for each product.

#include "products/EditorInspection.h"
#include "products/comp/CompEditorScene.h"
#include "products/max/MaxEditorScene.h"
#include "products/mod/ModEditorScene.h"
#include "products/sat/SatEditorScene.h"
#include "products/tone/ToneEditorScene.h"
#include "products/transient/TransientEditorScene.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
/** A control bound to a host parameter, as it stands after the message thread caught up. */
struct BoundControl
{
    juce::Component* control;
    juce::String name;
    double shown;
    juce::AudioProcessorParameter* parameter;
};

inline BoundControl bound (juce::Slider& control, juce::AudioProcessorParameter* parameter)
{
    return {&control, control.getName(), control.getValue(), parameter};
}

/** A control's value bubble: where the layout puts it, its picture and the parameter it shows. */
struct ValueBubbleRow
{
    juce::String owner;
    ValueEditor* bubble;
    juce::RangedAudioParameter* parameter;
    const char* image;
    juce::Rectangle<int> bounds;
};

/** The three pop-ups' panels, in the order the editors add them. */
struct PopUpPanels
{
    juce::Rectangle<int> browser, deleteDialog, saveDialog;
};

inline const PopUpPanels panelsAt900{{367, 59, 289, 293}, {367, 59, 289, 144}, {303, 59, 418, 200}};
inline const PopUpPanels panelsAt789{{315, 59, 289, 293}, {315, 59, 289, 144}, {251, 59, 418, 200}};

/** Plays a single-module product: blocks of a stereo signal whose sample s of block b the function gives. */
template <typename Processor>
void playSignal (Processor& processor, int blocks, const std::function<float (int channel, int block, int s)>& signal)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, signal (ch, block, s));
        processor.processBlock (buffer, midi);
    }
}

/** A row's product and editor, and what a row gives when its product adds nothing to a shared check. */
template <typename P, typename E, const GraphicsResource::SpriteSheetRow* (*spriteSheets)()> struct RowOf
{
    using Processor = P;
    using Editor = E;
    template <typename OpenedEditor = E> using SceneWith = SingleEditorScene<P, OpenedEditor, spriteSheets>;
    using Scene = SceneWith<>;

    static std::vector<float> automationValues() { return {0.25f, 0.75f, 0.4f}; }
    template <typename Scene> static std::function<void()> watchAutomation (Scene&)
    {
        return [] {};
    }
    template <typename Scene> static void whileOpen (Scene&) {}
    template <typename Scene> static void beforeBypassHistory (Scene&) {}
    template <typename Scene> static void beforeValueBubbles (Scene&) {}
    template <typename Editor> static std::vector<juce::Component*> ownBars (Editor&) { return {}; }
    template <typename Editor> static void afterSnapshot (Editor&) {}
    template <typename Editor> static std::vector<juce::Component*> withoutTooltip (Editor&) { return {}; }
    template <typename Editor> static std::vector<SpriteSlider*> oneColumnKnobs (Editor&) { return {}; }
};

template <typename Editor> std::vector<juce::Component*> modeSelectorsOf (Editor& e)
{
    std::vector<juce::Component*> selectors;
    for (auto* selector : e.moduleDisplay->modeSelectors)
        selectors.push_back (selector);
    return selectors;
}

/** The tooltips over the preset bar and the trims, which every 900-wide editor places alike. */
template <typename Editor> std::vector<TooltipRow> headerTooltipsAt900 (Editor& e, int outputX)
{
    return {
        {"tooltip-bypass", 668, 53, 222, 81, {&e.bypassButton}},
        {"tooltip-preset", 382, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
        {"tooltip-toggle", 590, 53, 280, 100, {&e.tooltipToggleButton}},
        {"tooltip-save-new", 582, 53, 257, 81, {&e.presetSaveButton}},
        {"tooltip-history", 182, 53, 224, 81, {&e.undoButton, &e.redoButton}},
        {"tooltip-input", 245, 221, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
        {"tooltip-output", outputX, 221, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
    };
}

inline std::vector<TooltipRow> withRows (std::vector<TooltipRow> rows, std::initializer_list<TooltipRow> more)
{
    rows.insert (rows.end(), more);
    return rows;
}

/** The looks of a module control that keeps one column for every mouse state: the bypassed one
    while bypassed, the first otherwise. */
inline void expectOneColumnLooks (SpriteSlider& control, bool bypassed, const std::string& why)
{
    const int column = bypassed ? 1 : 0;
    const auto name = control.getName().toStdString();
    EXPECT_EQ (control.isEnabled(), !bypassed) << name << ": " << why;
    EXPECT_EQ (control.normalState, column) << name << ": " << why;
    EXPECT_EQ (control.overState, column) << name << " looks the same hovered: " << why;
    EXPECT_EQ (control.downState, column) << name << " looks the same pressed: " << why;
    EXPECT_EQ (control.spriteColumn, column) << name << ": " << why;
}

/** The trims' enabled state and column, and the fields' enabled state. */
template <typename Editor> void expectTrimsEnabled (Editor& editor, bool bypassed, const std::string& why)
{
    for (auto* knob : {&editor.inputKnob, &editor.outputKnob})
    {
        EXPECT_EQ (knob->isEnabled(), !bypassed) << knob->getName() << ": " << why;
        EXPECT_EQ (knob->spriteColumn, bypassed ? 3 : 0) << knob->getName() << ": " << why;
    }
    for (auto* field : {&editor.inputGainEditor, &editor.outputGainEditor})
        EXPECT_EQ (field->isEnabled(), !bypassed) << field->getName() << ": " << why;
}

/** A fader as the post-layout steps leave it: where its thumb travels, the thumb's size, whether only
    the thumb takes presses and whether its sheet runs backwards. */
struct FaderRow
{
    SpriteLinearSlider& fader;
    int railStart, railEnd, thumbWidth, thumbHeight;
    bool thumbOnly, reversed;
};

template <size_t N> void expectFaderRows (const FaderRow (&rows)[N])
{
    for (const auto& row : rows)
    {
        const auto name = row.fader.getName().toStdString();
        EXPECT_EQ (row.fader.railStart, row.railStart) << name;
        EXPECT_EQ (row.fader.railEnd, row.railEnd) << name;
        EXPECT_EQ (row.fader.thumbWidth, row.thumbWidth) << name;
        EXPECT_EQ (row.fader.thumbHeight, row.thumbHeight) << name;
        EXPECT_EQ (row.fader.thumbOnlyHitTest, row.thumbOnly) << name;
        EXPECT_EQ (row.fader.reversed, row.reversed) << name;
    }
}

/** A vertical fader's thumb centre at the top, the middle and the bottom of its travel, which the
    mouse covers one to one. */
inline void expectThumbTravel (SpriteLinearSlider& fader, float centreX, float centreAtTop, float centreAtBottom)
{
    const auto name = fader.getName().toStdString();
    for (const double value : {1.0, 0.5, 0.0})
    {
        fader.setValue (value, juce::dontSendNotification);
        const auto thumb = fader.getThumbBounds();
        EXPECT_FLOAT_EQ (thumb.getCentreY(), centreAtTop + (centreAtBottom - centreAtTop) * (float)(1.0 - value))
            << name << " at " << value;
        EXPECT_FLOAT_EQ (thumb.getCentreX(), centreX) << name << " at " << value;
    }
    EXPECT_EQ (fader.getMouseDragSensitivity(), (int)(centreAtBottom - centreAtTop))
        << name << ": the mouse moves the thumb one to one";
}

// Korvo Comp -------------------------------------------------------------------------------------

struct KorvoCompRow : RowOf<CompProcessor, CompEditor, getKorvoCompSpriteSheets>
{
    static constexpr const char* name = "comp";
    static constexpr int width = 900, height = 400, modes = 6;
    static constexpr juce::uint32 disabledReadOut = 0x806e767e;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{363, 261};

    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& comp)
    {
        auto& module = comp.compressorModule;
        return {comp.inputMeter, comp.outputMeter, module.reductionMeter, module.sidechainInputMeter,
                module.sidechainGRMeter};
    }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& comp)
    {
        return {comp.getGlobalEnable(), comp.compressorModule.paramSidechainAmount};
    }

    // 0.005 and 0.25 put Comp and Sidechain Amount on either side of their bypass threshold.
    static std::vector<float> automationValues() { return {0.25f, 0.005f, 0.75f, 0.4f}; }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& comp = *scene.processor;
        auto& module = comp.compressorModule;
        return {bound (e.compAmountKnob, module.paramComp), bound (e.compColorKnob, module.paramCompColor),
                bound (e.sidechainValue, module.paramSidechainAmount),
                bound (e.inputKnob, comp.inOutGain.inputGainParameter),
                bound (e.outputKnob, comp.inOutGain.outputGainParameter)};
    }

    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            auto& amount = *scene.processor->compressorModule.paramSidechainAmount;
            EXPECT_EQ (scene.editor().sidechainValue.textEditor.getText(),
                       amount.getCurrentValueAsText() + amount.getLabel());
        };
    }

    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e) { return {&e.compAmountKnob, &e.compColorKnob}; }

    static std::vector<SimpleVolumeMeter*> compBars (Editor& e)
    {
        return {&e.compGRMeter[0],      &e.compGRMeter[1],      &e.sidechainInMeter[0],
                &e.sidechainInMeter[1], &e.sidechainGRMeter[0], &e.sidechainGRMeter[1]};
    }

    static std::vector<juce::Component*> ownBars (Editor& e)
    {
        const auto bars = compBars (e);
        return {bars.begin(), bars.end()};
    }

    /** Plays a block of a loud tone through a meter node alone, as its graph does while it renders. */
    static void feed (kwfx::VolumeMeter& node, float level)
    {
        juce::AudioBuffer<float> buffer (2, Scene::blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < Scene::blockSize; ++s)
                buffer.setSample (ch, s, level * (float)std::sin (0.05 * s));
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : {&editor.compAmountKnob, &editor.compColorKnob})
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimsEnabled (editor, bypassed, why);

        auto& readOut = editor.sidechainValue;
        EXPECT_EQ (readOut.isEnabled(), !bypassed) << why;
        EXPECT_EQ (readOut.stateColours[readOut.getState()], juce::Colour (bypassed ? disabledReadOut : 0xd9ccdff6))
            << "the read-out's text colour: " << why;

        for (auto* bar : compBars (editor))
        {
            EXPECT_TRUE (bar->isEnabled()) << bar->getName() << ": " << why;
            EXPECT_TRUE (bar->isTimerRunning()) << bar->getName() << " keeps polling: " << why;
        }

        // The bars show what their nodes read, bypassed or not.
        feed (*editor.processor.compressorModule.sidechainInputMeter, 0.5f);
        for (auto* bar : {&editor.sidechainInMeter[0], &editor.sidechainInMeter[1]})
        {
            bar->timerCallback();
            EXPECT_GT (bar->bars[0].level, 0.0f) << bar->getName() << ": " << why;
        }
    }

    /** Compressing and ducking, so the bars have something to show: a loud main input and a loud key. */
    static void prepareSnapshot (Scene& scene)
    {
        auto& editor = scene.editor();
        auto& comp = *scene.processor;
        Scene::set (*comp.compressorModule.paramComp, 0.8f);
        Scene::set (*comp.compressorModule.paramSidechainAmount, 0.6f);
        comp.enableAllBuses();
        comp.prepareToPlay (Scene::sampleRate, Scene::blockSize);
        juce::AudioBuffer<float> buffer (4, Scene::blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            for (int s = 0; s < Scene::blockSize; ++s, phase += 0.03)
                for (int ch = 0; ch < 4; ++ch)
                    buffer.setSample (ch, s, 0.9f * (float)std::sin (phase * (ch < 2 ? 1.0 : 1.7)));
            comp.processBlock (buffer, midi);
        }
        drainMessages();
        scene.tick();
        for (auto* bar : compBars (editor))
            bar->timerCallback();
        EXPECT_GT (editor.compGRMeter[0].bars[0].level, 0.0f) << "the compressor reduces";
        EXPECT_GT (editor.sidechainGRMeter[0].bars[0].level, 0.0f) << "the key ducks";
    }

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->compressorModule;
        return {
            {"compAmountKnob", e.compAmountKnob.valueEditor.get(), module.paramComp, "value-editor", {96, 63, 51, 32}},
            {"compColorKnob",
             e.compColorKnob.valueEditor.get(),
             module.paramCompColor,
             "value-editor",
             {96, 253, 51, 32}}};
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.compAmountKnob.valueEditor.get(), e.compColorKnob.valueEditor.get()};
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"tooltip-comp-amount", 172, 108, 217, 78, {&e.compAmountKnob}},
                             {"tooltip-comp-color", 138, 266, 266, 78, {&e.compColorKnob}},
                             {"tooltip-ind-sidechain", 382, 99, 316, 100, {&e.sidechainValue}},
                             {"tooltip-comp-gr", 542, 265, 277, 79, {&e.compGRMeter[0], &e.compGRMeter[1]}},
                             {"tooltip-dyn-mode-select", 363, 272, 354, 83, modeSelectorsOf (e)},
                         });
    }

    static std::vector<juce::Component*> withoutTooltip (Editor& e)
    {
        return {&e.sidechainInMeter[0], &e.sidechainInMeter[1], &e.sidechainGRMeter[0], &e.sidechainGRMeter[1]};
    }
};

// Korvo Max --------------------------------------------------------------------------------------

struct KorvoMaxRow : RowOf<MaxProcessor, MaxEditor, getKorvoMaxSpriteSheets>
{
    static constexpr const char* name = "max";
    static constexpr int width = 900, height = 400, modes = 5;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{368, 261};

    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& max)
    {
        std::vector<kwfx::Processor*> nodes{max.inputMeter, max.outputMeter};
        for (auto* band : max.maxModule.bandMeters)
            nodes.push_back (band);
        return nodes;
    }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& max)
    {
        std::vector<juce::AudioProcessorParameter*> parameters;
        for (auto* band : max.maxModule.bandMeters)
            for (auto* parameter : band->getParameters())
                parameters.push_back (parameter);
        return parameters;
    }

    static std::vector<float> automationValues() { return {0.25f, 0.75f, 0.4f, 1.0f}; }

    static std::vector<DraggableParamValue*> readOutsOf (Editor& e)
    {
        return {&e.lowAmountValue, &e.midAmountValue, &e.highAmountValue, &e.lowCrossoverValue, &e.highCrossoverValue};
    }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& max = *scene.processor;
        auto& module = max.maxModule;
        return {bound (e.multiSlider, module.paramMulti),
                bound (e.maxSlider, module.paramMax),
                bound (e.lowAmountValue, module.paramLowAmount),
                bound (e.midAmountValue, module.paramMidAmount),
                bound (e.highAmountValue, module.paramHighAmount),
                bound (e.lowCrossoverValue, module.paramLowCrossover),
                bound (e.highCrossoverValue, module.paramHighCrossover),
                bound (e.inputKnob, max.inOutGain.inputGainParameter),
                bound (e.outputKnob, max.inOutGain.outputGainParameter)};
    }

    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            auto& editor = scene.editor();
            for (auto* readOut : readOutsOf (editor))
                EXPECT_TRUE (
                    readOut->textEditor.getText().startsWith (readOut->textEditor.parameter->getCurrentValueAsText()))
                    << readOut->getName() << ": " << readOut->textEditor.getText();

            const int character = scene.processor->maxModule.paramMaxCharacter->getIndex();
            for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
                EXPECT_EQ (editor.maxCharacterButton[i].getToggleState(), (int)i == character) << "button " << i;
        };
    }

    /** Plays blocks of a loud two-tone signal, so every band is pushed down and pulled up. */
    static void play (Processor& max, int blocks)
    {
        playSignal (max, blocks,
                    [] (int, int block, int i)
                    {
                        const double phase = block * Scene::blockSize + i;
                        const auto low =
                            std::sin (phase * juce::MathConstants<double>::twoPi * 60.0 / Scene::sampleRate);
                        const auto high =
                            std::sin (phase * juce::MathConstants<double>::twoPi * 5000.0 / Scene::sampleRate);
                        // Loud in the first half of each block and quiet in the second: both directions work.
                        const auto envelope = i < Scene::blockSize / 2 ? 0.9 : 0.01;
                        return (float)(envelope * (0.6 * low + 0.4 * high));
                    });
    }

    /** The sheet row a character button shows while hovered or not and pressed or not. */
    static int rowShown (SpriteParamRadioButton& button, bool hovered, bool pressed)
    {
        // As the button paints: the last state stands for every later one.
        const auto index = juce::jlimit (0, SpriteButton::numStates - 1, button.getStateIndex (hovered, pressed));
        const auto frame = button.sprites[(size_t)index];
        EXPECT_EQ (frame.x, 0) << "one column";
        return frame.y;
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* fader : {&editor.multiSlider, &editor.maxSlider})
            expectOneColumnLooks (*fader, bypassed, why);

        for (auto* readOut : readOutsOf (editor))
        {
            EXPECT_EQ (readOut->isEnabled(), !bypassed) << readOut->getName() << ": " << why;
            EXPECT_EQ (readOut->getState(),
                       bypassed ? DraggableParamValue::disabledState : DraggableParamValue::normalState)
                << readOut->getName() << ": " << why;
        }

        const int character = editor.processor.maxModule.paramMaxCharacter->getIndex();
        for (size_t i = 0; i < editor.maxCharacterButton.size(); ++i)
        {
            auto& button = editor.maxCharacterButton[i];
            EXPECT_EQ (button.isEnabled(), !bypassed) << button.getName() << ": " << why;
            const int idle = bypassed ? 2 : ((int)i == character ? 0 : 2);
            EXPECT_EQ (rowShown (button, false, false), idle) << button.getName() << ": " << why;
        }

        expectTrimsEnabled (editor, bypassed, why);

        // The band meters keep showing what the module does.
        EXPECT_TRUE (editor.maxMeters.isEnabled()) << why;
        EXPECT_TRUE (editor.maxMeters.isVisible()) << why;
    }

    /** "Soft", so the on and off rows of the character buttons can be told apart. */
    static void beforeBypassHistory (Scene& scene)
    {
        Scene::set (*scene.processor->maxModule.paramMaxCharacter, 0.5f);
        scene.tick();
    }

    /** Every band pushed down and pulled up, each bar polled once. */
    static void prepareSnapshot (Scene& scene)
    {
        auto& max = *scene.processor;
        Scene::set (*max.maxModule.paramMulti, 1.0f);
        Scene::set (*max.maxModule.paramMax, 0.5f);
        Scene::set (*max.maxModule.paramMaxCharacter, 0.5f);
        play (max, 40);
        scene.editor().maxMeters.timerCallback();
    }

    static std::vector<juce::Component*> ownBars (Editor& e) { return {&e.maxMeters}; }

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->maxModule;
        return {{"multiSlider", e.multiSlider.valueEditor.get(), module.paramMulti, "value-editor", {56, 72, 51, 32}},
                {"maxSlider", e.maxSlider.valueEditor.get(), module.paramMax, "value-editor", {138, 72, 51, 32}}};
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.multiSlider.valueEditor.get(), e.maxSlider.valueEditor.get()};
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (
            headerTooltipsAt900 (e, 504),
            {
                {"ind-tooltip-max-amount", 130, 297, 344, 82, {&e.maxSlider}},
                {"ind-tooltip-multi-amount", 48, 297, 344, 98, {&e.multiSlider}},
                {"tooltip-max-char",
                 409,
                 191,
                 393,
                 82,
                 {&e.maxCharacterButton[0], &e.maxCharacterButton[1], &e.maxCharacterButton[2]}},
                {"tooltip-max-mode-select", 76, 274, 354, 83, modeSelectorsOf (e)},
                {"tooltip-multi-band-amount",
                 222,
                 68,
                 314,
                 100,
                 {&e.lowAmountValue, &e.midAmountValue, &e.highAmountValue}},
                {"tooltip-multi-crossover", 250, 206, 314, 100, {&e.lowCrossoverValue, &e.highCrossoverValue}},
                {"tooltip-multi-meter", 384, 233, 306, 103, {&e.maxMeters}},
            });
    }
};

// Korvo Mod --------------------------------------------------------------------------------------

struct KorvoModRow : RowOf<SfxProcessor, SfxEditor, getKorvoModSpriteSheets>
{
    static constexpr const char* name = "mod";
    static constexpr int width = 900, height = 400, modes = 5;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{368, 261};

    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& mod)
    {
        return {mod.inputMeter, mod.outputMeter, mod.sfxModule.modOscilloscopeParameters};
    }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& mod)
    {
        return {mod.getGlobalEnable()};
    }

    static std::array<SpriteKnob*, 4> modKnobs (Editor& e)
    {
        return {&e.modKnob, &e.depthKnob, &e.driftKnob, &e.analogKnob};
    }

    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e)
    {
        const auto knobs = modKnobs (e);
        return {knobs.begin(), knobs.end()};
    }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& mod = *scene.processor;
        auto& sfx = mod.sfxModule;
        return {bound (e.modKnob, sfx.paramMod),
                bound (e.depthKnob, sfx.paramDepth),
                bound (e.driftKnob, sfx.paramDrift),
                bound (e.analogKnob, sfx.paramAnalog),
                bound (e.inputKnob, mod.inOutGain.inputGainParameter),
                bound (e.outputKnob, mod.inOutGain.outputGainParameter)};
    }

    /** The wave display on a clock the test moves, a sixteenth of a second a frame. The display
        shares the count, so its own timer still reads it, stopped, once the stepper is gone. */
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

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : modKnobs (editor))
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimsEnabled (editor, bypassed, why);

        // The wave display pictures the mode, bypassed or not: it stays and keeps moving.
        auto& display = editor.modOscilloscope;
        EXPECT_TRUE (display.isVisible()) << why;
        EXPECT_TRUE (display.isEnabled()) << why;
        SteppedClock clock (display);
        const auto first = clock.nextPhase();
        EXPECT_NE (clock.nextPhase(), first) << "the waves move: " << why;
    }

    static void prepareSnapshot (Scene& scene)
    {
        Scene::set (*scene.processor->sfxModule.paramDrift, 0.6f);
        SteppedClock clock (scene.editor().modOscilloscope);
        for (int frame = 0; frame < 12; ++frame)
            clock.nextPhase();
    }

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& sfx = scene.processor->sfxModule;
        return {{"modKnob", e.modKnob.valueEditor.get(), sfx.paramMod, "value-editor", {130, 63, 51, 32}},
                {"depthKnob", e.depthKnob.valueEditor.get(), sfx.paramDepth, "value-editor", {45, 92, 51, 32}},
                {"driftKnob", e.driftKnob.valueEditor.get(), sfx.paramDrift, "value-editor", {67, 194, 51, 32}},
                {"analogKnob", e.analogKnob.valueEditor.get(), sfx.paramAnalog, "value-editor", {150, 222, 51, 32}}};
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        std::vector<juce::Component*> front;
        for (auto* knob : modKnobs (e))
            front.push_back (knob->valueEditor.get());
        return front;
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"ind-tooltip-mod-amount", 194, 98, 220, 78, {&e.modKnob}},
                             {"ind-tooltip-mod-depth", 83, 99, 232, 78, {&e.depthKnob}},
                             {"ind-tooltip-vibe-amount", 132, 218, 283, 102, {&e.driftKnob}},
                             {"ind-tooltip-vibe-analog", 187, 218, 284, 102, {&e.analogKnob}},
                             {"tooltip-mod-mode-select", 69, 274, 354, 83, modeSelectorsOf (e)},
                         });
    }

    /** Nothing explains the wave display or the mode arrows. */
    static std::vector<juce::Component*> withoutTooltip (Editor& e)
    {
        return {&e.modOscilloscope, &e.moduleDisplay->prevModeButton, &e.moduleDisplay->nextModeButton};
    }
};

// Korvo Sat --------------------------------------------------------------------------------------

struct KorvoSatRow : RowOf<SaturateProcessor, SaturateEditor, getKorvoSatSpriteSheets>
{
    static constexpr const char* name = "sat";
    static constexpr int width = 900, height = 400, modes = 6;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{363, 261};

    static const PopUpPanels& popUpPanels() { return panelsAt900; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& sat)
    {
        return {sat.inputMeter, sat.outputMeter, sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter};
    }

    /** An open editor's bars listen to the reduction meter. */
    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& sat)
    {
        return {sat.saturateModule.saturationMeter->getParameters()[0]};
    }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& sat = *scene.processor;
        return {bound (e.saturationSlider, sat.saturateModule.paramSaturation),
                bound (e.satCharacterSlider, sat.saturateModule.paramSaturationCharacter),
                bound (e.inputKnob, sat.inOutGain.inputGainParameter),
                bound (e.outputKnob, sat.inOutGain.outputGainParameter)};
    }

    /** Plays blocks of a 440 Hz sine whose peak is given per channel. */
    static void play (Processor& sat, float leftPeak, float rightPeak, int blocks)
    {
        playSignal (sat, blocks,
                    [=] (int channel, int block, int s)
                    {
                        const auto phase = juce::MathConstants<double>::twoPi * 440.0 * (block * Scene::blockSize + s) /
                                           Scene::sampleRate;
                        return (channel == 0 ? leftPeak : rightPeak) * (float)std::sin (phase);
                    });
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        expectOneColumnLooks (editor.saturationSlider, bypassed, why + " (the saturation sheet's bypassed column)");

        auto& character = editor.satCharacterSlider;
        EXPECT_EQ (character.isEnabled(), !bypassed) << why;
        EXPECT_EQ (character.spriteColumn, 0) << "the character sheet has one column: " << why;
        EXPECT_EQ (character.normalState + character.overState + character.downState, 0) << why;

        expectTrimsEnabled (editor, bypassed, why);
        EXPECT_TRUE (editor.meters.isVisible()) << "the bars go on showing: " << why;
    }

    /** Some level on every bar, so that the picture shows them. */
    static void prepareSnapshot (Scene& scene)
    {
        auto& sat = *scene.processor;
        for (auto* node :
             {sat.saturateModule.satInputMeter, sat.saturateModule.saturationMeter, sat.inputMeter, sat.outputMeter})
            node->setMillisecondClock ([] { return 1000u; });
        Scene::set (*sat.saturateModule.paramSaturation, 0.6f);
        Scene::set (*sat.saturateModule.paramSaturationCharacter, 0.7f);
        play (sat, 0.5f, 0.3f, 20);
        scene.tick();
        scene.editor().meters.timerCallback();
    }

    static std::vector<juce::Component*> ownBars (Editor& e) { return {&e.meters}; }

    // Off its default, so the flipped bubble shows a signed value.
    static void beforeValueBubbles (Scene& scene)
    {
        scene.processor->saturateModule.paramSaturationCharacter->setValueNotifyingHost (0.25f);
    }

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->saturateModule;
        return {{"saturationSlider",
                 e.saturationSlider.valueEditor.get(),
                 module.paramSaturation,
                 "value-editor",
                 {97, 70, 51, 32}},
                {"satCharacterSlider",
                 e.satCharacterSlider.valueEditor.get(),
                 module.paramSaturationCharacter,
                 "value-editor-flip",
                 {758, 261, 51, 32}}};
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.saturationSlider.valueEditor.get(), e.satCharacterSlider.valueEditor.get()};
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return withRows (headerTooltipsAt900 (e, 628),
                         {
                             {"ind-tooltip-sat-amount", 190, 154, 353, 102, {&e.saturationSlider}},
                             {"tooltip-ind-sat-character", 508, 262, 326, 79, {&e.satCharacterSlider}},
                             {"tooltip-sat-mode-select", 361, 272, 354, 83, modeSelectorsOf (e)},
                             {"tooltip-ind-sat-meters", 526, 262, 344, 79, {&e.meters}},
                         });
    }
};

// Korvo Tone -------------------------------------------------------------------------------------

struct KorvoToneRow : RowOf<ToneProcessor, ToneEditor, getKorvoToneSpriteSheets>
{
    static constexpr const char* name = "tone";
    static constexpr int width = 789, height = 620, modes = 6;

    // The first mode selector's picture once the editor spreads them.
    static constexpr juce::Point<int> firstSelector{366, 153};

    static const PopUpPanels& popUpPanels() { return panelsAt789; }

    static std::vector<kwfx::Processor*> listenedNodes (Processor& tone) { return {tone.inputMeter, tone.outputMeter}; }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& tone)
    {
        return {tone.getGlobalEnable()};
    }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& tone = *scene.processor;
        auto& module = tone.toneModule;
        std::vector<BoundControl> controls;
        for (size_t band = 0; band < 5; ++band)
            controls.push_back (bound (e.eqSlider[band], module.paramToneBandGain[band]));
        for (auto control :
             {bound (e.eqSlider[5], module.paramExciterGain), bound (e.lpfSlider, module.paramToneLPF),
              bound (e.hpfSlider, module.paramToneHPF), bound (e.lpfSlopeKnob, module.paramToneLPFSlope),
              bound (e.hpfSlopeKnob, module.paramToneHPFSlope), bound (e.inputKnob, tone.inOutGain.inputGainParameter),
              bound (e.outputKnob, tone.inOutGain.outputGainParameter)})
            controls.push_back (control);
        return controls;
    }

    static std::function<void()> watchAutomation (Scene& scene)
    {
        return [&scene]
        {
            const auto air = scene.processor->toneModule.paramExciterGain->get();
            EXPECT_EQ (alphaByte (scene.editor().airGlow), juce::roundToInt (0.8f * air * 255.0f));
        };
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto& fader : editor.eqSlider)
            expectOneColumnLooks (fader, bypassed, why);
        for (SpriteSlider* fader : {&editor.lpfSlider, &editor.hpfSlider})
            expectOneColumnLooks (*fader, bypassed, why);

        for (auto* knob : {&editor.lpfSlopeKnob, &editor.hpfSlopeKnob})
            expectFourColumnKnobLooks (*knob, bypassed, why);
        expectTrimLooks (editor, bypassed, why);

        EXPECT_EQ (editor.airGlow.isVisible(), !bypassed) << why;

        // The curve, the analyser and its button keep working.
        EXPECT_TRUE (editor.eqCurveView.isEnabled()) << why;
        EXPECT_TRUE (editor.eqCurveView.isVisible()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayComponent.isVisible()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayButton.isEnabled()) << why;
        EXPECT_TRUE (editor.eqFFTDisplayButton.getToggleState()) << why;
    }

    static void prepareSnapshot (Scene&) {}

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& tone = scene.processor->toneModule;
        std::vector<ValueBubbleRow> rows;
        for (int band = 0; band < 6; ++band)
            rows.push_back ({"eqSlider[" + juce::String (band) + "]",
                             e.eqSlider[band].valueEditor.get(),
                             band < 5 ? tone.paramToneBandGain[band] : tone.paramExciterGain,
                             "value-editor",
                             {98 + 108 * band, 324, 51, 32}});
        rows.push_back (
            {"lpfSlider", e.lpfSlider.valueEditor.get(), tone.paramToneLPF, "value-editor-large", {593, 559, 63, 32}});
        rows.push_back (
            {"hpfSlider", e.hpfSlider.valueEditor.get(), tone.paramToneHPF, "value-editor-large", {137, 559, 63, 32}});
        for (int band = 0; band < 5; ++band)
            rows.push_back ({"frequency bubble " + juce::String (band),
                             e.eqCurveView.valueEditorSlots[(size_t)band]->editor.get(),
                             tone.paramToneBandFreq[band],
                             "value-editor",
                             {139 + 119 * band, 153, 51, 32}});
        return rows;
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        std::vector<juce::Component*> front;
        for (auto& slider : e.eqSlider)
            front.push_back (slider.valueEditor.get());
        front.push_back (e.lpfSlider.valueEditor.get());
        front.push_back (e.hpfSlider.valueEditor.get());
        for (auto& slot : e.eqCurveView.valueEditorSlots)
            front.push_back (slot->editor.get());
        return front;
    }

    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return {
            {"tooltip-bypass", 565, 53, 222, 81, {&e.bypassButton}},
            {"tooltip-preset", 299, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
            {"tooltip-toggle", 482, 53, 280, 100, {&e.tooltipToggleButton}},
            {"tooltip-save-new", 505, 53, 257, 81, {&e.presetSaveButton}},
            {"tooltip-history", 131, 53, 224, 81, {&e.undoButton, &e.redoButton}},
            {"tone-tooltip-input", 3, 149, 357, 83, {&e.inputKnob, &e.inputGainEditor}},
            {"tone-tooltip-output", 522, 149, 268, 83, {&e.outputKnob, &e.outputGainEditor}},
            {"tooltip-air", 419, 494, 275, 81, {&e.eqSlider[5]}},
            {"tooltip-filters", 226, 408, 337, 103, {&e.lpfSlider, &e.hpfSlider}},
            {"tooltip-hpf-slope", 90, 446, 198, 87, {&e.hpfSlopeKnob}},
            {"tooltip-lpf-slope", 503, 446, 198, 87, {&e.lpfSlopeKnob}},
            {"tooltip-sub-eq", 90, 494, 173, 81, {&e.eqSlider[0]}},
            {"tooltip-low-eq", 198, 494, 173, 81, {&e.eqSlider[1]}},
            {"tooltip-mid-eq", 306, 494, 173, 81, {&e.eqSlider[2]}},
            {"tooltip-hi-mid-eq", 278, 494, 197, 81, {&e.eqSlider[3]}},
            {"tooltip-high-eq", 411, 494, 171, 81, {&e.eqSlider[4]}},
            {"tooltip-tone-display", 88, 322, 306, 103, {&e.eqCurveView}},
            {"tooltip-tone-mode-select", 363, 162, 354, 83, modeSelectorsOf (e)},
        };
    }
};

// Korvo Transient --------------------------------------------------------------------------------

struct KorvoTransientRow : RowOf<TransientProcessor, TransientEditor, getKorvoTransientSpriteSheets>
{
    static constexpr const char* name = "transient";
    static constexpr int width = 789, height = 400, modes = 0;

    static const PopUpPanels& popUpPanels() { return panelsAt789; }

    /** The meters' nodes, and the shaper's and the display node's, which the display reads. */
    static std::vector<kwfx::Processor*> listenedNodes (Processor& transient)
    {
        return {transient.inputMeter, transient.outputMeter, transient.transientModule.transientShaper,
                transient.transientModule.transientDisplayParams};
    }

    static std::vector<juce::AudioProcessorParameter*> listenedWhileOpen (Processor& transient)
    {
        return {transient.getGlobalEnable()};
    }

    static void whileOpen (Scene& scene) { scene.editor().transientDisplay.timerCallback(); }

    static std::vector<SpriteSlider*> oneColumnKnobs (Editor& e) { return {&e.transientKnob, &e.shapeKnob}; }

    static std::vector<BoundControl> boundControls (Scene& scene)
    {
        auto& e = scene.editor();
        auto& transient = *scene.processor;
        return {bound (e.transientKnob, transient.transientModule.paramTransient),
                bound (e.shapeKnob, transient.transientModule.paramTransientShape),
                bound (e.inputKnob, transient.inOutGain.inputGainParameter),
                bound (e.outputKnob, transient.inOutGain.outputGainParameter)};
    }

    /** The display draws the curve the automated controls gave the shaper, as a new one would. */
    static std::function<void()> watchAutomation (Scene& scene)
    {
        auto& display = scene.editor().transientDisplay;
        display.timerCallback();
        return [&scene, &display, curveAtStart = display.getCurvePoints()]
        {
            display.timerCallback();
            auto& module = scene.processor->transientModule;
            TransientDisplay fresh (*module.transientShaper, *module.transientDisplayParams);
            fresh.setSize (display.getWidth(), display.getHeight());
            EXPECT_NE (fresh.getCurvePoints(), curveAtStart) << "the automation moved the curve";
            EXPECT_EQ (display.getCurvePoints(), fresh.getCurvePoints());
        };
    }

    static void expectBypassLooks (Editor& editor, bool bypassed, const std::string& why)
    {
        for (auto* knob : {&editor.transientKnob, &editor.shapeKnob})
            expectOneColumnLooks (*knob, bypassed, why);
        expectTrimLooks (editor, bypassed, why);

        // The display keeps running; while bypassed the overlay lies over it and over the knobs.
        auto& display = editor.transientDisplay;
        EXPECT_TRUE (display.isEnabled()) << why;
        EXPECT_TRUE (display.isVisible()) << why;
        auto& overlay = editor.bypassImage;
        const bool fadingIn = juce::Desktop::getInstance().getAnimator().isAnimating (&overlay);
        EXPECT_EQ (overlay.isVisible() && (fadingIn || overlay.getAlpha() > 0.0f), bypassed) << why;
        EXPECT_GT (editor.getIndexOfChildComponent (&overlay), editor.getIndexOfChildComponent (&display));
        EXPECT_TRUE (overlay.getBounds().contains (display.getBounds()));
        for (auto* knob : {&editor.transientKnob, &editor.shapeKnob})
            EXPECT_GT (editor.getIndexOfChildComponent (&overlay), editor.getIndexOfChildComponent (knob));
    }

    /** Feeds the processor a drum-like burst after silence, so its shaper has just seen a transient. */
    static void playBurst (Processor& transient)
    {
        playSignal (transient, 8, [] (int, int, int) { return 0.0f; });

        // A decaying 100 Hz hit.
        playSignal (transient, 1,
                    [] (int, int, int s)
                    {
                        const auto t = (double)s / Scene::sampleRate;
                        return (float)(0.8 * std::exp (-t * 60.0) *
                                       std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * t));
                    });
    }

    /** Half-way up both controls, just after a hit: the curve and its marker, for a person to look at. */
    static void prepareSnapshot (Scene& scene)
    {
        auto& transient = *scene.processor;
        Scene::set (*transient.transientModule.paramTransient, 0.75f);
        Scene::set (*transient.transientModule.paramTransientShape, 0.75f);
        playBurst (transient);
        scene.tick();
        scene.editor().transientDisplay.timerCallback();
    }

    /** The display places its marker as it paints. */
    static void afterSnapshot (Editor& editor)
    {
        EXPECT_GE (editor.transientDisplay.getMarkerIndex(), 0) << "the marker of the hit the shaper just saw";
    }

    static std::vector<ValueBubbleRow> valueBubbles (Scene& scene)
    {
        auto& e = scene.editor();
        auto& module = scene.processor->transientModule;
        return {{"transientKnob",
                 e.transientKnob.valueEditor.get(),
                 module.paramTransient,
                 "value-editor",
                 {96, 63, 51, 32}},
                {"shapeKnob",
                 e.shapeKnob.valueEditor.get(),
                 module.paramTransientShape,
                 "value-editor",
                 {96, 253, 51, 32}}};
    }

    static std::vector<juce::Component*> bubbles (Editor& e)
    {
        return {e.transientKnob.valueEditor.get(), e.shapeKnob.valueEditor.get()};
    }

    /** The output tooltip runs two pixels past the editor's edge, clipped. */
    static std::vector<TooltipRow> tooltips (Editor& e)
    {
        return {
            {"tooltip-bypass", 561, 53, 222, 81, {&e.bypassButton}},
            {"tooltip-preset", 318, 53, 284, 117, {&e.presetPrevButton, &e.presetNextButton, &e.presetName}},
            {"tooltip-toggle", 490, 53, 280, 100, {&e.tooltipToggleButton}},
            {"tooltip-save-new", 522, 53, 257, 81, {&e.presetSaveButton}},
            {"tooltip-history", 165, 53, 224, 81, {&e.undoButton, &e.redoButton}},
            {"tooltip-input", 243, 237, 357, 82, {&e.inputKnob, &e.inputGainEditor}},
            {"tooltip-output", 523, 237, 268, 82, {&e.outputKnob, &e.outputGainEditor}},
            {"tooltip-transient-amount", 176, 97, 280, 102, {&e.transientKnob}},
            {"tooltip-transient-shape", 142, 256, 282, 97, {&e.shapeKnob}},
            {"tooltip-transient-meter", 478, 276, 299, 97, {&e.transientDisplay}},
        };
    }
};

/** Every parameter an editor of the row's product may listen to: the host parameters and those of
    the nodes it reads. */
template <typename Row> std::vector<juce::AudioProcessorParameter*> listenedParameters (typename Row::Processor& p)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : p.getParameters())
        parameters.push_back (parameter);
    for (auto* node : Row::listenedNodes (p))
        for (auto* parameter : node->getParameters())
            parameters.push_back (parameter);
    return parameters;
}

/** The table: every single-module product, by its name in test names. */
using SingleModuleProducts =
    ::testing::Types<KorvoCompRow, KorvoMaxRow, KorvoModRow, KorvoSatRow, KorvoToneRow, KorvoTransientRow>;

/** The products with modes, whose editors spread a selector for each. */
using SingleModuleProductsWithModes =
    ::testing::Types<KorvoCompRow, KorvoMaxRow, KorvoModRow, KorvoSatRow, KorvoToneRow>;

struct SingleModuleProductNames
{
    template <typename Row> static std::string GetName (int) { return std::string ("Korvo_") + Row::name; }
};
} // namespace testing_support

#pragma once

#include "editor/EQCurveView.h"
#include "editor/FFTDisplayComponent.h"
#include "framework/TargetedUndoManagerReference.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteComponents.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include "products/pro/ProTestSupport.h"

#include <algorithm>
#include <array>
#include <memory>

namespace testing_support
{
/** Records a parameter's change gestures as "(" and ")", and the deepest nesting. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        depth += starting ? 1 : -1;
        deepest = std::max (deepest, depth);
        events << (starting ? "(" : ")");
    }

    juce::AudioProcessorParameter& parameter;
    juce::String events;
    int depth = 0, deepest = 0;
};

/** Korvo Pro's Tone panel area as its editor lays it out: the background, the EQ curve at
    (427, 236) size 258 x 80 with its five frequency bubbles, the five band-gain faders with theirs,
    and the analyser curve below the EQ curve, over a real Korvo Pro processor prepared at 48 kHz. */
struct ToneArea
{
    static constexpr int editorWidth = 1094, editorHeight = 700;
    inline static const juce::Rectangle<int> curveBounds{427, 236, 258, 80};
    /** The part of the editor a snapshot of the area shows. */
    inline static const juce::Rectangle<int> areaBounds{370, 200, 360, 320};

    explicit ToneArea (bool frameCodedPictures = false);
    ~ToneArea();

    /** Runs blocks of a sine of the frequency and peak through the processor. */
    void play (double frequency, float peak, int numBlocks);

    /** What the editor does each 16 ms for the views that poll. */
    void tick() { ticker->tick(); }

    /** The curve as the editor shows it at a scale, cut to the curve's bounds. */
    juce::Image curveSnapshot (float scale);

    /** Every filter of the Tone chain hidden from the curve except one band, a peak at the
        frequency with the gain, set through the band's node parameters. */
    void showOnlyPeak (int band, float frequency, float gainDecibels);

    FreshFolders folders;
    std::unique_ptr<ScopedProGraphics> proGraphics;
    std::unique_ptr<ScopedFrameCodedProGraphics> codedGraphics;
    std::unique_ptr<TelvarPluginProcessor> pro;
    TargetedUndoManagerReference undo;
    juce::AudioParameterFloat& gain (int band) { return *pro->toneModule.paramToneBandGain[band]; }
    juce::AudioParameterFloat& frequency (int band) { return *pro->toneModule.paramToneBandFreq[band]; }

    SharedRefreshTicker ticker;
    juce::Component editor;
    ImageComponent background;
    std::array<std::unique_ptr<SpriteVerticalSlider>, EQCurveView::numBands> eqSliders;
    std::unique_ptr<EQCurveView> curve;
    std::unique_ptr<FFTDisplayComponent> analyser;
    double phase = 0.0;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
};
} // namespace testing_support

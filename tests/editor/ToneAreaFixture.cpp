/*
 * Builds a test harness that reproduces the editor's Tone panel over a processor prepared at a
 * fixed rate and block size. The harness holds a background, an EQ curve view with one value
 * bubble per band, one fader per band with its own bubble, and an analyser placed below the curve.
 * The constructor ties each fader to its band's gain parameter through the shared undo reference
 * and hands the fader's bubble to the curve, so the curve holds pointers into objects the faders
 * own. play feeds sine blocks into the processor, curveSnapshot renders the curve region, and
 * showOnlyPeak sets parameters so a single band draws as a peak. The destructor destroys the views
 * before detaching the undo manager and destroying the processor.
 */
#include "editor/ToneAreaFixture.h"

#include "dsp/IIRFilter.h"
#include "ui/ValueEditor.h"

namespace testing_support
{
namespace
{
// Korvo Pro's layout of the Tone panel: faders 53 px apart from x 376, their bubbles 24 px above
// and 15 px right, the curve's bubbles 51 px apart from x 432 at y 209.
constexpr int faderX = 376, faderY = 363, faderPitch = 53;
constexpr int faderBubbleDx = 15, faderBubbleY = 339;
constexpr int curveBubbleX = 432, curveBubbleY = 209, curveBubblePitch = 51;
// Share of the curve's width spread over all bands to give bandSpanX: with the 258-pixel curve,
// each band gets 0.4 × 258 / numBands.
constexpr float bandSpanShare = 0.4f;
} // namespace

ToneArea::ToneArea (bool frameCodedPictures)
{
    // Only one graphics scope is created, so the other pointer stays null for the fixture's
    // lifetime.
    if (frameCodedPictures)
        codedGraphics = std::make_unique<ScopedFrameCodedProGraphics>();
    else
        proGraphics = std::make_unique<ScopedProGraphics>();

    pro = std::make_unique<TelvarPluginProcessor>();
    // init runs before prepareToPlay, and play relies on the sampleRate and blockSize used here.
    pro->init();
    pro->prepareToPlay (sampleRate, blockSize);
    // The true flag hands the new manager to the undo reference, and the destructor detaches it
    // before the processor it targets is destroyed.
    undo.setUndoManager (new TargetedUndoManager (pro.get()), true);

    editor.setBounds (0, 0, editorWidth, editorHeight);
    background.setImageResourceName ("pro-background");
    editor.addAndMakeVisible (background);

    auto& tone = pro->toneModule;
    curve = std::make_unique<EQCurveView> (tone, &undo);
    curve->setBounds (curveBounds);
    editor.addAndMakeVisible (*curve);

    for (int band = 0; band < EQCurveView::numBands; ++band)
    {
        auto& slider = eqSliders[static_cast<size_t> (band)];
        slider = std::make_unique<SpriteVerticalSlider>();
        slider->setImageResourceName ("pro-eq-slider");
        layOutFader (*slider, proPicture ("pro-eq-slider"));
        // Faders are spaced by faderPitch; for example, band 2 sits at x 376 + 2 × 53 = 482, y
        // 363.
        slider->setTopLeftPosition (faderX + band * faderPitch, faderY);
        slider->setParameter (tone.paramToneBandGain[band], &undo);
        editor.addAndMakeVisible (*slider);
    }

    // Each bubble sits 15 px right of its fader; band 0's bubble is at (391, 339).
    for (int band = 0; band < EQCurveView::numBands; ++band)
        eqSliders[static_cast<size_t> (band)]->addValueEditor (faderX + band * faderPitch + faderBubbleDx, faderBubbleY,
                                                               "value-editor");

    // Curve bubbles run 51 px apart on one row, so band 4's bubble is at x 432 + 4 × 51 = 636.
    for (int band = 0; band < EQCurveView::numBands; ++band)
        curve->valueEditorSlots[static_cast<size_t> (band)]->addValueEditor (curveBubbleX + band * curveBubblePitch,
                                                                             curveBubbleY, "value-editor");

    const auto width = static_cast<float> (curve->getWidth());
    curve->bandSpanX = bandSpanShare * width / EQCurveView::numBands;

    for (int band = 0; band < EQCurveView::numBands; ++band)
    {
        // Each centre is the middle of the band's equal slice of the width; band 0 of N bands is
        // at width / (2N).
        curve->bandCentreX[static_cast<size_t> (band)] =
            (static_cast<float> (band) + 0.5f) * width / EQCurveView::numBands;
        // The curve keeps a plain pointer to a value editor the fader owns, so the curve must go
        // before the sliders.
        curve->gainValueEditors[static_cast<size_t> (band)] = eqSliders[static_cast<size_t> (band)]->valueEditor.get();
    }

    analyser = std::make_unique<FFTDisplayComponent> (*tone.eqFFTDisplay);
    analyser->placeBelow (*curve);
}

ToneArea::~ToneArea()
{
    // The analyser and the curve are destroyed first because the curve points into the faders. The
    // undo manager is then detached while its target processor still exists.
    analyser.reset();
    curve.reset();

    for (auto& slider : eqSliders)
        slider.reset();

    undo.setUndoManager (nullptr, false);
    pro.reset();
    // Flushes messages posted during teardown so they do not run after the fixture is gone.
    drainMessages();
}

void ToneArea::play (double frequency, float peak, int numBlocks)
{
    // Four channels are allocated, but only channels 0 and 1 carry the sine; channels 2 and 3 stay
    // cleared.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    // Phase increment per sample, 2πf / sr; a 1 kHz sine at 48 kHz advances about 0.131 rad per
    // sample.
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            // phase is a member, so consecutive play calls continue the sine without a jump.
            const auto sample = peak * static_cast<float> (std::sin (phase));
            phase += step;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        pro->processBlock (buffer, midi);
    }
}

juce::Image ToneArea::curveSnapshot (float scale)
{
    // The snapshot includes children and is cut to the curve's bounds at the requested scale.
    return editor.createComponentSnapshot (curve->getBounds(), true, scale);
}

void ToneArea::showOnlyPeak (int band, float frequency, float gainDecibels)
{
    auto& tone = pro->toneModule;
    // The lambda takes plain values and converts them to the parameter's 0..1 range before
    // notifying the host.
    auto set = [] (juce::RangedAudioParameter* parameter, float plain)
    { parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain)); };

    // Setting the display parameter to 0 hides both pre-filters from the curve.
    for (auto* filter : {tone.tonePreHPF, tone.tonePreLPF})
        set (filter->getDisplayParameter(), 0.0f);

    // Only the chosen band gets a display value of 1.
    for (int i = 0; i < ToneModule::numBands; ++i)
        set (tone.eqBands[i]->getDisplayParameter(), i == band ? 1.0f : 0.0f);

    auto* filter = tone.eqBands[band];
    // The plain value for the type parameter is the peak's index within the band's allowed types.
    if (auto* type = filter->getTypeParameter()) // a band with one type has no choice
        set (type, static_cast<float> (filter->getAllowedTypes().indexOf (kwfx::IIRFilter::peak)));
    set (&filter->getCutoffParameter(), frequency);
    set (filter->getGainParameter(), gainDecibels);
    // A bypass value of 0 keeps the shown band active.
    set (&filter->getBypassSwitch(), 0.0f);
}
} // namespace testing_support

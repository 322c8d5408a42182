#pragma once

#include "dsp/FFTDisplay.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class EQCurveView;

/** The Tone module's analyser curve, drawn thin over the EQ curve: polls the analyser's frame
    counter every 16 ms and repaints only when a new frame was published. The analyser's lock is
    held only to read the counter and to copy the bands; the curve is built and drawn outside it. */
class FFTDisplayComponent : public juce::Component, public SharedTickTimer
{
public:
    static constexpr int pollPeriodMs = SharedTickTimer::periodMs;
    /** The tangent of each cubic segment, before the curve factors, as a share of the distance
        between the point's neighbours. */
    static constexpr float tangentShare = 0.25f;
    static constexpr float curveThickness = 1.0f;
    static constexpr juce::uint32 curveColourOverEQ = 0xff233c4b;

    explicit FFTDisplayComponent (kwfx::FFTDisplay& analyserToShow);
    ~FFTDisplayComponent() override;

    void visibilityChanged() override {}
    void enablementChanged() override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

    /** What each editor does after its layout: the view takes the curve's bounds and the colour it
        is drawn in there, the analyser takes the curve's frequency axis and size, and the view is
        shown just below the curve in its parent, so the handles stay on top. */
    void placeBelow (EQCurveView& curve);

    /** The curve through the band points: cubic segments whose tangents are the neighbours'
        distance times the tangent share and the curve factors, then a straight last segment. Public
        for the analyser view tests. */
    static void buildPath (const std::vector<juce::Point<float>>& points, float factorX, float factorY,
                           juce::Path& path);

    /** The path the last paint stroked, in view coordinates. Read by the analyser view and Korvo
        Pro editor tests. */
    const juce::Path& getCurve() const noexcept { return curve; }

    // Read by the analyser view, Tone and Korvo Pro editor tests: whose frames it shows, the last
    // frame it read, its colour.
    kwfx::FFTDisplay* analyser = nullptr;
    juce::int64 lastFrame = -1;
    juce::Colour colour{0xff333333};

private:
    void buildCurve();

    kwfx::FFTDisplay::DisplayState state;
    std::vector<juce::Point<float>> points;
    juce::Path curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplayComponent)
};

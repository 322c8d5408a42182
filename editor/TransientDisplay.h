#pragma once

#include "dsp/TransientShaper.h"
#include "modules/TransientDisplayParameters.h"
#include "ui/BlurredShadow.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The transient shaper's display: the curve of the gain its attack and sustain stages apply after
    a transient, simulated from its parameters (no audio is analysed), and a soft glowing disc that
    runs along the curve from the shaper's last detected transient. The look comes from the display
    parameters node, which the Dynamics modes set. */
class TransientDisplay : public juce::Component, private SharedTickTimer, public juce::AudioProcessorParameter::Listener
{
public:
    TransientDisplay (kwfx::TransientShaper& shaper, TransientDisplayParameters& displayParameters);
    ~TransientDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Any thread (the audio thread when a mapper follows an automated control): only marks the
        curve out of date; the display's own timer rebuilds it on the message thread. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Rebuilds the curve from the current parameters and repaints. Public for the display tests,
        which rebuild it without the timer. */
    void updateCurve();

    /** The curve, its path, the unity line and the marker: read by the display and Transient editor
        tests. */
    const juce::Array<juce::Point<float>>& getCurvePoints() const noexcept { return curvePoints; }
    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    float getUnityLineY() const noexcept { return unityLineY; }
    /** The curve entry the last paint drew the marker at, or -1. */
    int getMarkerIndex() const noexcept { return markerIndex; }

    const juce::Colour colour{0xffccdff6};
    static constexpr int frameIntervalMs = SharedTickTimer::periodMs;

    /** Every 16 ms: rebuilds an out-of-date curve, and repaints while the marker runs and once more. */
    void timerCallback() override;

private:
    /** Seconds since the shaper's last transient, or NaN while it has no sample rate. */
    double secondsSinceTransient() const noexcept;
    /** The curve entry the marker stands at, or -1 for none. */
    int markerIndexAt (double seconds) const noexcept;

    kwfx::TransientShaper& shaper;
    TransientDisplayParameters& displayParameters;
    juce::RangedAudioParameter *attackGain = nullptr, *attackSpeed = nullptr, *sustainGain = nullptr,
                               *sustainSpeed = nullptr;

    juce::Array<juce::Point<float>> curvePoints;
    juce::Path curvePath;
    BlurredShadow markerShadow;
    float unityLineY = 0.0f;
    bool markerShown = true;
    int markerIndex = -1;
    std::atomic<bool> curveOutOfDate{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientDisplay)
};

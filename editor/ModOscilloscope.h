#pragma once

#include "modules/ModOscilloscopeParameters.h"
#include "ui/BlurredShadow.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

/** The Mod module's display: three sine waves drawn as soft glowing lines, animated from the wave
    display parameters node (which the Mod modes map from the module's controls). A background
    preset applied to the node fades the waves on screen out while a new set fades in. Its left and
    right edges are feathered into the editor's background by an overlay cut from the background
    image under it. Shows no audio; everything runs on the message thread. */
class ModOscilloscope : public juce::Component,
                        public juce::AudioProcessorParameter::Listener,
                        private SharedTickTimer,
                        private ModOscilloscopeParameters::Display
{
public:
    /** One animated wave: a copy of one node wave's parameters, and its own motion and fade. */
    struct Wave
    {
        enum FadeStage
        {
            shown = 0,
            appearing = 1,
            disappearing = 2
        };

        int initialPhase = 100;
        float amplitude = 0.0f, frequency = 0.0f, wavelength = 0.0f;
        bool reverse = false;
        float lineThickness = 0.0f;
        int blurRadius = 0;
        float opacity = 0.0f, yOffset = 0.0f;

        BlurredShadow blurShadow;
        float phase = 0.0f;
        float fade = 1.0f;
        FadeStage fadeStage = shown;
    };

    /** Sets of waves still fading out after preset loads, at most: the oldest goes first. A burst
        of loads (quick mode clicks, a host automating the mode) would otherwise pile up sets that
        are each blurred every frame. */
    static constexpr int maxFadingSets = 4;

    static constexpr int frameIntervalMs = SharedTickTimer::periodMs;

    /** The seed makes the random start phases repeatable; by default it is chosen at random. */
    explicit ModOscilloscope (ModOscilloscopeParameters& parameters, std::optional<juce::int64> randomSeed = {});
    ~ModOscilloscope() override;

    /** The resource name of the editor's full-size background image the edges are cut from (the
        owning editor sets it after its layout); marks the overlay for a rebuild. */
    void setBackgroundImageName (const juce::String& name);

    /** Replaces the high-resolution tick counter the motion is timed by. Set by the scope tests and
        the display benchmark, which step the motion by hand. */
    void setClock (std::function<juce::int64()> ticksNow, juce::int64 ticksPerSecond);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Read by the scope and Mod editor tests and the display benchmark. */
    const juce::OwnedArray<Wave>& getWaves() const noexcept { return waves; }
    /** The cached edge overlay (null until it could be built). Read by the scope and Mod editor
        tests. */
    const juce::Image& getFeatherImage() const noexcept { return featherImage; }

    const juce::Colour waveColour{0xffccdff6};

    /** Every 16 ms: repaints, unless the picture is at rest and would be drawn the same. */
    void timerCallback() override;

private:
    void onBackgroundPresetLoaded() override;

    std::unique_ptr<Wave> makeWave (int index);
    void copyParameters (Wave& wave, int index) const;
    /** Time step since the previous frame, in seconds, 0 to 1. */
    float nextTimeStep();
    void refreshFromNode();
    static void advance (Wave& wave, float dt);
    void updateFades (float dt);
    void dropOldestFadingSets();
    void buildWavePath (const Wave& wave);
    void rebuildOverlayIfNeeded (int density);
    /** Whether this frame would draw exactly what the last one drew: every wave flat and shown,
        with the same look, and the overlay in place. */
    bool pictureIsAtRest();

    ModOscilloscopeParameters& parameters;
    juce::String backgroundImageName;
    juce::Image featherImage;
    // The overlay's columns left and right of its transparent middle, as parts of the same image,
    // with where each starts; drawn alone where each overlay pixel lands on one device pixel.
    struct FeatherEdge
    {
        juce::Image image;
        int column = 0;
    };
    std::array<FeatherEdge, 2> featherEdges;
    int featherImageDensity = -1;
    std::atomic<int> featherImageWidth{-1};
    std::atomic<bool> featherImageNeedsUpdate{true};
    juce::OwnedArray<Wave> waves;
    juce::int64 lastPaintTicks = 0;
    juce::Random random;

    std::function<juce::int64()> clock = [] { return juce::Time::getHighResolutionTicks(); };
    juce::int64 clockTicksPerSecond = juce::Time::getHighResolutionTicksPerSecond();

    // Loads between two frames add one set: a later one replaces the set the earlier one added.
    bool setAddedSinceLastFrame = false;

    // What the last frame drew while at rest, to tell whether the next one can be skipped.
    struct RestLook
    {
        float yOffset, lineThickness, opacity;
        int blurRadius;
        bool operator== (const RestLook& other) const noexcept;
    };
    std::optional<std::array<RestLook, ModOscilloscopeParameters::numWaves>> lastRestLook;
    juce::Rectangle<int> lastRestBounds;

    juce::Path wavePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModOscilloscope)
};

#pragma once

#include "modules/ToneModule.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class TargetedUndoManagerReference;
class ValueEditor;

/** The Tone module's EQ display: the combined response of the Tone chain's filters as a filled
    curve, and one handle per band that a drag moves in frequency and gain as one undo step; a
    double-click or Alt-click resets the band. The response is cached as an image at the display's
    pixel density and rendered again only when a filter's design, display or bypass changed or the
    view was resized; ordinary repaints draw the cache and the five handles. */
class EQCurveView : public juce::Component,
                    public juce::ChangeListener,
                    public juce::AudioProcessorParameter::Listener,
                    private RefreshTicker::Client
{
public:
    static constexpr int numBands = ToneModule::numBandControls;
    /** The pre high-pass, the pre low-pass and the ten band filters. */
    static constexpr int numFilters = 2 + ToneModule::numBands;

    /** Gain parameters run -1 to 1 for ±12 dB. */
    static constexpr float gainRangeDecibels = 12.0f;
    /** The handles keep this far from the top and bottom edges. */
    static constexpr float handleInset = 4.0f;
    /** A pointer nearer than this to a handle's centre takes it (strictly). */
    static constexpr float handleHitRadius = 15.0f;
    static constexpr float handleDiameter = 4.0f;
    static constexpr float activeHandleDiameter = 8.0f;

    /** The bubble that shows a band's frequency offset while its handle is held. */
    class ValueEditorSlot
    {
    public:
        ValueEditorSlot (EQCurveView& ownerToUse, juce::RangedAudioParameter* parameterToUse);
        ~ValueEditorSlot();

        /** Makes the bubble (replacing one made before) at (x, y) in the view's parent. */
        void addValueEditor (int x, int y, const juce::String& imageResourceName);

        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<ValueEditor> editor;
        EQCurveView& owner;
    };

    EQCurveView (ToneModule& toneModule, TargetedUndoManagerReference* undoManagerToUse);
    ~EQCurveView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void enablementChanged() override;

    /** A message from the Tone module's relay: renders the curve again if a filter changed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Any thread, under the parameter's listener lock. Band parameters moved: a flag, and the
        handles follow once the message thread's call has returned, or at the next tick. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Handle centres from the band parameters' current values. Public for the curve and panel
        tests, which place the handles without a paint. */
    void updateHandles();

    /** The handle nearer than the hit radius to the point, the lower band on a tie; -1 for none. */
    int findHandleAt (juce::Point<float> position);

    std::array<std::unique_ptr<ValueEditorSlot>, numBands> valueEditorSlots;
    std::array<ValueEditor*, numBands> gainValueEditors{};
    juce::Colour colour{0xffccdff6};
    ToneModule& tone;
    TargetedUndoManagerReference* undoManager = nullptr;
    juce::NormalisableRange<float> frequencyRange;
    juce::NormalisableRange<float> gainRange{-gainRangeDecibels, gainRangeDecibels};
    std::array<float, numBands> bandCentreX{};
    float bandSpanX = 0.0f;
    // curveImage and the handles' state: read by the curve, pointer and paint-cost tests.
    juce::Image curveImage;
    bool curveDirty = true;
    std::array<juce::Point<float>, numBands> handlePositions;
    int hoveredHandle = -1;
    int draggedHandle = -1;
    juce::Point<float> dragOffset;

private:
    /** What of one filter the drawn curve depends on. */
    struct FilterState
    {
        juce::uint64 designSerial = 0;
        bool shown = false;

        bool operator== (const FilterState& other) const noexcept
        {
            return designSerial == other.designSerial && shown == other.shown;
        }
        bool operator!= (const FilterState& other) const noexcept { return !(*this == other); }
    };

    void refreshTick() override;
    /** Repaints once the handles' parameters moved. */
    void deliverFlagged() override;
    /** Marks the cache dirty and repaints when a filter's state differs from the rendered one. */
    void checkFilters();
    std::array<FilterState, numFilters> readFilterStates() const;
    std::array<kwfx::IIRFilter*, numFilters> getFilters() const;

    /** Too small to place handles (no span, or no height inside the insets): presses are ignored and
        no handle is drawn. */
    bool hasUsableSize() const noexcept;
    /** Without a width or height there is no curve to draw. */
    bool hasCurveSize() const noexcept;

    /** The handle under the pointer, or -1 while the view has no room for handles. */
    int findPressedHandle (juce::Point<float> position);
    /** An undo step's name: the action, then the band's two parameter names. */
    juce::String describeBand (const juce::String& action, int band) const;

    void dragTo (juce::Point<float> pointer);
    void resetBand (int band);
    void performChange (int band, float newFrequencyNormalised, float newGainNormalised);
    void beginGestures (int band);
    void endGestures();
    /** Ends a handle's drag: its gestures, its bubbles' hide timers. */
    void finishDrag();

    void renderCurve (float scale);

    juce::AudioParameterFloat& frequencyParameter (int band) const { return *tone.paramToneBandFreq[band]; }
    juce::AudioParameterFloat& gainParameter (int band) const { return *tone.paramToneBandGain[band]; }

    SharedRefreshTicker ticker;
    std::atomic<bool> handlesMoved{false};
    std::array<FilterState, numFilters> renderedFilterStates;
    int gestureBand = -1;
    /** Where the drag began: there the handle is where the values put it, and a press that does not
        move changes nothing, whatever the rounding of the way back from pixels to values. */
    juce::Point<float> pressPosition;
    bool movedSincePress = false;

    // Sized once per render size; the handle dots are drawn with the curve at its density.
    juce::Array<double> frequencies, magnitudes, filterMagnitudes;
    std::array<juce::Image, 2> handleImages;
    float renderedScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQCurveView)
};

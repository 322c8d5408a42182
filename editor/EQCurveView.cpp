/*
 * Draws the Tone module's combined filter response as a filled curve cached in an image, and lets
 * the user drag one handle per band to move that band's frequency and gain parameters together.
 * Parameter listeners only raise a flag or mark the cache dirty, and the shared refresh ticker or
 * a change message turns that into a repaint, so paint does the rendering. A press opens an undo
 * transaction and a gesture on both of the band's parameters, and each drag step is performed as
 * one two-parameter change. finishDrag and endGestures close that state from the release, a
 * double-click, destruction, or the view losing the mouse.
 */
#include "editor/EQCurveView.h"

#include "bridge/Approx.h"
#include "dsp/AsyncCalls.h"
#include "dsp/Decibels.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterText.h"
#include "framework/ChangeMultiParameterAction.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/ValueEditor.h"

#include <cmath>
#include <utility>

namespace
{
// Ends of the logarithmic frequency axis. The curve's leftmost pixel column is the minimum and the
// rightmost is the maximum.
constexpr float minimumFrequency = 20.0f, maximumFrequency = 20000.0f;
constexpr juce::uint8 fillAlpha = 0x33;
constexpr float curveThickness = 2.0f;

// The parameter classes hide the base's normalised accessors.
float normalisedValue (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }
// Both helpers go through the base class reference, so they always yield the 0 to 1 normalised
// value rather than the parameter's real-range value.
float defaultValue (const juce::AudioProcessorParameter& parameter) { return parameter.getDefaultValue(); }
} // namespace

//==============================================================================
EQCurveView::ValueEditorSlot::ValueEditorSlot (EQCurveView& ownerToUse, juce::RangedAudioParameter* parameterToUse)
    : parameter (parameterToUse), owner (ownerToUse)
{
}

EQCurveView::ValueEditorSlot::~ValueEditorSlot() = default;

void EQCurveView::ValueEditorSlot::addValueEditor (int x, int y, const juce::String& imageResourceName)
{
    // Any bubble made before is destroyed here and replaced by the new one.
    editor = std::make_unique<ValueEditor>();
    editor->setImageResourceName (imageResourceName);
    editor->setTopLeftPosition (x, y);
    editor->editableParamValue.setParameter (parameter, owner.undoManager);

    // Added hidden. With no parent yet, parentHierarchyChanged adds the bubble once the view gets
    // one.
    if (auto* parent = owner.getParentComponent())
        parent->addChildComponent (*editor);
}

//==============================================================================
EQCurveView::EQCurveView (ToneModule& toneModule, TargetedUndoManagerReference* undoManagerToUse)
    : tone (toneModule), undoManager (undoManagerToUse),
      frequencyRange (
          minimumFrequency, maximumFrequency,
          [] (float start, float end, float proportion)
          { return kwfx::mapFrom01ToLogarithmic (start, end, proportion); },
          [] (float start, float end, float value) { return kwfx::mapFromLogarithmicTo01 (start, end, value); })
{
    // The slots exist before any listener is registered, because a callback may reach them.
    for (int band = 0; band < numBands; ++band)
        valueEditorSlots[static_cast<size_t> (band)] =
            std::make_unique<ValueEditorSlot> (*this, tone.paramToneBandFreq[band]);

    tone.getChangeBroadcaster().addChangeListener (this);

    for (int band = 0; band < numBands; ++band)
    {
        gainParameter (band).addListener (this);
        frequencyParameter (band).addListener (this);
    }

    // From here the ticker calls refreshTick and deliverFlagged, so the destructor removes the
    // view before its members go away.
    ticker->add (*this);
}

EQCurveView::~EQCurveView()
{
    // A host that closes the window mid-drag must not keep the parameters touched.
    endGestures();
    // Open gestures are ended before the ticker and the listeners are detached, so no callback can
    // arrive halfway through teardown.
    ticker->remove (*this);
    tone.getChangeBroadcaster().removeChangeListener (this);

    for (int band = 0; band < numBands; ++band)
    {
        gainParameter (band).removeListener (this);
        frequencyParameter (band).removeListener (this);
    }

    curveImage = {};
}

//==============================================================================
bool EQCurveView::hasUsableSize() const noexcept
{
    // Handles need a band span and a vertical travel. For example, a 6 px high view leaves 6 - 2*4
    // = -2 px of travel and is rejected.
    return bandSpanX > 0.0f && getWidth() > 0 && static_cast<float> (getHeight()) > 2.0f * handleInset;
}

bool EQCurveView::hasCurveSize() const noexcept { return getWidth() > 0 && getHeight() > 0; }

void EQCurveView::updateHandles()
{
    // Gain maps top to bottom between the insets. With a height of 100, travel is 92: a gain value
    // of 0.5 gives 6 dB, which is 0.75 of the range, so y = 0.25*92 + 4 = 27.
    const auto travel = static_cast<float> (getHeight()) - 2.0f * handleInset;

    for (int band = 0; band < numBands; ++band)
    {
        // The frequency parameter's value scales the band's span around its centre. With a centre
        // of 200, a span of 50 and a value of 0.5, x is 225.
        const auto x = frequencyParameter (band).get() * bandSpanX + bandCentreX[static_cast<size_t> (band)];
        const auto decibels =
            juce::jlimit (-gainRangeDecibels, gainRangeDecibels, gainParameter (band).get() * gainRangeDecibels);
        const auto y = (1.0f - gainRange.convertTo0to1 (decibels)) * travel + handleInset;
        handlePositions[static_cast<size_t> (band)] = {x, y};
    }
}

int EQCurveView::findHandleAt (juce::Point<float> position)
{
    // Positions are recomputed first, because the parameters may have moved since the last paint.
    updateHandles();

    auto bestDistance = 1.0e10f;
    auto found = -1;

    for (int band = 0; band < numBands; ++band)
    {
        const auto distance = handlePositions[static_cast<size_t> (band)].getDistanceFrom (position);

        // Both tests are strict, so an equal distance keeps the earlier, lower band, and a pointer
        // exactly at the radius misses.
        if (distance < bestDistance && distance < handleHitRadius)
        {
            bestDistance = distance;
            found = band;
        }
    }

    return found;
}

int EQCurveView::findPressedHandle (juce::Point<float> position)
{
    return hasUsableSize() ? findHandleAt (position) : -1;
}

juce::String EQCurveView::describeBand (const juce::String& action, int band) const
{
    return action + frequencyParameter (band).getName (1024) + " / " + gainParameter (band).getName (1024);
}

//==============================================================================
void EQCurveView::mouseMove (const juce::MouseEvent& e)
{
    const auto handle = findPressedHandle (e.position);

    if (handle != hoveredHandle)
    {
        hoveredHandle = handle;
        repaint();
    }
}

void EQCurveView::mouseExit (const juce::MouseEvent&)
{
    if (hoveredHandle != -1)
    {
        hoveredHandle = -1;
        repaint();
    }
}

void EQCurveView::mouseDown (const juce::MouseEvent& e)
{
    // Alt-click takes the reset path instead of starting a drag.
    if (e.mods.isAltDown())
    {
        mouseDoubleClick (e);
        return;
    }

    const auto handle = findPressedHandle (e.position);

    if (handle < 0)
        return;

    // A press while a drag is still open (its release never came) ends that drag first, so
    // gestures never nest.
    finishDrag();

    // Hover is cleared because the dragged state now decides which handle is drawn large.
    hoveredHandle = -1;
    draggedHandle = handle;
    // The offset keeps the handle where it was relative to the pointer, rather than snapping its
    // centre to the click.
    dragOffset = handlePositions[static_cast<size_t> (handle)] - e.position;
    pressPosition = e.position;
    movedSincePress = false;

    // The transaction is opened before the gestures and the first change, so the whole drag
    // becomes one named undo step.
    if (undoManager != nullptr)
        if (auto* manager = undoManager->getUndoManager())
            manager->beginNewTransaction (describeBand ("Drag EQ point ", handle));

    beginGestures (handle);

    if (auto* bubble = gainValueEditors[static_cast<size_t> (handle)])
        bubble->show();

    if (auto& bubble = valueEditorSlots[static_cast<size_t> (handle)]->editor)
        bubble->show();

    // At the press itself movedSincePress is false, so this call only records the press and leaves
    // the values alone.
    dragTo (e.position);
    repaint();
}

void EQCurveView::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle >= 0)
        dragTo (e.position);
}

void EQCurveView::mouseUp (const juce::MouseEvent&)
{
    finishDrag();
    repaint();
}

void EQCurveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The double-click goes through the same size check and hit test as a press.
    const auto handle = findPressedHandle (e.position);

    if (handle < 0)
        return;

    // Delivered while the second press still holds its drag (the order differs between platforms
    // and library versions), the reset's gestures would nest inside the drag's: that drag ends
    // here, and its release finds nothing to end.
    finishDrag();
    resetBand (handle);
    repaint();
}

void EQCurveView::dragTo (juce::Point<float> pointer)
{
    // Once the pointer leaves the press point, the drag stays live even if the pointer returns
    // there.
    movedSincePress = movedSincePress || pointer != pressPosition;

    if (draggedHandle < 0 || !hasUsableSize() || !movedSincePress)
        return;

    const auto band = draggedHandle;
    const auto p = pointer + dragOffset;
    // This inverts updateHandles' x mapping and clamps the result to the parameter's -1 to 1 span:
    // for example, a centre of 200, a span of 50 and p.x = 225 give f = 0.5.
    const auto f = juce::jlimit (-1.0f, 1.0f, (p.x - bandCentreX[static_cast<size_t> (band)]) / bandSpanX);

    const auto v = (p.y - handleInset) / (static_cast<float> (getHeight()) - 2.0f * handleInset);
    // Positions above or below the travel clamp to full gain or full cut. v = 0.25 gives n = 0.75,
    // which is 6 dB and therefore g = 0.5 in the parameter's units.
    const auto n = v < 0.0f ? 1.0f : (v > 1.0f ? 0.0f : 1.0f - v);
    const auto g = gainRange.convertFrom0to1 (n) / gainRangeDecibels;

    auto& frequency = frequencyParameter (band);
    auto& gain = gainParameter (band);

    // Steps that round to the current values are skipped, so they add no undo action and send no
    // host notification.
    if (kwfx::approximatelyEqual (f, frequency.get()) && kwfx::approximatelyEqual (g, gain.get()))
        return;

    performChange (band, frequency.convertTo0to1 (f), gain.convertTo0to1 (g));
}

void EQCurveView::resetBand (int band)
{
    auto& frequency = frequencyParameter (band);
    auto& gain = gainParameter (band);

    if (undoManager != nullptr)
        if (auto* manager = undoManager->getUndoManager())
            manager->beginNewTransaction (describeBand ("Reset EQ point ", band));

    // Gestures are opened even when both values already equal their defaults. The change itself is
    // skipped in that case, but the gesture pair still brackets the step.
    beginGestures (band);

    if (!kwfx::approximatelyEqual (normalisedValue (frequency), defaultValue (frequency)) ||
        !kwfx::approximatelyEqual (normalisedValue (gain), defaultValue (gain)))
        performChange (band, defaultValue (frequency), defaultValue (gain));

    endGestures();
}

void EQCurveView::performChange (int band, float newFrequencyNormalised, float newGainNormalised)
{
    auto& frequency = frequencyParameter (band);
    auto& gain = gainParameter (band);
    // Without an undo manager, values go straight to the host, which leaves nothing to undo.
    auto* manager = undoManager != nullptr ? undoManager->getUndoManager() : nullptr;

    if (manager == nullptr)
    {
        frequency.setValueNotifyingHost (newFrequencyNormalised);
        gain.setValueNotifyingHost (newGainNormalised);
        return;
    }

    // Both parameters share one action, so a single undo restores the frequency and the gain
    // together from the recorded old normalised values.
    auto action = std::make_unique<ChangeMultiParameterAction> (manager->target);
    action->addChange (frequency.getParameterIndex(), normalisedValue (frequency), newFrequencyNormalised);
    action->addChange (gain.getParameterIndex(), normalisedValue (gain), newGainNormalised);
    // Ownership of the action passes to the undo manager.
    manager->perform (action.release());
}

void EQCurveView::beginGestures (int band)
{
    // Gestures must never nest. Callers close any open drag through finishDrag before opening new
    // gestures.
    jassert (gestureBand < 0);
    gestureBand = band;
    frequencyParameter (band).beginChangeGesture();
    gainParameter (band).beginChangeGesture();
}

void EQCurveView::endGestures()
{
    if (gestureBand < 0)
        return;

    // The band is cleared before the end calls, so a second call, for example from the destructor
    // after a release, does nothing.
    const auto band = std::exchange (gestureBand, -1);
    frequencyParameter (band).endChangeGesture();
    gainParameter (band).endChangeGesture();
}

void EQCurveView::finishDrag()
{
    if (draggedHandle < 0)
        return;

    // draggedHandle is cleared first, so any repeated call returns early.
    const auto band = static_cast<size_t> (std::exchange (draggedHandle, -1));
    endGestures();

    // Bubbles hide after a delay rather than at once, so the final value stays readable for a
    // moment.
    if (auto* bubble = gainValueEditors[band])
        bubble->startTimer (ValueEditor::hideDelayMs);

    if (auto& bubble = valueEditorSlots[band]->editor)
        bubble->startTimer (ValueEditor::hideDelayMs);
}

// The view stops taking the mouse when it is hidden, disabled or taken off the screen; a drag that
// was under way then never sees its release.
void EQCurveView::visibilityChanged()
{
    if (!isShowing())
        finishDrag();
}

void EQCurveView::enablementChanged()
{
    if (!isEnabled())
        finishDrag();
}

void EQCurveView::parentHierarchyChanged()
{
    if (!isShowing())
        finishDrag();

    // A bubble follows the view to a new parent, added there hidden.
    if (auto* parent = getParentComponent())
        for (auto& slot : valueEditorSlots)
            if (slot->editor != nullptr && slot->editor->getParentComponent() != parent)
                parent->addChildComponent (*slot->editor);
}

//==============================================================================
void EQCurveView::resized()
{
    // Only the cache is marked here. Rendering waits for paint, which knows the display's pixel
    // scale.
    curveDirty = true;
    repaint();
}

void EQCurveView::changeListenerCallback (juce::ChangeBroadcaster*) { checkFilters(); }

void EQCurveView::parameterValueChanged (int, float)
{
    // This may run off the message thread, so it only sets an atomic flag. The matching exchange
    // in deliverFlagged clears the flag and repaints.
    handlesMoved.store (true, std::memory_order_release);

    if (kwfx::isMessageThread())
        ticker->deliverSoon();
}

void EQCurveView::deliverFlagged()
{
    if (handlesMoved.exchange (false, std::memory_order_acq_rel))
    {
        ticker->noteChange();
        repaint();
    }
}

void EQCurveView::refreshTick()
{
    deliverFlagged();
    checkFilters();
}

std::array<kwfx::IIRFilter*, EQCurveView::numFilters> EQCurveView::getFilters() const
{
    // The two pre filters take slots 0 and 1, and band filters follow from slot 2.
    // readFilterStates relies on this order for its index test.
    std::array<kwfx::IIRFilter*, numFilters> filters{tone.tonePreHPF, tone.tonePreLPF};

    for (int band = 0; band < ToneModule::numBands; ++band)
        filters[static_cast<size_t> (2 + band)] = tone.eqBands[band];

    return filters;
}

std::array<EQCurveView::FilterState, EQCurveView::numFilters> EQCurveView::readFilterStates() const
{
    std::array<FilterState, numFilters> states;
    const auto filters = getFilters();

    for (size_t i = 0; i < filters.size(); ++i)
    {
        auto* filter = filters[i];

        // A missing filter keeps the default state (serial 0, hidden), which renderCurve also
        // skips.
        if (filter == nullptr)
            continue;

        const auto* display = filter->getDisplayParameter();
        const auto isBandFilter = i >= 2;
        states[i].designSerial = filter->getDesignSerial();
        // A pre filter is shown when its display switch is on. A band filter additionally needs
        // its bypass switch off.
        states[i].shown = display != nullptr && kwfx::isOn (normalisedValue (*display)) &&
                          (!isBandFilter || !kwfx::isOn (normalisedValue (filter->getBypassSwitch())));
    }

    return states;
}

void EQCurveView::checkFilters()
{
    // renderedFilterStates is recorded by renderCurve, so any changed design serial or visibility
    // since the last render triggers a new one.
    if (readFilterStates() != renderedFilterStates)
    {
        ticker->noteChange();
        curveDirty = true;
        repaint();
    }
}

//==============================================================================
void EQCurveView::renderCurve (float scale)
{
    // States are recorded before drawing, so a change that lands during rendering differs at the
    // next check and renders again.
    renderedFilterStates = readFilterStates();
    curveDirty = false;

    const auto width = getWidth();
    const auto height = static_cast<float> (getHeight());
    // The image has physical pixels. A 300 px wide view at scale 2 gives a 600 px wide image.
    const auto imageWidth = static_cast<int> (std::ceil (scale * static_cast<float> (width)));
    const auto imageHeight = static_cast<int> (std::ceil (scale * height));

    // The image is reused and cleared when its size is unchanged, and reallocated only on a size
    // change.
    if (!curveImage.isValid() || curveImage.getWidth() != imageWidth || curveImage.getHeight() != imageHeight)
        curveImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    else
        curveImage.clear (curveImage.getBounds());

    // There is one sample per logical pixel column, including both edges. A width of 300 gives 301
    // frequencies from 20 Hz to 20 kHz.
    const auto numPoints = width + 1;
    frequencies.resize (numPoints);
    magnitudes.resize (numPoints);

    for (int i = 0; i < numPoints; ++i)
        frequencies.set (i, frequencyRange.convertFrom0to1 (static_cast<float> (i) / static_cast<float> (width)));

    // Magnitudes start at 1 (0 dB), and each shown filter's response multiplies in, giving the
    // chain's combined response.
    juce::FloatVectorOperations::fill (magnitudes.getRawDataPointer(), 1.0, numPoints);
    const auto filters = getFilters();

    for (size_t i = 0; i < filters.size(); ++i)
    {
        if (filters[i] == nullptr || !renderedFilterStates[i].shown)
            continue;

        filters[i]->getFrequencyResponse (frequencies, filterMagnitudes);
        juce::FloatVectorOperations::multiply (magnitudes.getRawDataPointer(), filterMagnitudes.getRawDataPointer(),
                                               numPoints);
    }

    juce::Path curve;
    curve.preallocateSpace (3 * numPoints + 8);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto level = kwfx::gainToDecibels (static_cast<float> (magnitudes[i]));
        // Levels outside the displayed ±12 dB are flattened onto the top or bottom edge.
        const auto clamped = juce::jlimit (-gainRangeDecibels, gainRangeDecibels, level);
        const auto x = frequencyRange.convertTo0to1 (static_cast<float> (frequencies[i])) * static_cast<float> (width);
        const auto y = (1.0f - gainRange.convertTo0to1 (clamped)) * height;

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    // 0 dB sits at half the height, so boosts fill down to the middle and cuts fill up to it.
    const auto zeroLine = (1.0f - gainRange.convertTo0to1 (0.0f)) * height;
    auto fill = curve;
    fill.lineTo (static_cast<float> (width), zeroLine);
    fill.lineTo (0.0f, zeroLine);
    fill.closeSubPath();

    {
        juce::Graphics g (curveImage);
        // Drawing in logical coordinates under the scale transform fills the physical-size image.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (fill);
        g.setColour (colour);
        g.strokePath (curve,
                      juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The two handle sizes, drawn once per render at the same density, so that a repaint for a
    // hover or a drag only blits.
    if (!handleImages[0].isValid() || !kwfx::approximatelyEqual (renderedScale, scale))
    {
        renderedScale = scale;

        for (size_t i = 0; i < handleImages.size(); ++i)
        {
            // Image 0 holds the resting dot and image 1 holds the hover and drag dot. At scale 2
            // their sides are 8 px and 16 px.
            const auto diameter = i == 0 ? handleDiameter : activeHandleDiameter;
            const auto side = static_cast<int> (std::ceil (diameter * scale));
            handleImages[i] = juce::Image (juce::Image::ARGB, side, side, true);
            juce::Graphics g (handleImages[i]);
            g.setColour (colour);
            g.fillEllipse (0.0f, 0.0f, static_cast<float> (side), static_cast<float> (side));
        }
    }
}

void EQCurveView::paint (juce::Graphics& g)
{
    if (!hasCurveSize())
        return;

    if (curveDirty)
        renderCurve (g.getInternalContext().getPhysicalPixelScaleFactor());

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // The scale maps the physical-size image back onto the logical bounds, for example 300 / 600 =
    // 0.5.
    g.drawImageTransformed (curveImage,
                            juce::AffineTransform::scale (width / static_cast<float> (curveImage.getWidth()),
                                                          height / static_cast<float> (curveImage.getHeight())));

    if (!hasUsableSize())
        return;

    updateHandles();

    for (int band = 0; band < numBands; ++band)
    {
        const auto active = band == hoveredHandle || band == draggedHandle;
        const auto diameter = active ? activeHandleDiameter : handleDiameter;
        const auto& image = handleImages[active ? 1 : 0];
        const auto centre = handlePositions[static_cast<size_t> (band)];
        // The dot image is shrunk to the logical diameter, then shifted so its centre lands on the
        // handle position.
        g.drawImageTransformed (image, juce::AffineTransform::scale (diameter / static_cast<float> (image.getWidth()))
                                           .translated (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f));
    }
}

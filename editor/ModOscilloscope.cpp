/*
 * Animates sine waves copied from the wave display parameters node and paints each one as a
 * blurred stroke, then lays a cached overlay over the left and right edges. Each paint takes a
 * clamped time step from the clock, rebuilds the overlay if it is flagged, recopies the node's
 * values into the front set, advances and strokes every wave at its opacity times its fade, and
 * then steps the fades. A preset load puts a new appearing set at the front and marks older waves
 * as disappearing, capping how many fading sets remain. While a recorded rest look still matches,
 * the timer only advances phases and skips the repaint.
 */
#include "editor/ModOscilloscope.h"

#include "ui/GraphicsResource.h"

#include <cmath>

namespace
{
constexpr float longestTimeStep = 1.0f; // seconds: a stalled or hidden display jumps no further
// This is a floor on the fade time in seconds, so the fade step never divides by zero. With a fade
// time of 0 and a 16 ms frame the step is 0.016 / 0.001 = 16, so any fade completes in a single
// frame.
constexpr float shortestFadeTime = 0.001f;
} // namespace

// Floats are compared exactly, so any change at all in a look value ends the rest and forces a
// repaint.
bool ModOscilloscope::RestLook::operator== (const RestLook& other) const noexcept
{
    return yOffset == other.yOffset && lineThickness == other.lineThickness && opacity == other.opacity &&
           blurRadius == other.blurRadius;
}

ModOscilloscope::ModOscilloscope (ModOscilloscopeParameters& parametersToShow, std::optional<juce::int64> randomSeed)
    : parameters (parametersToShow)
{
    if (randomSeed.has_value())
        random.setSeed (*randomSeed);
    else
        random.setSeedRandomly();

    // These listeners let a feather width change flag the overlay for a rebuild.
    for (auto* parameter : parameters.getParameters())
        parameter->addListener (this);

    // Registers as the node's ModOscilloscopeParameters::Display, the interface that
    // onBackgroundPresetLoaded overrides.
    parameters.addDisplay (this);

    for (int w = 0; w < ModOscilloscopeParameters::numWaves; ++w)
        waves.add (makeWave (w));

    startTimer();
}

ModOscilloscope::~ModOscilloscope()
{
    // The timer stops before anything is unregistered, so no tick reaches a display that is half
    // torn down.
    stopTimer();
    parameters.removeDisplay (this);

    for (auto* parameter : parameters.getParameters())
        parameter->removeListener (this);
}

void ModOscilloscope::setBackgroundImageName (const juce::String& name)
{
    backgroundImageName = name;
    // The overlay is cut from this image, so it must be recut at the next paint.
    featherImageNeedsUpdate = true;
}

void ModOscilloscope::setClock (std::function<juce::int64()> ticksNow, juce::int64 ticksPerSecond)
{
    clock = std::move (ticksNow);
    // lastPaintTicks is left as it was, so the first step after a swap is still clamped to between
    // 0 and 1 second.
    clockTicksPerSecond = ticksPerSecond;
}

//==============================================================================
void ModOscilloscope::copyParameters (Wave& wave, int index) const
{
    // The index must be below numWaves. Phase and fade are not copied, so copying again every
    // frame never resets motion or fading.
    const auto& node = parameters.waveParameters[static_cast<size_t> (index)];
    wave.initialPhase = node.initialPhase->get();
    wave.amplitude = node.amplitude->get();
    wave.frequency = node.frequency->get();
    wave.wavelength = node.wavelength->get();
    wave.reverse = node.reverse->get();
    wave.lineThickness = node.lineThickness->get();
    wave.blurRadius = node.blurRadius->get();
    wave.opacity = node.opacity->get();
    wave.yOffset = node.yOffset->get();
}

std::unique_ptr<ModOscilloscope::Wave> ModOscilloscope::makeWave (int index)
{
    auto wave = std::make_unique<Wave>();
    copyParameters (*wave, index);
    // 100 means a random start; nextFloat stays below 1.
    wave->phase = wave->initialPhase > 99 ? random.nextFloat() : static_cast<float> (wave->initialPhase) / 100.0f;
    // For example, an initialPhase of 25 starts the wave at phase 0.25.
    return wave;
}

void ModOscilloscope::onBackgroundPresetLoaded()
{
    constexpr auto setSize = ModOscilloscopeParameters::numWaves;

    // The front numWaves waves are the set the earlier load added. It has never been painted, so
    // it is swapped out without a fade.
    if (setAddedSinceLastFrame && waves.size() >= setSize)
    {
        // The set the previous load added has not been drawn yet: this load's set takes its place.
        waves.removeRange (0, setSize);
    }
    else
    {
        // Waves that are still appearing also turn around and fade out from their current fade.
        for (auto* wave : waves)
            wave->fadeStage = Wave::disappearing;
    }

    // The new set goes in at indices 0 to numWaves-1, so refreshFromNode keeps updating it while
    // older sets sit behind.
    for (int w = 0; w < setSize; ++w)
    {
        auto wave = makeWave (w);
        wave->fade = 0.0f;
        wave->fadeStage = Wave::appearing;
        waves.insert (w, wave.release());
    }

    setAddedSinceLastFrame = true;
    // Clearing the rest look stops the timer from skipping the frames of the crossfade.
    lastRestLook.reset();
    dropOldestFadingSets();
}

void ModOscilloscope::dropOldestFadingSets()
{
    // Counts the disappearing waves and removes them from the back until at most maxFadingSets
    // times numWaves remain. New sets are inserted at the front, so the oldest go first. Removing
    // index i never shifts the lower indices still to be visited.
    constexpr auto mostFading = maxFadingSets * ModOscilloscopeParameters::numWaves;
    auto fading = 0;
    for (auto* wave : waves)
        fading += wave->fadeStage == Wave::disappearing ? 1 : 0;

    // Fading waves sit behind the newest set, oldest last.
    for (auto i = waves.size() - 1; i >= 0 && fading > mostFading; --i)
    {
        if (waves[i]->fadeStage == Wave::disappearing)
        {
            waves.remove (i);
            --fading;
        }
    }
}

void ModOscilloscope::parameterValueChanged (int parameterIndex, float)
{
    // Any thread: only the atomics are touched.
    if (parameterIndex == parameters.featherWidth->getParameterIndex() &&
        parameters.featherWidth->get() != featherImageWidth.load())
        featherImageNeedsUpdate = true;
}

// The overlay is cut for this component's size and place, so any resize makes it stale.
void ModOscilloscope::resized() { featherImageNeedsUpdate = true; }

//==============================================================================
float ModOscilloscope::nextTimeStep()
{
    const auto now = clock();
    // For example, with 1,000,000 ticks per second, a gap of 16,000 ticks gives 0.016 s. A clock
    // that was swapped to an earlier count gives a negative step, which is clamped to 0.
    const auto dt = static_cast<double> (now - lastPaintTicks) / static_cast<double> (clockTicksPerSecond);
    lastPaintTicks = now;
    // The first frame (previous count 0) and any frame after a long pause count as the longest step.
    return static_cast<float> (juce::jlimit (0.0, static_cast<double> (longestTimeStep), dt));
}

void ModOscilloscope::refreshFromNode()
{
    // Only the newest set tracks the node. Older sets that are fading keep the values they had
    // when they were replaced. jmin guards against there being fewer waves than the node has.
    for (int w = 0; w < juce::jmin (waves.size(), ModOscilloscopeParameters::numWaves); ++w)
        copyParameters (*waves.getUnchecked (w), w);
}

void ModOscilloscope::advance (Wave& wave, float dt)
{
    // Phase is in cycles and frequency is in cycles per second. For example, phase 0.9 at 0.5 Hz
    // over 0.4 s gives 1.1, which wraps to 0.1. Reversed, phase 0.1 minus 0.2 gives -0.1, and
    // adding one gives 0.9.
    const auto speed = wave.reverse ? -wave.frequency : wave.frequency;
    auto phase = wave.phase + speed * dt;
    phase -= std::trunc (phase);
    if (phase < 0.0f)
        phase += 1.0f;
    // A tiny negative fraction plus one rounds to 1 in single precision.
    wave.phase = phase < 1.0f ? phase : 0.0f;
}

void ModOscilloscope::buildWavePath (const Wave& wave)
{
    wavePath.clear();
    const auto width = getWidth();
    const auto height = static_cast<float> (getHeight());

    if (width <= 0)
        return;

    // A yOffset of 0 centres the wave, 1 puts it on the bottom edge and -1 on the top. An
    // amplitude of 1 swings the wave half the height each way.
    const auto centre = height * (0.5f + 0.5f * wave.yOffset);
    const auto swing = 0.5f * wave.amplitude * height;
    // The wave spans wavelength cycles across the width, measured from the horizontal middle, so
    // changing the wavelength stretches it about the centre. For example, a width of 200 and a
    // wavelength of 2 give 0.01 cycles per point, so x = 0 lies one cycle before the middle.
    const auto cyclesPerPoint = wave.wavelength / static_cast<float> (width);
    const auto reference = width / 2;

    for (int x = 0; x < width; ++x)
    {
        const auto y = centre + swing * std::sin (juce::MathConstants<float>::twoPi *
                                                  (wave.phase + cyclesPerPoint * static_cast<float> (x - reference)));
        if (x == 0)
            wavePath.startNewSubPath (0.0f, y);
        else
            wavePath.lineTo (static_cast<float> (x), y);
    }
}

void ModOscilloscope::updateFades (float dt)
{
    // The step is the share of a full fade that this frame covers. For example, a fade time of 0.5
    // s and a step of 0.016 s give 0.032, so a fade takes about 31 frames.
    const auto step = dt / juce::jmax (shortestFadeTime, parameters.fadeTime->get());

    // The loop walks backwards, so removing a finished wave does not skip the wave after it.
    for (auto i = waves.size() - 1; i >= 0; --i)
    {
        auto& wave = *waves.getUnchecked (i);

        if (wave.fadeStage == Wave::appearing)
        {
            wave.fade += step;
            if (wave.fade >= 1.0f)
            {
                wave.fade = 1.0f;
                wave.fadeStage = Wave::shown;
            }
        }
        else if (wave.fadeStage == Wave::disappearing)
        {
            wave.fade -= step;
            if (wave.fade <= 0.0f)
                waves.remove (i);
        }
    }
}

void ModOscilloscope::rebuildOverlayIfNeeded (int density)
{
    // A rebuild happens when the overlay is flagged, has never been built, or was built for
    // another density.
    if (!(featherImageNeedsUpdate || !featherImage.isValid() || density != featherImageDensity))
        return;

    auto* parent = getParentComponent();
    if (backgroundImageName.isEmpty() || parent == nullptr || getWidth() == 0 || getHeight() == 0)
    {
        // No edges rather than stale ones cut for another size or place; tried again next frame.
        featherImage = {};
        featherEdges = {};
        return;
    }

    // The flags are cleared only once the preconditions hold, so a failed attempt is retried.
    featherImageNeedsUpdate = false;
    featherImageDensity = density;
    featherImageWidth = parameters.featherWidth->get();

    // Density 0 builds the image at one pixel per point and density 1 at two.
    const auto pixelsPerPoint = density + 1;
    const auto imageWidth = getWidth() * pixelsPerPoint;
    featherImage =
        juce::Image (juce::Image::ARGB, imageWidth, getHeight() * pixelsPerPoint, true, juce::SoftwareImageType());
    featherEdges = {};

    const auto feather = static_cast<float> (featherImageWidth.load() * pixelsPerPoint);
    // With no feather the image stays blank and has no edges, but it still counts as built.
    if (feather <= 0.0f)
        return;

    // The background frame is scaled to the parent's size and shifted by this component's
    // position, so the image holds the part of the background that lies behind this view. Without
    // a sheet the image stays transparent.
    auto* sheet = GraphicsResource::getInstance()->getSpriteSheet (density, backgroundImageName);
    if (sheet != nullptr)
    {
        const auto& frame = sheet->getFrame (0, 0);
        const auto s = static_cast<float> (pixelsPerPoint);
        juce::Graphics g (featherImage);
        g.drawImageTransformed (
            frame, juce::AffineTransform::scale (
                       static_cast<float> (parent->getWidth()) * s / static_cast<float> (frame.getWidth()),
                       static_cast<float> (parent->getHeight()) * s / static_cast<float> (frame.getHeight()))
                       .translated (static_cast<float> (-getX()) * s, static_cast<float> (-getY()) * s));
    }

    juce::Image::BitmapData pixels (featherImage, juce::Image::BitmapData::readWrite);
    auto firstClear = imageWidth, lastClear = -1;
    for (int c = 0; c < imageWidth; ++c)
    {
        const auto column = static_cast<float> (c);
        // The alpha is 1 at both edges and falls linearly to 0 at feather pixels in from each
        // side. For example, with a feather of 20 and a width of 400, column 5 and column 395 both
        // get 0.75, which is byte 191, and columns 20 to 380 get 0.
        const auto alpha = juce::jlimit (
            0.0f, 1.0f,
            juce::jmax (1.0f - column / feather, 1.0f - (static_cast<float> (imageWidth) - column) / feather));
        const auto alphaByte = static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f));
        if (alphaByte == 0)
        {
            firstClear = juce::jmin (firstClear, c);
            lastClear = c;
        }

        for (int y = 0; y < featherImage.getHeight(); ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (c, y));
            // Unpremultiplying first keeps the background's colour while its alpha is replaced.
            pixel->unpremultiply();
            pixel->setAlpha (alphaByte);
            pixel->premultiply();
        }
    }

    // The alpha falls towards the middle from both edges, so the clear columns are one run.
    const auto rightEdge = lastClear < 0 ? imageWidth : lastClear + 1;
    const auto height = featherImage.getHeight();
    if (firstClear > 0)
        featherEdges[0] = {featherImage.getClippedImage ({0, 0, firstClear, height}), 0};
    if (rightEdge < imageWidth)
        featherEdges[1] = {featherImage.getClippedImage ({rightEdge, 0, imageWidth - rightEdge, height}), rightEdge};
}

//==============================================================================
void ModOscilloscope::paint (juce::Graphics& g)
{
    // The step is taken even when nothing is drawn, so the next frame's step measures only one
    // frame.
    const auto dt = nextTimeStep();

    rebuildOverlayIfNeeded (GraphicsResource::getVariant (g));
    refreshFromNode();

    for (auto* wave : waves)
    {
        advance (*wave, dt);

        // Drawn with the fade from before this frame's fade step.
        const auto alpha = wave->opacity * wave->fade;
        if (alpha <= 0.0f || wave->lineThickness <= 0.0f)
            continue;

        buildWavePath (*wave);
        // Colour, opacity and radius are set on every frame, because copyParameters can change
        // them at any time.
        wave->blurShadow.setColour (waveColour);
        wave->blurShadow.setOpacity (alpha);
        wave->blurShadow.setRadius (wave->blurRadius);
        wave->blurShadow.render (
            g, wavePath,
            juce::PathStrokeType (wave->lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    updateFades (dt);
    // From now on, a preset load fades out this set instead of swapping it.
    setAddedSinceLastFrame = false;

    if (featherImage.isValid())
    {
        g.setColour (juce::Colours::white);
        // This maps the image's pixels back onto the component's points.
        const auto toBounds = juce::AffineTransform::scale (
            static_cast<float> (getWidth()) / static_cast<float> (featherImage.getWidth()),
            static_cast<float> (getHeight()) / static_cast<float> (featherImage.getHeight()));

        // Where each overlay pixel lands on one device pixel, a transparent one leaves what is
        // under it exactly as it was: only the edges are drawn. Elsewhere the image is resampled as
        // a whole, so all of it is.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() == static_cast<float> (featherImageDensity + 1))
        {
            for (const auto& edge : featherEdges)
                if (edge.image.isValid())
                    g.drawImageTransformed (edge.image,
                                            juce::AffineTransform::translation (static_cast<float> (edge.column), 0.0f)
                                                .followedBy (toBounds));
        }
        else
        {
            g.drawImageTransformed (featherImage, toBounds);
        }
    }

    // Remember a picture at rest, so that the next frames can be skipped while nothing moves.
    lastRestLook.reset();
    // The recorded look comes from the front numWaves waves, together with the bounds, so a move
    // or a resize also ends the rest.
    if (pictureIsAtRest())
    {
        std::array<RestLook, ModOscilloscopeParameters::numWaves> look{};
        for (int w = 0; w < ModOscilloscopeParameters::numWaves; ++w)
        {
            const auto& wave = *waves.getUnchecked (w);
            look[static_cast<size_t> (w)] = {wave.yOffset, wave.lineThickness, wave.opacity, wave.blurRadius};
        }
        lastRestLook = look;
        lastRestBounds = getBounds();
    }
}

bool ModOscilloscope::pictureIsAtRest()
{
    // Any fading set leaves more than numWaves waves, so the picture is never at rest during a
    // crossfade. An amplitude of 0 draws the same flat line at any phase.
    if (waves.size() != ModOscilloscopeParameters::numWaves || featherImageNeedsUpdate || !featherImage.isValid())
        return false;

    for (auto* wave : waves)
        if (wave->fadeStage != Wave::shown || wave->amplitude != 0.0f)
            return false;

    return true;
}

void ModOscilloscope::timerCallback()
{
    if (lastRestLook.has_value() && getBounds() == lastRestBounds)
    {
        // The node is read again here, so a control change during rest shows up as a mismatch with
        // the recorded look.
        refreshFromNode();
        auto same = pictureIsAtRest();
        for (int w = 0; same && w < ModOscilloscopeParameters::numWaves; ++w)
        {
            const auto& wave = *waves.getUnchecked (w);
            same = (*lastRestLook)[static_cast<size_t> (w)] ==
                   RestLook{wave.yOffset, wave.lineThickness, wave.opacity, wave.blurRadius};
        }

        if (same)
        {
            // Flat waves draw the same row at any phase; keep them moving so that nothing jumps
            // when they rise again.
            const auto dt = nextTimeStep();
            for (auto* wave : waves)
                advance (*wave, dt);
            return;
        }
    }

    noteChange();
    repaint();
}

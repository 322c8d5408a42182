#pragma once

#include "bridge/Approx.h"
#include "dsp/VolumeMeter.h"
#include "ui/DulpLookAndFeel.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The drawing and reading rules every meter component shares. */
namespace meter_rules
{
/** Every meter polls its nodes at this period on the message thread. */
constexpr int pollPeriodMs = SharedTickTimer::periodMs;

/** What a meter draws instead of a level when it has no valid source or reading. */
constexpr juce::uint32 errorColour = 0xffff0000;

/** A node reading limited to 0..1; not-a-number stays as it is (and is drawn as an error). */
float clampReading (float value) noexcept;

/** Whether a stored reading can be drawn as a level. */
bool isDrawableLevel (float level) noexcept;

/** The rectangle of a bar of level L growing from one edge of its area: 0 left, 1 right, 2 top,
    3 bottom; any other direction fills the whole area (drawn as a vertical bar). */
juce::Rectangle<float> barRectangle (juce::Rectangle<float> area, int direction, float level) noexcept;

/** Paints one bar: red over its whole area when it cannot show a level, else a rounded bar in the
    colour, drawn only while it is at least as long as it is thick. */
void paintBar (juce::Graphics& g, juce::Rectangle<int> area, int direction, float level, bool hasValidSource,
               juce::Colour colour);

/** Repaints a component, on the message thread only, when a parameter of a node it reads (its
    range, scale or mode) changes, often on a thread loading a background preset. It listens to each
    parameter rather than to the node: the library calls a parameter's listeners under that parameter's lock,
    which adding and removing one takes too, so once stopListeningTo returns no notification is in
    flight or still to come; the node's own listener array is read by a notifying thread under no
    lock a remover can take. */
class ParameterChangeRelay : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterChangeRelay (juce::Component& componentToRepaint);
    ~ParameterChangeRelay() override;

    void listenTo (kwfx::VolumeMeter& node);
    void stopListeningTo (kwfx::VolumeMeter& node);

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    juce::Component& component;
    /** A repaint asked for waits as a flag, however many notifications arrive before it: for the
        shared tick on another thread, until the listener call has returned on the message thread. */
    TickedUpdate repaintLater{[this] { component.repaint(); }};

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeRelay)
};
} // namespace meter_rules

/** N flat rounded bars in one component, each reading one channel of one meter node every 16 ms
    and repainting the component once per tick at most, and only when a reading moved. */
template <int N> class SimpleMultiVolumeMeter : public juce::Component, public SharedTickTimer
{
public:
    struct Bar
    {
        int direction = 3;
        float level = 0.0f;
        kwfx::VolumeMeter* meter = nullptr;
        int channel = 0;
    };

    SimpleMultiVolumeMeter()
    {
        setInterceptsMouseClicks (false, false);
        startTimer();
    }

    ~SimpleMultiVolumeMeter() override
    {
        stopTimer();

        for (size_t i = 0; i < bars.size(); ++i)
            if (bars[i].meter != nullptr && !isReadByEarlierBar (i, bars[i].meter))
                parameterChanges.stopListeningTo (*bars[i].meter);
    }

    /** Points a bar at a channel of a node (null: no source, drawn red); its level is kept. */
    void setMeter (int index, kwfx::VolumeMeter* meter, int channel)
    {
        auto& bar = bars[static_cast<size_t> (index)];

        // Two bars often read the two channels of one node; its one registration stays while
        // another bar still reads it.
        if (bar.meter != nullptr && bar.meter != meter && countBarsReading (bar.meter) == 1)
            parameterChanges.stopListeningTo (*bar.meter);

        bar.meter = meter;
        bar.channel = channel;

        if (meter != nullptr)
            parameterChanges.listenTo (*meter);

        repaint();
    }

    void setDirection (int index, int direction)
    {
        bars[static_cast<size_t> (index)].direction = direction;
        repaint();
    }

    /** Makes the component exactly as large as the union of its bars, whose rectangles become
        relative to it. */
    void fitBoundsToMeters()
    {
        auto area = meterBounds[0];

        for (const auto& rectangle : meterBounds)
            area = area.getUnion (rectangle);

        for (auto& rectangle : meterBounds)
            rectangle -= area.getPosition();

        setBounds (area);
    }

    void paint (juce::Graphics& g) override
    {
        // Not inherited from the parent: a colour set on the meter itself, else the look-and-feel's.
        const auto colour = findColour (DulpLookAndFeel::meterColourId, false);

        for (size_t i = 0; i < bars.size(); ++i)
        {
            const auto& bar = bars[i];
            const auto valid = bar.meter != nullptr && !bar.meter->isRangeInvalid();
            meter_rules::paintBar (g, meterBounds[i], bar.direction, bar.level, valid, colour);
        }
    }

    void timerCallback() override
    {
        auto changed = false;

        for (auto& bar : bars)
        {
            if (bar.meter == nullptr)
                continue;

            const auto value = meter_rules::clampReading (bar.meter->getMeterValue (bar.channel));

            if (!kwfx::approximatelyEqual (value, bar.level))
            {
                bar.level = value;
                changed = true;
            }
        }

        if (changed)
        {
            noteChange();
            repaint();
        }
    }

    std::array<juce::Rectangle<int>, static_cast<size_t> (N)> meterBounds{};
    std::array<Bar, static_cast<size_t> (N)> bars{};

private:
    int countBarsReading (const kwfx::VolumeMeter* meter) const noexcept
    {
        int count = 0;

        for (const auto& bar : bars)
            count += bar.meter == meter ? 1 : 0;

        return count;
    }

    bool isReadByEarlierBar (size_t index, const kwfx::VolumeMeter* meter) const noexcept
    {
        for (size_t i = 0; i < index; ++i)
            if (bars[i].meter == meter)
                return true;

        return false;
    }

    meter_rules::ParameterChangeRelay parameterChanges{*this};

    JUCE_DECLARE_NON_COPYABLE (SimpleMultiVolumeMeter)
};

/** A one-bar meter whose bar always fills the whole component. */
class SimpleVolumeMeter : public SimpleMultiVolumeMeter<1>
{
public:
    void resized() override;
};

/** Polls one channel of a meter node every 16 ms and hands each changed, clamped reading to the
    class that draws it. */
class VolumeMeterBase : private SharedTickTimer
{
public:
    ~VolumeMeterBase() override;

    void timerCallback() override;

    /** Reads a channel of a node from now on (null: none, drawn red), and repaints. */
    void setMeter (kwfx::VolumeMeter* newMeter, int newChannel);

    /** Takes a changed reading (0..1 or not-a-number) and repaints the owner if what it draws
        changed: the only repaint of a tick, so an unchanged picture costs none. */
    virtual void updateMeterValue (float level) = 0;

    juce::Component* owner = nullptr;
    kwfx::VolumeMeter* meter = nullptr;
    // channel and level: read by the meter and Korvo Pro editor tests.
    int channel = 0;
    float level = -1.0f; // below every reading, so the first one always counts as changed

protected:
    /** Starts polling; `ownerToRepaint` is the deriving component itself. */
    explicit VolumeMeterBase (juce::Component& ownerToRepaint);

private:
    JUCE_DECLARE_NON_COPYABLE (VolumeMeterBase)
};

/** A level meter drawn as the frame of a sprite sheet that its reading selects (the long axis of
    the sheet carries the level). */
class SpriteVolumeMeter : public juce::Component, public SpriteComponentBase, public VolumeMeterBase
{
public:
    SpriteVolumeMeter();

    void paint (juce::Graphics& g) override;
    void updateMeterValue (float level) override;

    /** The frame index a reading selects on a sheet of n frames: (n - 1) x reading in float, exact
        halves to the even neighbour. */
    static int frameForLevel (int frameCount, float reading) noexcept;
};

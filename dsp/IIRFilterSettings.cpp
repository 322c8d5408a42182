#include "dsp/IIRFilter.h"

#include "dsp/AsyncCalls.h"
#include "dsp/Decibels.h"

#include <algorithm>
#include <cstring>

namespace kwfx
{
//==============================================================================
void IIRFilter::beginSettingRun() noexcept { settingRun.begin(); }

void IIRFilter::endSettingRun() noexcept
{
    settingRun.end ([this] { makeDeferredDesign(); });
}

void IIRFilter::makeDeferredDesign()
{
    if (!designDeferred)
        return;

    designDeferred = false;
    recalculateCoefficients();
}

void IIRFilter::parameterValueChanged (int parameterIndex, float)
{
    const auto inRun = settingRun.isOpenOnThisThread();

    if (parameterIndex == bypass->getParameterIndex())
    {
        // A bypass switched off at rest clears the cascades: what the run designed so far first.
        if (inRun)
            makeDeferredDesign();

        bypassChanged();
        return;
    }

    if (parameterIndex == crossFadeTime->getParameterIndex())
    {
        if (inRun)
            makeDeferredDesign();

        const ScopedAudioLock lock (*this);
        stateTouched();
        filters.setFadeTime (static_cast<double> (crossFadeTime->get()));
        return;
    }

    // Whether the EQ curve view draws the filter is no part of its design: the view only needs
    // telling, as a new design would tell it.
    if (display != nullptr && parameterIndex == display->getParameterIndex())
    {
        notifyViews();
        return;
    }

    if (typeParameter != nullptr && parameterIndex == typeParameter->getParameterIndex())
    {
        // Enablement listeners belong to the message thread; another thread (the host's audio
        // thread among them) posts nothing and leaves a flag for the message thread's timer.
        if (kwfx::isMessageThread())
            updateParameterEnablement();
        else
            enablementDue = true;
    }

    if (inRun)
        designDeferred = true;
    else
        recalculateCoefficients();
}

void IIRFilter::bypassChanged()
{
    const ScopedAudioLock lock (*this);
    stateTouched();
    const auto on = bypass->get();
    const auto target = on ? 0.0f : 1.0f;
    const auto moving = wetGain.isSmoothing() || holdSamplesRemaining > 0;

    if (!moving && approximatelyEqual (wetGain.getCurrentValue(), target))
    {
        notePassThrough();
        return;
    }

    holdSamplesRemaining = holdBeforeBypassFade && on ? juce::roundToInt (bypassHoldSeconds * sampleRate.load()) : 0;
    wetGain.setTargetValue (target);

    // A filter coming back from rest in bypass starts from cleared state rather than the stale one
    // it froze with. One still running (switched back during its hold or fade) keeps its state:
    // clearing it would put a step into the part of the output it still makes.
    if (!on && !moving)
        filters.reset();

    notePassThrough();
}

int IIRFilter::getSelectedType() const
{
    if (typeParameter == nullptr)
        return allowedTypes.getFirst();

    const auto index = typeParameter->getIndex();
    return juce::isPositiveAndBelow (index, allowedTypes.size()) ? static_cast<int> (allowedTypes[index])
                                                                 : static_cast<int> (peak);
}

void IIRFilter::recalculateCoefficients()
{
    const auto ticket = ++designTickets;
    const auto rate = sampleRate.load();
    const auto order = slope != nullptr ? juce::roundToInt (slope->get() / 6.0f) : 2;
    const auto qValue = q != nullptr ? q->get() : 1.0f;
    const auto gainFactor = gain != nullptr ? decibelsToGain (gain->get()) : 1.0f;

    Design design;
    makeDesignInto (design, getSelectedType(), rate, cutoff->get(), order, qValue, gainFactor);

    {
        const ScopedAudioLock lock (*this);
        const ScopedStackLock stackLock (filters.getLock(), getAudioLock() != nullptr);

        // A design older than the one last handed over is dropped. One the filter runs already
        // keeps its cascade: a fresh one would restart from cleared state and fade in for nothing.
        if (ticket > newestDesignHandedOver)
        {
            newestDesignHandedOver = ticket;

            if (!keepsDesignInForce (design))
            {
                stateTouched();
                handOver (design, ticket);
            }
        }
    }

    notifyViews();
}

void IIRFilter::notifyViews()
{
    if (kwfx::isMessageThread())
        kwfx::sendChangeMessage (*this);
    else
        changeMessageDue = true;
}

void IIRFilter::handOver (const Design& design, juce::uint64 serial) noexcept
{
    // The caller holds the stack's lock, or the audio lock where the filter has an owner.
    const auto* spec = filters.getPreparedSpecUnderWritersLock();

    const auto pushed = filters.pushSpareWithLockHeld (
        [&] (StereoMultiStageFilter& cascade)
        {
            cascade.setDesign (design, serial);

            if (spec != nullptr)
                cascade.prepare (*spec);
        });

    notePassThrough();

    if (pushed)
    {
        designWaiting = false;
        designsHandedOver.fetch_add (1, std::memory_order_release);
    }
    else
    {
        if (&design != &waitingDesign)
            waitingDesign = design;

        waitingSerial = serial;
        designWaiting = true;
    }
}

namespace
{
bool isSameDesign (const IIRFilter::Design& a, const IIRFilter::Design& b) noexcept
{
    const auto sameBits = [] (double x, double y) { return std::memcmp (&x, &y, sizeof (double)) == 0; };
    const auto sameSection = [&sameBits] (const IIRFilter::Section& x, const IIRFilter::Section& y)
    {
        return x.order == y.order && sameBits (x.b0, y.b0) && sameBits (x.b1, y.b1) && sameBits (x.b2, y.b2) &&
               sameBits (x.a1, y.a1) && sameBits (x.a2, y.a2);
    };

    return a.type == b.type && sameBits (a.sampleRate, b.sampleRate) &&
           sameBits (a.requestedFrequency, b.requestedFrequency) && sameBits (a.designFrequency, b.designFrequency) &&
           std::equal (a.sections.begin(), a.sections.end(), b.sections.begin(), b.sections.end(), sameSection);
}
} // namespace

bool IIRFilter::keepsDesignInForce (const Design& design) noexcept
{
    // The caller holds the stack's lock. Dropping what was to replace the design heard changes the
    // newest design, which the views count.
    const auto backToHeard = [this]
    {
        stateTouched();
        designsHandedOver.fetch_add (1, std::memory_order_release);
        return true;
    };

    if (const auto* newest = filters.getInstanceWithLockHeld (0);
        newest != nullptr && isSameDesign (design, *newest->getDesign()))
    {
        if (!designWaiting)
            return true;

        designWaiting = false;
        return backToHeard();
    }

    if (designWaiting)
        return isSameDesign (design, waitingDesign);

    // Back to the design heard before one that no block has heard yet: that one is withdrawn.
    const auto* heard = filters.getInstanceWithLockHeld (1);

    if (heard != nullptr && isSameDesign (design, *heard->getDesign()) && filters.withdrawUnheardWithLockHeld())
    {
        notePassThrough();
        return backToHeard();
    }

    return false;
}

bool IIRFilter::actsOnRepeatedValue (int parameterIndex) const noexcept
{
    return parameterIndex == bypass->getParameterIndex();
}

bool IIRFilter::actsOnRepeatedValueNow (int parameterIndex) const noexcept
{
    // At rest a bypass told again only works out that it passes blocks as it did.
    return parameterIndex != bypass->getParameterIndex() || !bypassAtRest.load (std::memory_order_relaxed);
}

void IIRFilter::handOverWaitingDesign() noexcept
{
    if (!designWaiting.load (std::memory_order_relaxed))
        return;

    const ScopedStackLock stackLock (filters.getLock(), getAudioLock() != nullptr);

    if (designWaiting)
    {
        stateTouched();
        handOver (waitingDesign, waitingSerial);
    }
}

void IIRFilter::deliverAudioThreadSignals()
{
    if (enablementDue.exchange (false))
        updateParameterEnablement();

    if (changeMessageDue.exchange (false))
        sendSynchronousChangeMessage();
}

void IIRFilter::updateParameterEnablement()
{
    if (typeParameter == nullptr)
        return;

    const auto mask = getEnablementMask (getSelectedType());
    setParameterEnabled (cutoff->getParameterIndex(), true);

    if (slope != nullptr)
        setParameterEnabled (slope->getParameterIndex(), (mask & usesSlope) != 0);

    if (q != nullptr)
        setParameterEnabled (q->getParameterIndex(), (mask & usesQ) != 0);

    if (gain != nullptr)
        setParameterEnabled (gain->getParameterIndex(), (mask & usesGain) != 0);
}

std::shared_ptr<const IIRFilter::Design> IIRFilter::getNewestDesign() const
{
    // The same design gives the same object, made off the locks, as long as it is the newest.
    const juce::ScopedLock cacheLock (responseLock);
    Design newest;
    juce::uint64 serial = 0;

    {
        const ScopedAudioLock lock (*this);
        const juce::ScopedLock stackLock (filters.getLock());
        const auto* heard = filters.getInstance (0);

        if (!designWaiting && heard == nullptr)
            return nullptr;

        serial = designWaiting ? waitingSerial : heard->getDesignSerial();

        if (responseDesign != nullptr && serial == responseSerial)
            return responseDesign;

        newest = designWaiting ? waitingDesign : *heard->getDesign();
    }

    responseDesign = std::make_shared<const Design> (newest);
    responseSerial = serial;
    return responseDesign;
}

void IIRFilter::getFrequencyResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    // Only the hand-over of the shared design runs under the locks; the evaluation does not.
    const auto design = getNewestDesign();

    magnitudes.resize (frequencies.size());

    for (int i = 0; i < frequencies.size(); ++i)
        magnitudes.set (i, design != nullptr ? design->getMagnitude (frequencies[i]) : 1.0);
}
} // namespace kwfx
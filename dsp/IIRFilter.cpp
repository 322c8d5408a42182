/*
 * Implements a stereo IIR filter processor whose parameters are built from the union of its
 * allowed filter types, and whose audio runs through a reserved stack of multi-stage cascades.
 * prepareToPlay sizes the dry copy and chain scratch, prepares the stack, then resets, which
 * restarts the bypass fade at the current bypass state. processBlock filters only channels 0 and
 * 1. At rest it filters straight through, or returns early; during a bypass fade it filters in
 * pieces and mixes each piece with a dry copy. forecastNextBlock reads the same fade and cascade
 * state, and processSideBySide interleaves two qualifying filters' cascades or else processes each
 * block in turn.
 */
#include "dsp/IIRFilter.h"

#include "dsp/IIRFilterKernels.h"
#include "dsp/ParameterText.h"
#include "dsp/Silence.h"

#include <algorithm>

namespace kwfx
{
using namespace iirKernels;

namespace
{
/** Below this many samples the dry copy of a bypass fade works in pieces. */
constexpr int minimumDryCapacity = 512;
} // namespace

//==============================================================================
juce::Array<IIRFilter::FilterType> IIRFilter::allFilterTypes()
{
    // Types from 0 up to numFilterTypes - 1, in enum order, so the type choice lists them in that
    // order.
    juce::Array<FilterType> types;

    for (int t = 0; t < numFilterTypes; ++t)
        types.add (static_cast<FilterType> (t));

    return types;
}

IIRFilter::IIRFilter (int constructionFlags) : IIRFilter (allFilterTypes(), constructionFlags) {}

// A single allowed type, so createParameters adds no type choice.
IIRFilter::IIRFilter (FilterType type, int constructionFlags)
    : IIRFilter (juce::Array<FilterType> (type), constructionFlags)
{
}

// An empty list falls back to peak alone, so allowedTypes is never empty and the enablement mask
// built from it is never zero.
IIRFilter::IIRFilter (const juce::Array<FilterType>& types, int constructionFlags)
    : Processor (1, 1), flags (constructionFlags),
      allowedTypes (types.isEmpty() ? juce::Array<FilterType> (peak) : types)
{
    // Parameters must exist before the listeners are attached and before enablement and
    // coefficients read them.
    createParameters();

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    filters.reserveInstances (reservedCascades, [] { return std::make_unique<StereoMultiStageFilter>(); });

    // Until prepareToPlay sizes it to the block, the dry copy holds 512 samples, so a fade before
    // prepare still works, in 512-sample pieces.
    dryBuffer.setSize (2, minimumDryCapacity);
    pendingStages.assign (static_cast<size_t> (maximumSections), StereoFilter (Section{}));
    updateParameterEnablement();
    recalculateCoefficients();
}

IIRFilter::~IIRFilter()
{
    unlinkFromChain();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // Invalidates the weak references to this filter, so their holders see null from here on.
    masterReference.clear();
}

void IIRFilter::createParameters()
{
    // Every parameter that any allowed type uses is created, so switching type never finds one
    // missing.
    int unionMask = 0;

    for (auto type : allowedTypes)
        unionMask |= getEnablementMask (type);

    bypass = addOwnedParameter (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"bypass", 1}, "Bypass", false));

    if ((flags & displayFlag) != 0)
        display = addOwnedParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"display", 1},
                                                                                 "Display in EQ curve view", true));

    // Only when there is a choice to make; index 0, the default, is the first type given.
    if (allowedTypes.size() >= 2)
    {
        juce::StringArray choices;

        for (auto type : allowedTypes)
            choices.add (getTypeName (type));

        typeParameter = addOwnedParameter (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"type", 1}, "Type", choices, 0));
    }

    // The extended range runs logarithmically from 1 Hz to 24 kHz with two decimals; otherwise 20
    // Hz to 20 kHz. Both default to 1000 Hz.
    if ((flags & extendedCutoffFlag) != 0)
        cutoff = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"cutoff", 1}, "Cutoff", logarithmicRange (1.0f, 24000.0f), 1000.0f,
            juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<2>)));
    else
        cutoff = addOwnedParameter (newFrequencyParameter (juce::ParameterID{"cutoff", 1}, "Cutoff", 20.0f, 20000.0f,
                                                           1000.0f, getFrequencyParameterAttributes()));

    // 6 to 300 dB/oct in steps of 6, so a slope is always a whole multiple of 6 dB/oct, default
    // 12.
    if ((unionMask & usesSlope) != 0)
        slope = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"slope", 1}, "Slope", juce::NormalisableRange<float> (6.0f, 300.0f, 6.0f), 12.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB/oct")));

    if ((unionMask & usesQ) != 0)
        q = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"q", 1}, "Q",
            juce::NormalisableRange<float> (0.1f, 10.0f, 0.0f, 0.28906482f), // Q 1 at mid-travel
            1.0f, juce::AudioParameterFloatAttributes().withStringFromValueFunction (decimalToString<3>)));

    // A linear ±24 dB range whose text shows the sign, so 0 reads as neutral.
    if ((unionMask & usesGain) != 0)
        gain = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                decimalToStringWithSign<2>)));

    crossFadeTime = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"crossFadeTime", 1}, "Cross Fade Time",
        // From one sample at 44.1 kHz; 0.1 s at mid-travel.
        juce::NormalisableRange<float> (2.2675737e-5f, 0.5f, 0.0f, 0.43062803f), 0.05f,
        juce::AudioParameterFloatAttributes().withLabel ("seconds").withStringFromValueFunction (decimalToString<3>)));
}

//==============================================================================
void IIRFilter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Held throughout, so a block never sees the new rate with buffers still sized for the old
    // one.
    const ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;
    recalculateCoefficients();

    // A negative block size is treated as 0 for the stack and the chain scratch.
    const auto maximumSamples = static_cast<juce::uint32> (std::max (0, maximumBlockSize));
    // Never below 512 samples; content is not kept, and memory is reused when it is already big
    // enough.
    dryBuffer.setSize (2, std::max (minimumDryCapacity, maximumBlockSize), false, false, true);
    chainCapacity = std::max (0, maximumBlockSize);
    // Two channels of chainCapacity samples each, zeroed.
    chainOutput.assign (2 * static_cast<size_t> (chainCapacity), 0.0f);
    filters.prepare ({newSampleRate, maximumSamples, 2});
    // Last, so the fade ramp is set from the new rate once the stack is prepared.
    reset();
}

void IIRFilter::reset()
{
    const ScopedAudioLock lock (*this);
    stateTouched();
    filters.reset();
    // Resetting the smoother with the rate drops any ramp in progress; the next line snaps it to 0
    // when bypassed, else 1, with no fade.
    wetGain.reset (sampleRate.load(), bypassFadeSeconds);
    wetGain.setCurrentAndTargetValue (bypass->get() ? 0.0f : 1.0f);
    holdSamplesRemaining = 0;
    notePassThrough();
}

Processor::Forecast IIRFilter::forecastNextBlock() const noexcept
{
    const auto settled = [this]
    {
        // While a hold or a ramp is running, the mix of dry and wet is not predictable from the
        // state alone.
        if (holdSamplesRemaining > 0 || wetGain.isSmoothing())
            return Forecast::unknown;

        // At rest in bypass a block leaves the buffer and the filter state alone.
        if (bypass->get())
            return Forecast::unchanged;

        // No settled cascade means none can be vouched for yet.
        const auto* cascade = filters.getSettledInstance();
        if (cascade == nullptr)
            return Forecast::unknown;

        // No sections: the block is untouched. At rest, silentOnSilence; any remaining state may
        // still ring, so unknown.
        return cascade->getNumStages() == 0 ? Forecast::unchanged
               : cascade->isAtRest()        ? Forecast::silentOnSilence
                                            : Forecast::unknown;
    };

    // Coefficients are handed over under the audio lock, which the caller holds; a filter without
    // an owner has only the stack's lock.
    if (getPluginProcessor() != nullptr)
        return settled();

    // Without an owner nothing else guards the stack, so its own lock is taken here.
    const juce::ScopedLock stackLock (filters.getLock());
    return settled();
}

void IIRFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    // Mono or empty blocks pass untouched; channels beyond the first two are never touched.
    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    // Done before the fade and cascade state are read, so the rest of the block sees the design it
    // installs.
    handOverWaitingDesign();

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto fading = holdSamplesRemaining > 0 || wetGain.isSmoothing();

    // Every push, reset, prepare and fade time reaches the stack under the audio lock, which this
    // block holds when there is an owner; only a filter without one needs the stack's own lock.
    const auto filterStereo = [this, underAudioLock = getAudioLock() != nullptr] (juce::AudioBuffer<float>& block)
    {
        if (underAudioLock)
            filters.processUnderWritersLock (block);
        else
            filters.process (block);
    };

    if (!fading)
    {
        // At rest: bypassed blocks pass untouched and the filter state stays as it was.
        if (bypass->get() || takePendingBlock (channels, numSamples))
            return;

        // A settled cascade without sections leaves the block as it is, so what an earlier
        // filter's pass worked out for the filters after this one still holds.
        if (getPluginProcessor() != nullptr)
            if (const auto* settled = filters.getSettledInstance(); settled != nullptr && settled->getNumStages() == 0)
                return;

        stateTouched();
        forgetPendingAfterThis();

        // When processChain does not take the block, the two channels are wrapped without copying
        // and filtered in place.
        if (!processChain (channels, numSamples))
        {
            juce::AudioBuffer<float> stereo (channels, 2, numSamples);
            filterStereo (stereo);
            notePassThrough(); // the stack may have settled
        }

        return;
    }

    stateTouched();
    forgetPendingAfterThis();
    juce::AudioBuffer<float> stereo (channels, 2, numSamples);

    // The dry copy has a fixed size, so a longer block is filtered and mixed in pieces.
    const auto capacity = dryBuffer.getNumSamples();

    // The block is cut into pieces of the dry copy's capacity: with 512 and a 1300-sample block,
    // pieces of 512, 512 and 276.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = std::min (capacity, numSamples - start);
        // Refers into the block's channels from start on; nothing is copied.
        juce::AudioBuffer<float> piece (stereo.getArrayOfWritePointers(), 2, start, length);

        // Taken before filtering, since the filter overwrites the piece in place.
        for (int ch = 0; ch < 2; ++ch)
            dryBuffer.copyFrom (ch, 0, piece, ch, 0, length);

        filterStereo (piece);

        auto* left = piece.getWritePointer (0);
        auto* right = piece.getWritePointer (1);
        const auto* dryLeft = dryBuffer.getReadPointer (0);
        const auto* dryRight = dryBuffer.getReadPointer (1);

        for (int i = 0; i < length; ++i)
        {
            float wet;

            // The hold keeps the wet gain where it is, one sample at a time, and the ramp starts
            // only once it reaches zero; both carry across pieces and blocks.
            if (holdSamplesRemaining > 0)
            {
                wet = wetGain.getCurrentValue();
                --holdSamplesRemaining;
            }
            else
            {
                wet = wetGain.getNextValue();
            }

            // A linear mix: with wet 0.25 a sample is a quarter filtered and three quarters dry.
            left[i] = left[i] * wet + dryLeft[i] * (1.0f - wet);
            right[i] = right[i] * wet + dryRight[i] * (1.0f - wet);
        }
    }

    notePassThrough();
}

//==============================================================================
IIRFilter::StereoMultiStageFilter* IIRFilter::sideBySideCascade (const juce::AudioBuffer<float>& block) noexcept
{
    // Only what processBlock would do through its settled cascade alone: no fade, no bypass, no
    // chain, no silence shortcut.
    if (block.getNumChannels() < 2 || block.getNumSamples() < 1 || getAudioLock() == nullptr || bypass->get() ||
        holdSamplesRemaining > 0 || wetGain.isSmoothing() || chainPrevious != nullptr || chainNext != nullptr)
        return nullptr;

    auto* cascade = settledCascade();

    // An at-rest cascade fed silence on both channels is also refused, so that block goes through
    // processBlock instead.
    if (cascade == nullptr || cascade->stages.empty() ||
        (cascade->isAtRest() && isSilent (block.getReadPointer (0), block.getNumSamples()) &&
         isSilent (block.getReadPointer (1), block.getNumSamples())))
        return nullptr;

    return cascade;
}

void IIRFilter::processSideBySide (IIRFilter& first, juce::AudioBuffer<float>& firstBlock, IIRFilter& second,
                                   juce::AudioBuffer<float>& secondBlock, juce::MidiBuffer& midi)
{
#if KORVO_IIR_CHAINS
    // One lock covers both only when they share it, and the pieces line up only when the blocks
    // are the same length.
    if (first.getAudioLock() == second.getAudioLock() && firstBlock.getNumSamples() == secondBlock.getNumSamples())
    {
        const ScopedAudioLock lock (first);
        first.handOverWaitingDesign();
        second.handOverWaitingDesign();
        auto* cascadeA = first.sideBySideCascade (firstBlock);
        auto* cascadeB = second.sideBySideCascade (secondBlock);

        if (cascadeA != nullptr && cascadeB != nullptr)
        {
            first.stateTouched();
            second.stateTouched();

            const auto numSamples = firstBlock.getNumSamples();
            auto* const* channelsA = firstBlock.getArrayOfWritePointers();
            auto* const* channelsB = secondBlock.getArrayOfWritePointers();
            const auto numA = static_cast<int> (cascadeA->stages.size());
            const auto numB = static_cast<int> (cascadeB->stages.size());

            StereoFilter* sectionsA[maximumSections];
            StereoFilter* sectionsB[maximumSections];

            for (int k = 0; k < numA; ++k)
                sectionsA[k] = &cascadeA->stages[static_cast<size_t> (k)];
            for (int k = 0; k < numB; ++k)
                sectionsB[k] = &cascadeB->stages[static_cast<size_t> (k)];

            // As StereoMultiStageFilter::process: the signal stays in double precision between the
            // sections of a piece.
            constexpr int pieceLength = 64;
            // Interleaved left and right pairs, 64 samples per piece, as doubles.
            alignas (16) double pairsA[2 * pieceLength];
            alignas (16) double pairsB[2 * pieceLength];

            for (int start = 0; start < numSamples; start += pieceLength)
            {
                const auto length = std::min (pieceLength, numSamples - start);

                packPairs (channelsA[0] + start, channelsA[1] + start, pairsA, length);
                packPairs (channelsB[0] + start, channelsB[1] + start, pairsB, length);

                // Each pass runs up to two sections from each side: with 5 sections against 2 the
                // groups are (2,2), (2,0) and (1,0); a finished side takes group 0.
                for (int ka = 0, kb = 0; ka < numA || kb < numB;)
                {
                    const auto groupA = std::min (2, numA - ka);
                    const auto groupB = std::min (2, numB - kb);
                    sideBySideGroups[groupA][groupB](sectionsA + ka, pairsA, sectionsB + kb, pairsB, length);
                    ka += groupA;
                    kb += groupB;
                }

                for (int i = 0; i < length; ++i)
                {
                    // Back to float only after every section has run on the piece.
                    channelsA[0][start + i] = static_cast<float> (pairsA[2 * i]);
                    channelsA[1][start + i] = static_cast<float> (pairsA[2 * i + 1]);
                    channelsB[0][start + i] = static_cast<float> (pairsB[2 * i]);
                    channelsB[1][start + i] = static_cast<float> (pairsB[2 * i + 1]);
                }
            }

            for (auto* cascade : {cascadeA, cascadeB})
            {
                bool allZero = true;

                for (auto& stage : cascade->stages)
                    allZero = snapToZero (stage) && allZero;

                cascade->atRest = allZero;
            }

            return;
        }
    }
#endif

    // Either filter failed to qualify, or the two do not share a lock or a block length, so each
    // runs its full processBlock.
    first.processBlock (firstBlock, midi);
    second.processBlock (secondBlock, midi);
}
} // namespace kwfx

#include "dsp/IIRFilterKernels.h"

#include "dsp/Silence.h"

#include <algorithm>

namespace kwfx
{
using namespace iirKernels;

//==============================================================================
void IIRFilter::followInChain (IIRFilter& previous)
{
    const ScopedAudioLock lock (*this);

    for (const auto* node = &previous; node != nullptr; node = node->chainPrevious)
        if (node == this)
        {
            jassertfalse; // a chain never loops
            return;
        }

    unlinkFromChain();

    if (previous.chainNext != nullptr)
        previous.chainNext->unlinkFromChain();

    previous.chainNext = this;
    chainPrevious = &previous;
}

void IIRFilter::unlinkFromChain()
{
    for (auto* node = chainNext; node != nullptr; node = node->chainNext)
        node->pendingValid = false;

    pendingValid = false;

    if (chainPrevious != nullptr)
        chainPrevious->chainNext = nullptr;

    if (chainNext != nullptr)
        chainNext->chainPrevious = nullptr;

    chainPrevious = nullptr;
    chainNext = nullptr;
}

IIRFilter::StereoMultiStageFilter* IIRFilter::settledCascade() noexcept
{
    // Chains run only under the owner's audio lock, which every design hand-over takes, so the
    // settled instance may be read without the stack's own lock; the stack owns it as non-const.
    return const_cast<StereoMultiStageFilter*> (filters.getSettledInstance());
}

void IIRFilter::forgetPendingAfterThis() noexcept
{
    // A filter's pending block rests on an earlier filter's chain output, which a pass from here
    // may overwrite.
    const auto* owner = getPluginProcessor();

    for (auto* node = chainNext; node != nullptr && owner != nullptr && node->getPluginProcessor() == owner;
         node = node->chainNext)
        node->pendingValid = false;
}

bool IIRFilter::takePendingBlock (float* const* channels, int numSamples) noexcept
{
    if (!pendingValid)
        return false;

    pendingValid = false;

    if (pendingSerial != stateSerial || pendingLength != numSamples || pendingSource == nullptr ||
        getPluginProcessor() == nullptr || filters.getSettledInstance() != pendingCascade)
        return false;

    // The pass assumed this input; any other input is left as it is and filtered as usual.
    if (!replaceMatchingPairs (pendingSource->chainOutput.data(), chainOutput.data(), channels[0], channels[1],
                               numSamples))
        return false;

    auto* cascade = settledCascade();
    jassert (cascade == pendingCascade && cascade->stages.size() == numPendingStages);

    // The pass snapped these states already.
    bool allZero = true;

    for (size_t k = 0; k < numPendingStages; ++k)
    {
        auto& stage = cascade->stages[k];
        stage.state1 = pendingStages[k].state1;
        stage.state2 = pendingStages[k].state2;
        allZero = snapToZero (stage) && allZero;
    }

    cascade->atRest = allZero;

    stateTouched();
    return true;
}

bool IIRFilter::processChain (float* const* channels, int numSamples) noexcept
{
#if KORVO_IIR_CHAINS
    const auto* audioOwner = getPluginProcessor();

    if (chainNext == nullptr || audioOwner == nullptr || numSamples > chainCapacity)
        return false;

    const auto* settled = filters.getSettledInstance();

    if (settled == nullptr || settled->stages.empty() ||
        (settled->isAtRest() && isSilent (channels[0], numSamples) && isSilent (channels[1], numSamples)))
        return false;

    // Every section of the filters that take part, in signal order. A bit of lastSections marks
    // the last section of a filter, and its entry in outputs where the filter's output goes; the
    // other entries of outputs are never read, so they are left unwritten.
    StereoFilter* sections[maximumChainSections];
    float* outputs[maximumChainSections];
    std::array<std::uint64_t, (maximumChainSections + 63) / 64> lastSections{};
    int numSections = 0;

    const auto append = [&] (StereoFilter* stages, size_t numStages, IIRFilter& owner)
    {
        for (size_t k = 0; k < numStages; ++k)
            sections[numSections++] = stages + k;

        const auto last = static_cast<size_t> (numSections - 1);
        outputs[last] = owner.chainOutput.data();
        lastSections[last / 64] |= std::uint64_t{1} << (last % 64);
    };

    auto* ownCascade = settledCascade();
    append (ownCascade->stages.data(), ownCascade->stages.size(), *this);
    const auto numOwnSections = numSections;
    const IIRFilter* source = this;

    // Filters bypassed at rest or without sections pass their input on untouched, so the chain
    // reaches past them. A filter fading, changing design or at rest ends it: the first two work
    // differently, and the last may take the silence shortcut, which only its own block decides.
    for (auto* node = chainNext; node != nullptr; node = node->chainNext)
    {
        if (node->getPluginProcessor() != audioOwner)
            break;

        if (node->passesBlocksUntouched)
            continue;

        if (numSamples > node->chainCapacity || node->holdSamplesRemaining > 0 || node->wetGain.isSmoothing())
            break;

        if (node->bypass->get())
            continue;

        const auto* cascade = node->filters.getSettledInstance();

        if (cascade == nullptr)
            break;

        if (cascade->stages.empty())
            continue;

        if (cascade->isAtRest() || cascade->stages.size() > node->pendingStages.size() ||
            numSections + static_cast<int> (cascade->stages.size()) > maximumChainSections)
            break;

        // One by one: a short cascade copies faster than through a library call.
        const auto numStages = cascade->stages.size();

        for (size_t k = 0; k < numStages; ++k)
            node->pendingStages[k] = cascade->stages[k];

        node->numPendingStages = numStages;
        append (node->pendingStages.data(), numStages, *node);
        node->pendingSource = source;
        node->pendingCascade = cascade;
        node->pendingSerial = node->stateSerial;
        node->pendingLength = numSamples;
        node->pendingValid = true;
        source = node;
    }

    if (source == this)
        return false;

    // Groups of up to four sections, as even as possible: a short last group would leave the
    // processor waiting on its recursions.
    constexpr int maximumGroups = (maximumChainSections + 3) / 4;
    // Only the first numGroups entries are written and read: left uninitialised, as clearing all
    // of them costs more than a short chain's set-up.
    std::array<ChainGroupFunction, maximumGroups> groupFunctions;
    std::array<int, maximumGroups> groupStarts;
    const auto numGroups = (numSections + 3) / 4;

    for (int g = 0, start = 0; g < numGroups; ++g)
    {
        const auto size = (numSections - start + (numGroups - g) - 1) / (numGroups - g);
        unsigned roundAfter = 0;

        for (int k = 0; k < size; ++k)
        {
            const auto index = static_cast<size_t> (start + k);

            if (((lastSections[index / 64] >> (index % 64)) & 1u) != 0)
                roundAfter |= 1u << k;
        }

        groupFunctions[static_cast<size_t> (g)] = chainGroups[static_cast<size_t> (size - 1)][roundAfter];
        groupStarts[static_cast<size_t> (g)] = start;
        start += size;
    }

    // Each group's skew fills and empties once a piece, so the pieces are long.
    constexpr int pieceLength = 256;
    alignas (16) double pairs[2 * pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, numSamples - start);
        const auto* inL = channels[0] + start;
        const auto* inR = channels[1] + start;

        packPairs (inL, inR, pairs, length);

        for (int g = 0; g < numGroups; ++g)
        {
            const auto first = groupStarts[static_cast<size_t> (g)];
            groupFunctions[static_cast<size_t> (g)](sections + first, outputs + first, pairs, length, start);
        }
    }

    splitPairs (chainOutput.data(), channels[0], channels[1], numSamples);

    // This filter's own sections come first; the others' states reach their cascades when they
    // take their blocks.
    bool allZero = true;

    for (int k = 0; k < numSections; ++k)
    {
        const auto zero = snapToZero (*sections[k]);

        if (k < numOwnSections)
            allZero = zero && allZero;
    }

    ownCascade->atRest = allZero;

    return true;
#else
    juce::ignoreUnused (channels, numSamples);
    return false;
#endif
}

void IIRFilter::notePassThrough() noexcept
{
    const auto* settled = filters.getSettledInstance();
    const auto atRest = holdSamplesRemaining <= 0 && !wetGain.isSmoothing();
    bypassAtRest.store (atRest, std::memory_order_relaxed);
    passesBlocksUntouched = atRest && (bypass->get() || (settled != nullptr && settled->getNumStages() == 0));
}
} // namespace kwfx

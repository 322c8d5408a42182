#include "dsp/GraphRenderPlan.h"

#include <algorithm>

namespace kwfx
{
bool Graph::renderChildren (juce::AudioBuffer<float>& buffer, int numSamples, bool inputSilent)
{
    auto& p = *plan;
    const auto blockCapacity = p.numBlockChannels;
    const auto numOutputs = static_cast<int> (p.outputs.size());
    const auto useStandIn = buffer.getNumChannels() < blockCapacity;
    bool outputSilent = true;

    for (int start = 0; start < numSamples; start += p.blockSize)
    {
        const auto n = std::min (p.blockSize, numSamples - start);

        // A block with fewer channels than the graph's is rendered in a stand-in whose missing
        // channels are silent.
        for (int ch = 0; ch < blockCapacity; ++ch)
        {
            if (!useStandIn)
            {
                p.blockChannels[static_cast<size_t> (ch)] = buffer.getWritePointer (ch, start);
                continue;
            }

            auto* dest = p.standIn.getWritePointer (ch);
            p.blockChannels[static_cast<size_t> (ch)] = dest;

            if (ch < buffer.getNumChannels())
                juce::FloatVectorOperations::copy (dest, buffer.getReadPointer (ch, start), n);
            else
                juce::FloatVectorOperations::clear (dest, n);
        }

        outputSilent &= renderSteps (n, inputSilent);

        if (useStandIn)
            for (int ch = 0; ch < std::min (numOutputs, buffer.getNumChannels()); ++ch)
                buffer.copyFrom (ch, start, p.standIn, ch, 0, n);

        for (int ch = numOutputs; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, start, n);
    }

    return outputSilent && p.shortcuts;
}

bool Graph::renderNested (float* const* channels, int numChannels, int numSamples, bool inputSilent)
{
    auto& p = *plan;
    const auto blockCapacity = p.numBlockChannels;

    // What processChunk does for a graph that plays its children alone, in one piece: the parent's
    // channels are this graph's block as they lie. A shortcut: without them the block goes the
    // plain way, which the shortcut tests compare it with.
    if (p.shortcuts && graphLatency == 0 && numChannels >= blockCapacity && numSamples <= p.blockSize && !mute->get() &&
        !bypass->get() && !isFading())
    {
        markTouched();

        for (int ch = 0; ch < blockCapacity; ++ch)
            p.blockChannels[static_cast<size_t> (ch)] = channels[ch];

        const auto outputSilent = renderSteps (numSamples, inputSilent);

        for (int ch = static_cast<int> (p.outputs.size()); ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (channels[ch], numSamples);

        return outputSilent && p.shortcuts;
    }

    juce::AudioBuffer<float> view (channels, numChannels, numSamples);
    return renderBlock (view, inputSilent);
}

bool Graph::renderSteps (int n, bool inputSilent)
{
    auto& p = *plan;
    const auto numOutputs = static_cast<int> (p.outputs.size());
    juce::MidiBuffer& midi = nodeMidi;
    bool outputSilent = true;

    // No node here makes MIDI, so the buffer is nearly always empty already.
    const auto clearMidi = [&midi]
    {
        if (!midi.data.isEmpty())
            midi.clear();
    };

    p.silent[0] = inputSilent && p.shortcuts ? 1 : 0;

    if (p.inputSlot != 0)
    {
        auto* const* copy = p.channelsOf (p.inputSlot);
        for (int ch = 0; ch < p.numInputChannels; ++ch)
            juce::FloatVectorOperations::copy (copy[ch], p.blockChannels[static_cast<size_t> (ch)], n);
    }

    using Ask = RenderPlan::Step::Ask;
    auto* const silentFlags = p.silent.data();
    auto* stepSilent = silentFlags;
    auto* const stepsEnd = p.steps.data() + p.steps.size();

    for (auto* stepIt = p.steps.data(); stepIt != stepsEnd; ++stepIt)
    {
        auto& step = *stepIt;
        auto& silent = *++stepSilent;
        const auto* inputs = step.inputGathers;
        // A graph below with its switches off forecasts nothing (it plays its children): it is
        // asked only when muted or bypassed.
        const auto asksForecast = step.ask == Ask::always || (step.ask == Ask::whenSwitched &&
                                                              (step.graph->mute->get() || step.graph->bypass->get()));
        const auto forecast = asksForecast ? step.node->forecastNextBlock() : Forecast::unknown;

        if (step.readsInPlace)
        {
            // Nothing reads its outputs (its readers read its sources): a block left out leaves
            // nothing to stand for.
            silent = 0;
            if (forecast == Forecast::silent || forecast == Forecast::unchanged ||
                (forecast == Forecast::silentOnSilence && p.allSilent (step, step.numChannels)))
                continue;

            float* const* channels = nullptr;

            if (step.inPlaceProducer >= 0 && silentFlags[step.inPlaceProducer] == 0)
            {
                channels = step.slotChannels;
            }
            else
            {
                auto* readerChannels = p.readerChannels.data() + step.firstReaderChannel;
                for (int ch = 0; ch < step.numChannels; ++ch)
                {
                    const auto* feed = p.feeds.data() + inputs[ch].firstFeed;
                    readerChannels[ch] = inputs[ch].numFeeds == 0 || p.isSilent (*feed)
                                             ? p.zeros.data()
                                             : p.channelsOf (feed->slot)[feed->channel];
                }
                channels = readerChannels;
            }

            p.view.setDataToReferTo (channels, step.numChannels, n);
            clearMidi();
            step.node->markTouched();
            step.processor->processBlock (p.view, midi);
            continue;
        }

        auto* const* channels = step.slotChannels;
        const auto outputs = std::min (step.numOutputChannels, step.numChannels);
        const auto producer = step.inPlaceProducer;
        // Sounding in place, the inputs are already where the step reads them.
        const auto inPlace = producer >= 0 && silentFlags[producer] == 0;

        // The commonest step at rest: a link of a chain that keeps what its producer left.
        if (forecast == Forecast::unchanged && inPlace && outputs > 0)
        {
            silent = 0;
            continue;
        }

        // A chain link reads one producer's channels where they lie: their silence is that
        // producer's, and nothing needs gathering.
        const auto inputsSilent = [&] (int count)
        {
            if (producer >= 0 && count > 0)
                return silentFlags[producer] != 0;

            return p.allSilent (step, count);
        };

        // Blocks whose outcome is known are left out; their output may then stand for zeros
        // without being written.
        if (forecast == Forecast::silent ||
            (forecast == Forecast::silentOnSilence && inputsSilent (step.numChannels)) ||
            (forecast == Forecast::unchanged && inputsSilent (outputs)))
        {
            if (step.hasDelays)
                for (int ch = 0; ch < step.numChannels; ++ch)
                    p.feedDelays (inputs[ch], n);

            silent = 1;
            continue;
        }

        silent = 0;

        if (forecast == Forecast::unchanged)
        {
            for (int ch = 0; ch < step.numChannels && !inPlace; ++ch)
            {
                if (ch < outputs)
                    p.gather (inputs[ch], channels[ch], n);
                else
                    p.feedDelays (inputs[ch], n);
            }
            continue;
        }

        bool silentInput = !inPlace;
        for (int ch = 0; ch < step.numChannels && !inPlace; ++ch)
            silentInput &= p.gather (inputs[ch], channels[ch], n);

        if (step.graph != nullptr)
        {
            // Under our own lock already when the child has the same owner.
            if (step.graph->getPluginProcessor() == getPluginProcessor())
                silent = step.graph->renderNested (channels, step.numChannels, n, silentInput) && p.shortcuts ? 1 : 0;
            else
            {
                p.view.setDataToReferTo (channels, step.numChannels, n);
                const ScopedAudioLock childLock (*step.graph);
                silent = step.graph->renderBlock (p.view, silentInput) && p.shortcuts ? 1 : 0;
            }
            continue;
        }

        p.view.setDataToReferTo (channels, step.numChannels, n);
        clearMidi();
        if (step.node != nullptr)
            step.node->markTouched();
        step.processor->processBlock (p.view, midi);
    }

    // Left out as silent, the producer's channels hold anything: the gathers below clear them.
    if (p.outputProducer >= 0 && p.silent[static_cast<size_t> (p.outputProducer)] == 0)
        return false;

    auto* const* block = p.blockChannels.data();
    const auto* outputGathers = p.gathers.data() + p.firstOutputGather;
    for (int ch = 0; ch < numOutputs; ++ch)
        outputSilent &= p.gather (outputGathers[ch], block[ch], n);

    return outputSilent;
}
} // namespace kwfx

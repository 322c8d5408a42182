#pragma once

#include "dsp/LagrangeDelayLine.h"
#include "dsp/Processor.h"
#include "dsp/WideVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <vector>

/** Driving a node standalone: prepare it, set its parameters as a host or a preset would, and push
    buffers through it. */
namespace node_testing
{
/** The builds of the vector loops a bit-for-bit test runs, false for the baseline one and true for
    the wide (AVX2) one where the CPU has it. On a CPU without it, says so, so that a green run tells
    what it did not test. */
inline std::vector<bool> vectorBuilds()
{
    kwfx::wideVectors::setAllowed (true);
    if (kwfx::wideVectors::available())
        return {false, true};

    std::cout << "[  SKIPPED ] the wide (AVX2) build of the vector loops: not on this CPU or in this build"
              << std::endl;
    return {false};
}

inline void prepare (kwfx::Processor& node, double sampleRate, int blockSize)
{
    node.setRateAndBufferSizeDetails (sampleRate, blockSize);
    node.prepareToPlay (sampleRate, blockSize);
}

inline juce::RangedAudioParameter& parameter (kwfx::Processor& node, const juce::String& id)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;

    throw std::runtime_error (("no parameter " + id).toStdString());
}

/** Sets the plain (real) value and notifies the listeners, as a host change does. */
inline void setPlain (kwfx::Processor& node, const juce::String& id, float value)
{
    auto& p = parameter (node, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

/** Sets the value a display text stands for, as a background preset does. */
inline void setText (kwfx::Processor& node, const juce::String& id, const juce::String& text)
{
    auto& p = parameter (node, id);
    auto& base = static_cast<juce::AudioProcessorParameter&> (p);
    p.setValueNotifyingHost (base.getValueForText (text));
}

inline float plain (kwfx::Processor& node, const juce::String& id)
{
    auto& p = parameter (node, id);
    return p.convertFrom0to1 (p.getValue());
}

/** A buffer of the given channels filled by a function of (channel, sample). */
inline juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, f (ch, i));

    return buffer;
}

/** Deterministic noise within the magnitude the audio path lets through (1e6), with stretches of
    tiny and of extreme values. */
inline juce::AudioBuffer<float> stressBuffer (int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    return makeBuffer (numChannels, numSamples,
                       [&] (int, int i)
                       {
                           switch ((i / 64) % 4)
                           {
                           case 0:
                               return unit (random);
                           case 1:
                               return unit (random) * 1.0e6f;
                           case 2:
                               return unit (random) * 1.0e-38f; // denormal range
                           default:
                               return (i % 2 == 0 ? 1.0e6f : -1.0e6f);
                           }
                       });
}

inline void process (kwfx::Processor& node, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    node.processBlock (buffer, midi);
}

/** Processes in blocks of at most blockSize samples, as a graph would. */
inline void processInBlocks (kwfx::Processor& node, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        process (node, block);
    }
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numChannels)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}

/** Two nodes of one kind with the same settings: `played` has played a signal and `silent` silence,
    so only their lines (and what else a reset clears) differ. `played` is reset a part at a time,
    `partsBeforeTheSwitch` parts (-1: until it says it is done), and what is left at once, as a
    switch that brings it back does; both are reset as one whole line, and must then sound the same
    bit for bit: a reset in parts sounds as if the line had never played. */
template <typename Node>
void expectAResetInPartsSoundsAsAFreshLine (Node& played, Node& silent, int partsBeforeTheSwitch, int block,
                                            unsigned seed)
{
    // Each part clears slotsPerPart of the two channels' lines.
    const auto slots = 2 * (played.getMaximumDelayInSamples() + 2);
    const auto parts =
        (slots + kwfx::LagrangeDelayLine<float>::slotsPerPart - 1) / kwfx::LagrangeDelayLine<float>::slotsPerPart;
    ASSERT_GT (parts, 1) << "the line is longer than one part";

    auto done = false;
    for (int part = 0; part < (partsBeforeTheSwitch < 0 ? parts : partsBeforeTheSwitch); ++part)
    {
        ASSERT_FALSE (done) << partsBeforeTheSwitch << ": a part after the reset was done";
        done = played.resetPart();
    }
    EXPECT_EQ (done, partsBeforeTheSwitch < 0) << partsBeforeTheSwitch << ": the reset takes " << parts << " parts";
    if (!done)
        played.reset();
    silent.reset();

    auto after = stressBuffer (2, 12000, seed);
    auto silentAfter = after;
    processInBlocks (played, after, block);
    processInBlocks (silent, silentAfter, block);
    EXPECT_TRUE (bitIdentical (after, silentAfter, 2)) << partsBeforeTheSwitch << " parts before the switch";
}
} // namespace node_testing

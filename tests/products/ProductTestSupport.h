#pragma once

#include "framework/DulpAudioProcessor.h"
#include "modules/ModuleGraphs.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support
{
/** A product as a host creates it. */
template <typename Product> std::unique_ptr<Product> makeInitialised()
{
    auto product = std::make_unique<Product>();
    product->init();
    return product;
}

/** A Korvo Pro instance as a host creates it. */
inline std::unique_ptr<TelvarPluginProcessor> makePro() { return makeInitialised<TelvarPluginProcessor>(); }

/** A node of the processor's graph by name. */
inline kwfx::Processor& nodeNamed (DulpAudioProcessor& processor, const juce::String& name)
{
    auto* node = ModuleGraphs::findNode (processor.getRootGraph(), name);
    jassert (node != nullptr);
    return *node;
}

/** The node parameter of that ID, or null. */
inline juce::RangedAudioParameter* nodeParameter (kwfx::Processor& node, const juce::String& id)
{
    for (auto* parameter : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

/** The host parameter of that ID, ranged. */
inline juce::RangedAudioParameter& hostParameter (DulpAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterState()->getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

/** Sets a host parameter to a plain value, as a host does. */
inline void setPlain (DulpAudioProcessor& processor, const juce::String& id, float plain)
{
    auto& parameter = hostParameter (processor, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

/** Host parameters by ID at plain values, set in this order. */
using PlainSettings = std::vector<std::pair<const char*, float>>;

inline void setPlain (DulpAudioProcessor& processor, const PlainSettings& settings)
{
    for (const auto& [id, plain] : settings)
        setPlain (processor, id, plain);
}

inline float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (static_cast<const juce::AudioProcessorParameter&> (parameter).getValue());
}

inline float plainValueOf (DulpAudioProcessor& processor, const juce::String& id)
{
    return plainValueOf (hostParameter (processor, id));
}

/** A quarter-scale sine on every channel, each a sample ahead of the one before: a block that keeps
    every stage of a product busy. */
inline void fillWithSine (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (ch, s, 0.25f * std::sin (0.05f * static_cast<float> (s + ch)));
}

/** Block lengths a host sends over `total` samples: 512 each, or varying from 1 to 512. */
inline std::vector<int> blockLengths (int total, bool varying)
{
    std::vector<int> lengths;
    juce::Random random (99);
    for (int done = 0; done < total;)
    {
        const auto length = std::min (total - done, varying ? 1 + random.nextInt (512) : 512);
        lengths.push_back (length);
        done += length;
    }
    return lengths;
}

/** The input played through the processor in blocks of those lengths, every channel of the buffer
    (main input, then a sidechain where it has one). */
inline juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        const std::vector<int>& lengths)
{
    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    juce::MidiBuffer midi;
    int start = 0;
    for (const auto length : lengths)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }
    return output;
}
} // namespace testing_support

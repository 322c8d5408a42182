#pragma once

#include "dsp/Graph.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <initializer_list>

class DulpAudioProcessor;

/** A module's graphs in the order the signal passes them: at most two, held by value, so that
    reading them (the audio thread does, to switch them) allocates nothing. */
class ModuleGraphList
{
public:
    ModuleGraphList (std::initializer_list<kwfx::Graph*> graphs)
    {
        jassert (graphs.size() <= capacity);
        for (auto* graph : graphs)
            if (count < capacity)
                items[count++] = graph;
    }

    kwfx::Graph* const* begin() const noexcept { return items.data(); }
    kwfx::Graph* const* end() const noexcept { return items.data() + count; }

    juce::Array<kwfx::Graph*> toArray() const { return {items.data(), static_cast<int> (count)}; }

private:
    static constexpr std::size_t capacity = 2;
    std::array<kwfx::Graph*, capacity> items{};
    std::size_t count = 0;
};

/** One effect module, the same few entry points for every product that carries it: it declares its
    host parameters, builds its graphs, reacts to its parameters, and keeps as public members the
    nodes and parameters its editor panel reads. A product builds itself by a loop over its modules. */
class Module
{
public:
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    virtual ~Module() = default;

    /** Declares the module's host parameters in host order; those a document's mappers may drive
        join `mappable` in that order. `owner` carries the module: a reaction that must stay out of
        its state restores reads it. */
    virtual void setupParameters (Layout& layout, juce::Array<juce::RangedAudioParameter*>& mappable,
                                  const DulpAudioProcessor& owner) = 0;

    /** Builds the module's graphs under their fixed names (the documents address the nodes by
        them); its user adds them to its own graph, which then owns them, in getGraphs() order. It
        waits for no lock, like every graph we build. */
    virtual void setupGraph() = 0;

    /** The module's graphs in the order the signal passes them; null before setupGraph. */
    virtual ModuleGraphList getGraphs() const = 0;

    /** The tag the module's documents address its graphs by. */
    virtual const char* getTag() const = 0;

    /** The graph the host's sidechain (the root graph's input channels 2-3) keys, or null. */
    virtual kwfx::Graph* getSidechainGraph() const { return nullptr; }

    /** Whether the module's own controls switch that graph of its own off, whatever its user's
        switches say. */
    virtual bool isSwitchedOff (const kwfx::Graph&) const { return false; }

    /** Reacts to a host parameter change on whichever thread made it, the audio thread too: nothing
        here allocates, waits or posts. True when the change may switch one of its graphs on or off
        (isSwitchedOff), so that its user recomputes the bypasses. */
    virtual bool parameterChanged (int /*parameterIndex*/) { return false; }

    /** Delivers what its reactions left for the message thread when a real-time thread made them;
        its user's 25 ms timer calls it there. */
    virtual void deliverAudioThreadSignals() {}

    /** Drops work not yet done (a posted message, a flag); its user calls it while it holds the
        message thread, before its parts go. */
    virtual void detach() {}

    /** The listener the module put on its own parameters, or null; its user removes it from every
        parameter when it goes. */
    virtual juce::AudioProcessorParameter::Listener* getParameterListener() noexcept { return nullptr; }
};

/*
 * Base node plumbing: stereo bus setup and layout checks, tag and owner propagation down the child
 * tree, per-parameter enablement flags that notify node listeners, mapper lookup by parameter
 * index, and a scoped audio lock. getChildren copies the in-place view from getChildNodes, so the
 * recursive walks (setTag, setPluginProcessor) work on a snapshot. setPositionInfo and
 * followsPosition use the view directly. ScopedAudioLock releases the lock only if its constructor
 * entered it.
 */
#include "dsp/Processor.h"

#include "dsp/ConfigurableParamMapper.h"

#include <algorithm>

namespace kwfx
{
juce::AudioProcessor::BusesProperties Processor::makeBuses (int numIn, int numOut)
{
    BusesProperties buses;

    for (int i = 0; i < numIn; ++i)
        buses = buses.withInput ("Input " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    for (int i = 0; i < numOut; ++i)
        buses = buses.withOutput ("Output " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

// Both the buses and the stored counts use the same clamp, so isBusesLayoutSupported compares
// against what was actually built: a request for 0 inputs still yields one stereo input.
Processor::Processor (int numIn, int numOut)
    : juce::AudioProcessor (makeBuses (std::max (1, numIn), std::max (1, numOut))), numInputBuses (std::max (1, numIn)),
      numOutputBuses (std::max (1, numOut))
{
}

Processor::~Processor()
{
    parameterEnabled.clear();
    // Each mapper stops listening to its sources before the parameters it targets go away.
    paramMappers.clear();
}

juce::AudioProcessorEditor* Processor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Refuses any layout with a different bus count or any bus that is not exactly stereo.
    if (layout.inputBuses.size() != numInputBuses || layout.outputBuses.size() != numOutputBuses)
        return false;

    const auto stereo = juce::AudioChannelSet::stereo();

    for (const auto& bus : layout.inputBuses)
        if (bus != stereo)
            return false;

    for (const auto& bus : layout.outputBuses)
        if (bus != stereo)
            return false;

    return true;
}

void Processor::setTag (const juce::String& newTag)
{
    tag = newTag;

    // Each child's setTag repeats this, so the whole subtree ends up with the same tag.
    for (auto* child : getChildren())
        child->setTag (newTag);
}

juce::Array<Processor*> Processor::getChildren()
{
    const auto children = getChildNodes();
    return juce::Array<Processor*> (children.first, children.count);
}

void Processor::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    // Called for every block on the audio thread: the children are visited in place.
    for (auto* child : getChildNodes())
        child->setPositionInfo (position);
}

bool Processor::followsPosition() noexcept
{
    // A node without children answers false unless it overrides this.
    for (auto* child : getChildNodes())
        if (child->followsPosition())
            return true;

    return false;
}

void Processor::setPluginProcessor (NodeOwner* processor, bool recursive)
{
    pluginProcessor = processor;

    if (recursive)
        for (auto* child : getChildren())
            child->setPluginProcessor (processor, true);
}

void Processor::setParameterEnabled (int parameterIndex, bool enabled)
{
    // Negative indices are ignored, and isParameterEnabled reports them as enabled.
    if (parameterIndex < 0)
        return;

    // Room for every parameter at once: a node that sets the flags up when it is made never
    // grows the list later, on whatever thread changes them.
    const auto needed = std::max (parameterIndex + 1, getParameters().size());

    // New slots start enabled, which matches how isParameterEnabled treats indices past the end of
    // the list.
    if (parameterEnabled.size() < needed)
        parameterEnabled.insertMultiple (-1, true, needed - parameterEnabled.size());

    // Setting a flag to the value it already holds notifies no listener.
    if (parameterEnabled.getReference (parameterIndex) == enabled)
        return;

    parameterEnabled.set (parameterIndex, enabled);
    auto* parameter = getParameters()[parameterIndex];
    nodeListeners.call ([parameter, enabled] (Listener& l) { l.onParamEnablementChanged (parameter, enabled); });
}

bool Processor::isParameterEnabled (int parameterIndex) const
{
    // An index with no recorded flag counts as enabled.
    return parameterIndex < 0 || parameterIndex >= parameterEnabled.size() || parameterEnabled[parameterIndex];
}

ConfigurableParamMapper* Processor::getParamMapper (int parameterIndex) const
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int> (paramMappers.size()))
        return nullptr;

    auto* mapper = paramMappers[static_cast<size_t> (parameterIndex)].get();
    // A mapper that exists but is not following counts as none.
    return mapper != nullptr && mapper->isFollowing() ? mapper : nullptr;
}

const juce::CriticalSection* Processor::getAudioLock() const noexcept
{
    return pluginProcessor != nullptr ? &pluginProcessor->getAudioLock() : nullptr;
}

Processor::ScopedAudioLock::ScopedAudioLock (const Processor& node) : owner (node.getPluginProcessor())
{
    // When entering the lock fails, owner becomes null so the destructor does not leave a lock
    // this scope never took.
    if (owner != nullptr && !owner->enterAudioLock())
        owner = nullptr;
}

Processor::ScopedAudioLock::ScopedAudioLock (NodeOwner& lockOwner) : owner (&lockOwner)
{
    if (!owner->enterAudioLock())
        owner = nullptr;
}

Processor::ScopedAudioLock::~ScopedAudioLock()
{
    if (owner != nullptr)
        owner->leaveAudioLock();
}
} // namespace kwfx

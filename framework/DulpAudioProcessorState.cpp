#include "framework/DulpAudioProcessor.h"
#include "framework/PresetManager.h"
#include "framework/StateReader.h"
#include "framework/XmlInput.h"

#include <algorithm>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** The magic number of the library's binary XML chunk: the bytes "VC2!". */
constexpr juce::uint32 stateChunkMagic = 0x21324356;
constexpr int stateChunkHeaderBytes = 8;

bool isPresetElement (const juce::XmlElement& element) { return element.getTagName().equalsIgnoreCase ("PRESET"); }

/** Calls `act` with each host parameter whose value the audio thread set without telling (a mode's
    crossovers), which the tree and the listeners do not hold yet, and that value as the tree takes
    it. */
template <typename Act>
void forEachUntold (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state, Act&& act)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto* told = ranged != nullptr ? state.getRawParameterValue (ranged->getParameterID()) : nullptr;
        if (told == nullptr)
            continue;

        const auto held = ranged->convertFrom0to1 (ranged->getValue());
        if (held != told->load())
            act (*ranged, held);
    }
}
} // namespace

void DulpAudioProcessor::createPresetManager() { presetManager = std::make_unique<PresetManager> (*this); }

bool DulpAudioProcessor::isParameterIncludedInPreset (int) { return true; }

std::unique_ptr<juce::XmlElement> DulpAudioProcessor::getStateXml (StateXmlType type)
{
    auto xml = parameterState->copyState().createXml();
    if (xml == nullptr)
        return nullptr;

    // Every value as it is held, not as the copy found it: one the audio thread set untold (a mode's
    // crossovers) is ahead of the tree, and the message thread may tell it between the copy and here,
    // after which the told value no longer shows it was missing from the copy.
    for (auto* child : xml->getChildIterator())
        if (auto* parameter = parameterState->getParameter (child->getStringAttribute (idProperty)))
            if (const auto held = parameter->convertFrom0to1 (parameter->getValue());
                static_cast<float> (child->getDoubleAttribute (valueProperty)) != held)
                child->setAttribute (valueProperty, static_cast<double> (held));

    if (type == presetFile)
    {
        for (auto* parameter : getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || isParameterIncludedInPreset (parameter->getParameterIndex()))
                continue;

            if (auto* child = xml->getChildByAttribute (idProperty.toString(), ranged->getParameterID()))
                xml->removeChildElement (child, true);
        }
    }

    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (isPresetElement (*child))
            xml->removeChildElement (child, true);
        child = next;
    }

    if (type == hostState && presetManager != nullptr)
    {
        const auto current = presetManager->getCurrentPreset();
        auto* preset = xml->createNewChildElement ("PRESET");
        preset->setAttribute ("group", current.group);
        preset->setAttribute ("name", current.name);
        preset->setAttribute ("modified", presetManager->isModified() ? "1" : "0");
    }

    return xml;
}

void DulpAudioProcessor::setStateXml (const juce::XmlElement& xml, StateXmlType type)
{
    juce::Array<juce::RangedAudioParameter*> excluded;

    if (type == presetFile)
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && !isParameterIncludedInPreset (parameter->getParameterIndex()))
                excluded.add (ranged);

    auto tree = StateReader::read (xml, getParameters(), excluded,
                                   excluded.isEmpty() ? juce::ValueTree() : parameterState->copyState());
    if (!tree.isValid())
        return;

    {
        const juce::ScopedLock noReaction (restoreLock);
        restoringThread = juce::Thread::getCurrentThreadId();

        // Told first: the restore tells only what differs from what was told, so a saved value
        // equal to that would leave the untold one in force.
        forEachUntold (*this, *parameterState,
                       [] (juce::RangedAudioParameter& parameter, float)
                       { parameter.setValueNotifyingHost (parameter.getValue()); });

        ++stateRestoreCount;
        parameterState->replaceState (tree);
        restoringThread = nullptr;

        // The background presets the restore chose load here, once the parameters' listeners have
        // returned: the audio thread's automation of a mode never waits for them on a parameter's
        // listener lock. Still inside the restore, so what reacts to them keeps the restored values.
        runDueDocumentLoads();
        ++stateRestoreCount;
    }

    if (type != hostState || presetManager == nullptr)
        return;

    for (auto* child : xml.getChildIterator())
    {
        if (!isPresetElement (*child))
            continue;

        const auto group = child->getStringAttribute ("group");
        const auto name = child->getStringAttribute ("name");
        const auto modified = child->getBoolAttribute ("modified", true);

        if (const auto info = presetManager->findPreset (group, name); info.id != 0)
        {
            try
            {
                presetManager->setCurrentPresetWithoutChangingParameters (info.id, modified);
            }
            catch (const PresetException&)
            {
                // The preset left the list between the look-up and the selection (the message
                // thread rescanned meanwhile): the current preset stays, as when none matches.
            }
        }

        break;
    }
}

void DulpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing may throw into the host; a failed save leaves an empty chunk, which loads as no change.
    try
    {
        destData.reset();
        if (auto xml = getStateXml (hostState))
            copyXmlToBinary (*xml, destData);
    }
    catch (const std::exception&)
    {
        destData.reset();
    }
}

void DulpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateChunkHeaderBytes)
        return;

    if (juce::ByteOrder::littleEndianInt (data) != stateChunkMagic)
        return;

    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (storedLength <= 0)
        return;

    const auto textLength = std::min (storedLength, sizeInBytes - stateChunkHeaderBytes);

    // Refused before it is copied: a state may be no larger than a preset file.
    if (textLength > XmlInput::maxDocumentBytes)
        return;

    try
    {
        juce::String parseError;
        if (auto xml = XmlInput::parseBytes (juce::addBytesToPointer (data, stateChunkHeaderBytes),
                                             static_cast<std::size_t> (textLength), parseError))
            setStateXml (*xml, hostState);
    }
    catch (const std::exception&)
    {
        // A state that cannot be applied leaves the instance as it is.
    }
}

#include "framework/DulpAudioProcessor.h"
#include "framework/PresetManager.h"
#include "framework/XmlInput.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** The magic number of the library's binary XML chunk: the bytes "VC2!". */
constexpr juce::uint32 stateChunkMagic = 0x21324356;
constexpr int stateChunkHeaderBytes = 8;

float plainValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertFrom0to1 (normalised);
}

bool isPresetElement (const juce::XmlElement& element) { return element.getTagName().equalsIgnoreCase ("PRESET"); }

/** Whether a stored value is a finite number. Attributes read from XML are text, which the library
    would read as 0 when it is not a number. */
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && std::isfinite (text.getDoubleValue());
    }

    return (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()) &&
           std::isfinite (static_cast<double> (value));
}

juce::ValueTree completeParameterTree (juce::ValueTree tree,
                                       const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // The library resets a parameter that has no PARAM child to its default and then writes a PARAM
    // without a value; completing the tree first keeps it at its current value, as the state format
    // asks. A PARAM without a value, or with one that is not a finite number, is settled here too,
    // so every PARAM of a known parameter is written back with a value.
    std::vector<juce::RangedAudioParameter*> missing;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        bool found = false;

        for (auto child : tree)
        {
            if (!child.hasType (paramType) || child.getProperty (idProperty).toString() != ranged->getParameterID())
                continue;

            found = true;

            if (!child.hasProperty (valueProperty))
                child.setProperty (valueProperty, plainValue (*ranged, ranged->getDefaultValue()), nullptr);
            else if (!isFiniteNumber (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, plainValue (*ranged, ranged->getValue()), nullptr);
        }

        if (!found)
            missing.push_back (ranged);
    }

    // Appended in ascending ID order, the order the library gives children it adds itself.
    std::sort (missing.begin(), missing.end(),
               [] (auto* a, auto* b) { return a->getParameterID().compare (b->getParameterID()) < 0; });

    for (auto* parameter : missing)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameter->getParameterID(), nullptr);
        child.setProperty (valueProperty, plainValue (*parameter, parameter->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}
} // namespace

void DulpAudioProcessor::createPresetManager() { presetManager = std::make_unique<PresetManager> (*this); }

bool DulpAudioProcessor::isParameterIncludedInPreset (int) { return true; }

std::unique_ptr<juce::XmlElement> DulpAudioProcessor::getStateXml (StateXmlType type)
{
    auto xml = parameterState->copyState().createXml();
    if (xml == nullptr)
        return nullptr;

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
    auto tree = juce::ValueTree::fromXml (xml);
    if (!tree.isValid())
        return;

    if (type == presetFile)
    {
        const auto currentState = parameterState->copyState();

        for (auto* parameter : getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || isParameterIncludedInPreset (parameter->getParameterIndex()))
                continue;

            const auto& id = ranged->getParameterID();

            if (auto child = tree.getChildWithProperty (idProperty, id); child.isValid())
                tree.removeChild (child, nullptr);

            if (auto current = currentState.getChildWithProperty (idProperty, id); current.isValid())
                tree.appendChild (current.createCopy(), nullptr);
        }
    }

    ++stateRestoreCount;
    parameterState->replaceState (completeParameterTree (tree, getParameters()));
    ++stateRestoreCount;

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

    try
    {
        // Copied with zero padding: the UTF-8 decoder reads a few bytes past a truncated character,
        // which must not run beyond the host's buffer.
        juce::MemoryBlock text (static_cast<size_t> (textLength) + 4, true);
        text.copyFrom (juce::addBytesToPointer (data, stateChunkHeaderBytes), 0, static_cast<size_t> (textLength));

        juce::String parseError;
        if (auto xml = XmlInput::parseDocument (
                juce::String::fromUTF8 (static_cast<const char*> (text.getData()), textLength), parseError))
            setStateXml (*xml, hostState);
    }
    catch (const std::exception&)
    {
        // A state that cannot be applied leaves the instance as it is.
    }
}

#include "framework/StateDocument.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace StateDocument
{
namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

thread_local std::size_t elementsVisited = 0;

float plainValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertFrom0to1 (normalised);
}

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

/** About the bytes an element takes when written back (its names, values and descendants'), counted
    no further than `limit`. */
std::size_t writtenSize (const juce::XmlElement& element, std::size_t limit)
{
    ++elementsVisited;
    auto size = static_cast<std::size_t> (element.getTagName().getNumBytesAsUTF8());

    for (int i = 0; i < element.getNumAttributes() && size <= limit; ++i)
        size += element.getAttributeName (i).getNumBytesAsUTF8() + element.getAttributeValue (i).getNumBytesAsUTF8();

    for (auto* child = element.getFirstChildElement(); child != nullptr && size <= limit;
         child = child->getNextElement())
        size += child->isTextElement() ? static_cast<std::size_t> (child->getText().getNumBytesAsUTF8())
                                       : writtenSize (*child, limit - size);

    return size;
}

struct Known
{
    juce::RangedAudioParameter* parameter;
    bool excluded = false;
    bool found = false;
};
} // namespace

juce::ValueTree read (const juce::XmlElement& xml, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                      const juce::Array<juce::RangedAudioParameter*>& excluded, const juce::ValueTree& current)
{
    std::vector<Known> known;
    juce::HashMap<juce::String, std::size_t> indexOfID;

    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            indexOfID.set (ranged->getParameterID(), known.size());
            known.push_back ({ranged, excluded.contains (ranged)});
        }

    std::size_t unknownBytes = 0;
    int unknownElements = 0;

    const auto keepUnknown = [&] (std::size_t size)
    {
        if (unknownElements >= maxKeptUnknownElements || size > maxKeptUnknownBytes - unknownBytes)
            return false;
        ++unknownElements;
        unknownBytes += size;
        return true;
    };

    // The root's tag and the attributes that fit, without copying its children.
    juce::XmlElement root (xml.getTagName());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        if (keepUnknown (static_cast<std::size_t> (xml.getAttributeName (i).getNumBytesAsUTF8() +
                                                   xml.getAttributeValue (i).getNumBytesAsUTF8())))
        {
            root.setAttribute (xml.getAttributeName (i), xml.getAttributeValue (i));
            --unknownElements; // attributes count by their size only
        }

    auto tree = juce::ValueTree::fromXml (root);
    if (!tree.isValid())
        return {};

    for (auto* child : xml.getChildIterator())
    {
        ++elementsVisited;

        if (child->isTextElement())
            continue;

        // The library binds a parameter to the first child of any type that carries its ID.
        if (const auto id = child->getStringAttribute (idProperty.toString()); indexOfID.contains (id))
        {
            auto& entry = known[indexOfID[id]];
            if (entry.found || entry.excluded || child->getTagName() != paramType.toString())
                continue;

            entry.found = true;
            auto param = juce::ValueTree::fromXml (*child);
            auto& parameter = *entry.parameter;

            // The library resets a parameter whose PARAM has no value to its default and then
            // writes it back without one; settling it here writes every PARAM with a value.
            if (!param.hasProperty (valueProperty))
                param.setProperty (valueProperty, plainValue (parameter, parameter.getDefaultValue()), nullptr);
            else if (!isFiniteNumber (param.getProperty (valueProperty)))
                param.setProperty (valueProperty, plainValue (parameter, parameter.getValue()), nullptr);

            tree.appendChild (param, nullptr);
            continue;
        }

        if (unknownElements < maxKeptUnknownElements && keepUnknown (writtenSize (*child, maxKeptUnknownBytes)))
            tree.appendChild (juce::ValueTree::fromXml (*child), nullptr);
    }

    // Parameters kept out of a preset keep what they have now.
    for (auto& entry : known)
    {
        if (!entry.excluded)
            continue;

        if (auto now = current.getChildWithProperty (idProperty, entry.parameter->getParameterID()); now.isValid())
        {
            elementsVisited += static_cast<std::size_t> (current.getNumChildren());
            tree.appendChild (now.createCopy(), nullptr);
            entry.found = true;
        }
    }

    // The library resets a parameter that has no PARAM to its default; a PARAM at its current value
    // keeps it, as the state format asks. Appended in ascending ID order, the order the library
    // gives children it adds itself.
    std::vector<juce::RangedAudioParameter*> missing;
    for (const auto& entry : known)
        if (!entry.found)
            missing.push_back (entry.parameter);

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

std::size_t elementsVisitedOnThisThread() noexcept { return elementsVisited; }
} // namespace StateDocument

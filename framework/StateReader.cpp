#include "framework/StateReader.h"

#include "dsp/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace StateReader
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

/** The number a stored value gives the parameter, or nothing when it is not a finite number. Attributes
    read from XML are text, which the library would read as 0 when it is not a number: a stored value
    is one number alone, read as every value text is. */
std::optional<float> storedNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString();
        const auto read = kwfx::readLeadingNumber (text);
        if (!read.has_value() || text.substring (read->end).containsNonWhitespaceChars())
            return std::nullopt;
        number = read->value;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = static_cast<double> (value);
    }
    else
    {
        return std::nullopt;
    }

    // The parameter holds a float: a double beyond its range would reach it as infinity.
    const auto held = static_cast<float> (number);
    if (!std::isfinite (number) || !std::isfinite (held))
        return std::nullopt;

    return held;
}

/** Calls `visit (name, value)` for each attribute of an element, walking their list once: the
    library's access by index walks it from its start each time. */
template <typename Visit> void forEachAttribute (const juce::XmlElement& element, Visit&& visit)
{
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (element);

    for (const auto& attribute : attributes)
        visit (attribute.name, attribute.value);
}

/** The bytes a text takes once the library's writer has escaped it: every character beyond its
    few plain ASCII ones becomes a reference ("&#65533;" for one U+FFFD, 8 bytes for 3), so a text
    of such characters is saved several times larger than it came in. */
std::size_t escapedSize (const juce::String& text)
{
    std::size_t size = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = static_cast<std::uint32_t> (p.getAndAdvance());
        const auto plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c < 0x80 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int> (c)) != nullptr);

        if (plain)
            size += 1;
        else if (c == '&' || c == '<' || c == '>')
            size += c == '&' ? 5 : 4;
        else if (c == '"')
            size += 6;
        else
            size += 3 + static_cast<std::size_t> (juce::String (static_cast<juce::int64> (c)).length()); // "&#" c ";"
    }

    return size;
}

/** About the bytes an element takes when written back (its names, escaped values and descendants'),
    counted no further than `limit`. */
std::size_t writtenSize (const juce::XmlElement& element, std::size_t limit)
{
    ++elementsVisited;
    auto size = static_cast<std::size_t> (element.getTagName().getNumBytesAsUTF8());

    forEachAttribute (element, [&size] (const juce::Identifier& name, const juce::var& value)
                      { size += name.toString().getNumBytesAsUTF8() + escapedSize (value.toString()); });

    for (auto* child = element.getFirstChildElement(); child != nullptr && size <= limit;
         child = child->getNextElement())
        size += child->isTextElement() ? escapedSize (child->getText()) : writtenSize (*child, limit - size);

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

    // The root's tag and the attributes that fit, without copying its children. A tag longer than
    // all that may be kept would be written back with every save.
    if (xml.isTextElement() || xml.getTagName().isEmpty() ||
        !keepUnknown (static_cast<std::size_t> (xml.getTagName().getNumBytesAsUTF8())))
        return {};

    juce::ValueTree tree (xml.getTagName());
    forEachAttribute (xml,
                      [&] (const juce::Identifier& name, const juce::var& value)
                      {
                          if (keepUnknown (name.toString().getNumBytesAsUTF8() + escapedSize (value.toString())))
                          {
                              tree.setProperty (name, value, nullptr);
                              --unknownElements; // attributes count by their size only
                          }
                      });
    --unknownElements; // and so does the tag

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
            auto& parameter = *entry.parameter;

            // Written afresh, as the library writes a PARAM: the value the parameter takes, not the
            // text it came in (which a later save would write again at whatever length it had), a
            // missing value the default (the library resets the parameter to it, then writes the
            // PARAM without one) and an unusable one the current value. A value outside the range
            // or between steps is stored as the parameter takes it: the library writes the
            // parameter's value back only when the parameter moves, so a second restore of the
            // same value would keep the raw one for the next save.
            float value = 0.0f;
            if (!child->hasAttribute (valueProperty.toString()))
                value = plainValue (parameter, parameter.getDefaultValue());
            else if (const auto number = storedNumber (child->getStringAttribute (valueProperty.toString())))
                value = parameter.getNormalisableRange().snapToLegalValue (*number);
            else
                value = plainValue (parameter, parameter.getValue());

            juce::ValueTree param (paramType);
            param.setProperty (idProperty, id, nullptr);
            param.setProperty (valueProperty, value, nullptr);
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
} // namespace StateReader

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads XML that comes from outside the plug-in (host state chunks, preset files) without letting a
    hostile document exhaust the stack or the memory of the host. */
namespace XmlInput
{
/** Documents nested deeper than this are refused: the library's parser recurses once per level, and
    our own documents are at most a few levels deep. */
inline constexpr int maxNestingDepth = 64;

/** Preset files above this size are refused; real ones are a few tens of kilobytes. */
inline constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

/** Whether the elements of the text nest deeper than `limit`. Comments, CDATA sections, processing
    instructions and quoted attribute values are skipped. */
bool isNestedDeeperThan (const juce::String& text, int limit);

/** Parses a document; on failure returns null and sets `parseError` to the parser's message. */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, juce::String& parseError);

/** Reads and parses a file; a missing, oversized or malformed file returns null with `parseError` set. */
std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String& parseError);
} // namespace XmlInput

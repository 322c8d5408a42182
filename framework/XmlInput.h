#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** Reads XML that comes from outside the plug-in (host state chunks, preset files) without letting a
    hostile document exhaust the stack, the memory or the time of the host. */
namespace XmlInput
{
/** Documents nested deeper than this are refused: the library's parser recurses once per level, and
    our own documents are at most a few levels deep. */
inline constexpr int maxNestingDepth = 64;

/** Documents above this size are refused, preset files and host states alike; real ones are a few
    tens of kilobytes. */
inline constexpr juce::int64 maxDocumentBytes = 16 * 1024 * 1024;

/** Documents with more distinct element and attribute names than this are refused: the library keeps
    every name in a sorted pool for the life of the process, so a document of a million distinct
    names takes quadratic time and memory that is never given back. Our documents use a handful. */
inline constexpr int maxDistinctNames = 1024;

/** Element and attribute names longer than this are refused: the library's pool keeps every name
    for the life of the process, and our longest is a parameter ID of a few tens of characters. */
inline constexpr size_t maxNameBytes = 256;

/** Elements with more attributes than this are refused: ours carry two or three, and the library
    keeps them in a list that every look-up walks from its start. */
inline constexpr int maxAttributesPerElement = 64;

/** Why the document must not reach the library's parser, or an empty string when it may. Reads valid
    UTF-8 text (withValidUtf8) the way that parser will, without recursion: a document type or entity
    declaration (the parser expands entities without end), an entity or character reference the
    parser would read past its end, a processing instruction inside an element (the parser loops for
    ever on one), a tag the parser would read differently, elements nested deeper than `depthLimit`,
    too many distinct names or too long a name, too many attributes on one element, or an attribute
    named "base64:..." (which the library decodes to a block of whatever size its text claims; our
    writer never writes one). Everything after the root element closes is left to the parser, which
    never reads it. */
juce::String findReasonToRefuse (const juce::String& text, int depthLimit = maxNestingDepth);

/** Parses a document from the bytes of a host state or a file, up to the first zero byte: read as
    UTF-8, each sequence that is not UTF-8 becoming U+FFFD (textFromBytes), so that the checks and
    the library's parser read the same text. A document whose text would be larger than
    maxDocumentBytes is refused before that text is built. On failure returns null and sets
    `parseError` to the reason. Every document from outside comes in through here. */
std::unique_ptr<juce::XmlElement> parseBytes (const void* data, std::size_t size, juce::String& parseError);

/** parseBytes of the text's bytes. */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, juce::String& parseError);

/** Reads a file (FileAccess::readRegularFile) and parses its bytes (parseBytes); a missing,
    oversized, irregular or malformed file returns null with `parseError` set. */
std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String& parseError);
} // namespace XmlInput

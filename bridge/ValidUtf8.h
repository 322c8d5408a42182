#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The text with every byte sequence that is not UTF-8 (a stray continuation byte, a cut or
    overlong sequence, a surrogate, a code point past U+10FFFF) replaced by U+FFFD; valid text comes
    back as it is.
    JUCE 7.0.5 bridge: String::fromUTF8 keeps such bytes, and the parser's decoder reads them as
    other characters (a lone 0xA2 as '"', 0xBC as '<', 0xC0 0xA6 as '&'), which a check of the text
    reads as plain text: a document that passes it could hang the parser or nest without limit. */
juce::String withValidUtf8 (const juce::String& text);

/** The same repair made on `size` bytes (up to the first zero byte), as they come from a host or a
    file: false, with nothing built, when the repaired text would take more than `maxBytes`, which
    is found before any of it is built. */
bool textFromBytes (const void* data, std::size_t size, std::size_t maxBytes, juce::String& text);

/** Whether the bytes (up to the first zero byte) are UTF-8 throughout.
    JUCE 7.0.5 bridge: a String holding other bytes is walked inconsistently (lastIndexOfChar and
    substring disagree about where its characters end), so File::getParentDirectory of such a path
    can return the path itself and File::isAChildOf recurse without end: no such path may reach a
    File. */
bool isValidUtf8 (const char* bytes) noexcept;

#pragma once

#include <juce_core/juce_core.h>

/** The text with every byte sequence that is not UTF-8 (a stray continuation byte, a cut or
    overlong sequence, a surrogate, a code point past U+10FFFF) replaced by U+FFFD; valid text comes
    back as it is.
    JUCE 7.0.5 bridge: String::fromUTF8 keeps such bytes, and the parser's decoder reads them as
    other characters (a lone 0xA2 as '"', 0xBC as '<', 0xC0 0xA6 as '&'), which a check of the text
    reads as plain text: a document that passes it could hang the parser or nest without limit. */
juce::String withValidUtf8 (const juce::String& text);

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

/** Turns a host state or preset file's XML into the parameter tree a processor applies, in time
    linear in its size, keeping of what this version does not know only as much as a later save can
    carry without growing. */
namespace StateReader
{
/** Elements that are not a parameter of this version (a later version's parameters, say) are kept
    for the next save up to this many, and up to maxKeptUnknownBytes in all, the root's own
    attributes included. A later version of Korvo Pro would add tens of parameters, not thousands. */
inline constexpr int maxKeptUnknownElements = 1024;
inline constexpr std::size_t maxKeptUnknownBytes = 64 * 1024;

/** The tree of `xml` for the parameter state: the first PARAM of each known parameter (later
    duplicates are dropped, as the library only ever reads the first), each written afresh with its
    ID and the finite value the parameter takes (a missing value becomes the default, an unusable
    one the current value), so a later save writes no more of it than a fresh one; the unknown
    elements, root attributes and root tag within the limits above (a state whose tag alone is
    beyond them is refused: an invalid tree), then a PARAM for every known parameter the
    state lacks at its current value, in ascending ID order. `excluded` parameters take their
    PARAM from `current` instead (or keep their value when it has none). */
juce::ValueTree read (const juce::XmlElement& xml, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                      const juce::Array<juce::RangedAudioParameter*>& excluded = {},
                      const juce::ValueTree& current = {});

/** How many elements the reads on the calling thread have visited so far, the XML's and the
    tree's: a test bounds the work of one load by the difference. */
std::size_t elementsVisitedOnThisThread() noexcept;
} // namespace StateReader

#pragma once

#include <juce_core/juce_core.h>

/** Where a product's standalone program keeps its own settings (its audio and MIDI set-up and the
    processor's state): beside the family's settings file, in the product's settings folder. */
namespace StandaloneSettings
{
/** <user settings>/Tesk Audio/<product>/<product> Standalone.settings; an empty File, which the
    program neither reads nor saves, when the settings folder is unavailable (PlatformFolders). */
juce::File getFile (const juce::String& productName);

/** Where the program kept the file before: JUCE's default for a standalone program, outside the
    maker's folder; an empty File when the home folder is unavailable. */
juce::File getFormerFile (const juce::String& productName);

/** Moves a file at the former place to the current one when the current place has none yet, so
    an earlier set-up is kept; leaves both alone otherwise. Returns the current place. */
juce::File adoptFormerFile (const juce::File& former, const juce::File& current);
} // namespace StandaloneSettings

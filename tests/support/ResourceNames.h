#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
/** The catalogue's naming rule: blanks and dots become underscores, anything else that is not a
    letter, digit or underscore is dropped ("pro-knob@2x.png" is "proknob2x_png"). */
inline juce::String resourceNameOf (const juce::String& fileName)
{
    juce::String name;

    for (auto c : fileName.replaceCharacters (" .", "__"))
        if ((c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '_')
            name << juce::String::charToString (c);

    return name;
}
} // namespace testing_support

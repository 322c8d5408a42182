#pragma once

#include <juce_core/juce_core.h>

/** What the credit screen opens: the user guide and the maker's version-history and support pages.
    Every product carries Korvo Pro's values. */
namespace UIUrls
{
extern const juce::String userGuideDirOnWindows;
extern const juce::String userGuideFileName;
extern const juce::URL updateUrl;
extern const juce::URL supportUrl;

/** The user guide: <machine-wide data folder>/Tesk Audio/<userGuideDirOnWindows>/<userGuideFileName>. */
juce::File getUserGuideFile();
} // namespace UIUrls

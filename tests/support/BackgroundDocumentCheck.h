#pragma once

#include "framework/DulpAudioProcessor.h"

#include <vector>

namespace testing_support
{
/** Documents whose file name starts with the prefix must carry the tag. */
struct ExpectedDocumentTag
{
    juce::String fileNamePrefix;
    juce::String tag;
};

struct BackgroundDocumentReport
{
    int documentsChecked = 0;
    juce::StringArray problems; // one line each, naming the document
};

/** Checks every background preset of an initialised product's catalogue (every entry whose
    file name ends in ".xml") against the product's own graph: it parses, its root is
    `BackgroundPreset` with the tag its file-name prefix calls for, it is what the product loads
    under its file name without the extension, every element below the root
    names a node that carries that tag, every `Parameter` names a parameter of that node, every
    `value`, `min` and `max` text reads, through that parameter's own parser, as a value inside the
    parameter's range (choices by name, switches as on/off), and every mapper's `sourceId` is an
    expression over the product's mappable parameters. */
BackgroundDocumentReport checkBackgroundDocuments (DulpAudioProcessor& product,
                                                   const std::vector<ExpectedDocumentTag>& expectedTags);
} // namespace testing_support

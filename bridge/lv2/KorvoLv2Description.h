#pragma once

// What the LV2 entry and the description's writer share. The entry hands hosts the writer as its
// own turtle_recall feature.

#include <lv2/core/lv2.h>

#include <cstdint>

#ifndef KORVO_LV2_AUDIO_INPUTS
#error "korvo_add_product gives every LV2 target its number of audio inputs"
#endif

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace KorvoLv2
{
constexpr uint32_t numAudioInputs = KORVO_LV2_AUDIO_INPUTS;
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct RecallFeature
{
    int (*doRecall) (const char*);
};

/** Has JUCE write the bundle's description beside the library at `libraryPath`, then mends it.
    Returns 0 when the files are written and mended; may throw. */
int writeDescriptionUnguarded (const char* libraryPath);
} // namespace KorvoLv2

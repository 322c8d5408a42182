/*
 * Gives tests one call that returns a ToneProcessor already set up by the shared initialisation
 * helper.
 */
#pragma once

#include "dsp/IIRFilter.h"
#include "products/ProductTestSupport.h"
#include "products/tone/ToneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
inline std::unique_ptr<ToneProcessor> makeTone() { return makeInitialised<ToneProcessor>(); }
} // namespace testing_support

#pragma once

#include "dsp/IIRFilter.h"
#include "products/ProductTestSupport.h"
#include "products/tone/ToneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
/** A Korvo Tone instance as a host creates it. */
inline std::unique_ptr<ToneProcessor> makeTone()
{
    auto tone = std::make_unique<ToneProcessor>();
    tone->init();
    return tone;
}
} // namespace testing_support

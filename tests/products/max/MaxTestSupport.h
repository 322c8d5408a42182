/*
 * Gives the Korvo Max tests makeMax, which returns a MaxProcessor built through makeInitialised.
 */
#pragma once

#include "modules/ModuleGraphs.h"
#include "products/HostParameterRows.h"
#include "products/ProductTestSupport.h"
#include "products/max/MaxProcessor.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
inline std::unique_ptr<MaxProcessor> makeMax() { return makeInitialised<MaxProcessor>(); }
} // namespace testing_support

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
/** A Korvo Max instance as a host creates it. */
inline std::unique_ptr<MaxProcessor> makeMax()
{
    auto max = std::make_unique<MaxProcessor>();
    max->init();
    return max;
}

/** A Korvo Pro instance as a host creates it. */
inline std::unique_ptr<TelvarPluginProcessor> makePro()
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    return pro;
}

/** A node of the processor's graph by name. */
inline kwfx::Processor& nodeNamed (DulpAudioProcessor& processor, const juce::String& name)
{
    auto* node = ModuleGraphs::findNode (processor.getRootGraph(), name);
    jassert (node != nullptr);
    return *node;
}
} // namespace testing_support

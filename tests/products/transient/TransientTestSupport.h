/*
 * Helpers for the Transient tests: one builds a TransientProcessor through makeInitialised, the
 * other finds a node by name in Korvo Pro's root graph.
 */
#pragma once

#include "modules/ModuleGraphs.h"
#include "products/ProductTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/transient/TransientProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
inline std::unique_ptr<TransientProcessor> makeTransient() { return makeInitialised<TransientProcessor>(); }

/** Korvo Pro's node of that name. */
inline kwfx::Processor& proNode (TelvarPluginProcessor& pro, const juce::String& name)
{
    auto* node = ModuleGraphs::findNode (pro.getRootGraph(), name);
    // Debug builds stop here when no node has that name, because the reference returned below
    // needs a node to bind to.
    jassert (node != nullptr);
    return *node;
}
} // namespace testing_support

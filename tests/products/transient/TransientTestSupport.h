#pragma once

#include "modules/ModuleGraphs.h"
#include "products/ProductTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/transient/TransientProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testing_support
{
/** A product as a host creates it. */
template <typename Product> std::unique_ptr<Product> makeInitialised()
{
    auto product = std::make_unique<Product>();
    product->init();
    return product;
}

inline std::unique_ptr<TransientProcessor> makeTransient() { return makeInitialised<TransientProcessor>(); }

/** The node parameter of that ID, or null. */
inline juce::RangedAudioParameter* nodeParameter (kwfx::Processor& node, const juce::String& id)
{
    for (auto* parameter : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

/** Korvo Pro's node of that name. */
inline kwfx::Processor& proNode (TelvarPluginProcessor& pro, const juce::String& name)
{
    auto* node = ModuleGraphs::findNode (pro.getRootGraph(), name);
    jassert (node != nullptr);
    return *node;
}
} // namespace testing_support

#pragma once

#include "dsp/PitchDrifter.h"
#include "modules/ModuleGraphs.h"
#include "products/ProductTestSupport.h"
#include "products/mod/SfxProcessor.h"

#include <memory>

namespace testing_support
{
inline std::unique_ptr<SfxProcessor> makeMod() { return makeInitialised<SfxProcessor>(); }

/** Makes the Mod module's analogue jitter repeatable in a product that carries the module: each
    instance seeds its drifter at random, so two instances play alike only when seeded alike. */
inline void seedPitchDrifter (DulpAudioProcessor& processor, juce::int64 seed)
{
    auto* drifter =
        dynamic_cast<kwfx::PitchDrifter*> (ModuleGraphs::findNode (processor.getRootGraph(), "pitchDrifter"));
    jassert (drifter != nullptr);
    drifter->setRandomSeed (seed);
}
} // namespace testing_support

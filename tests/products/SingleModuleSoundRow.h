#pragma once

// What a mixing engineer hears from a single-module product whose module Korvo Pro carries whole, as
// SingleModuleSoundTests checks it: each such product's row (SingleProductRows.h) gives one.

#include "products/ProductSoundSupport.h"
#include "products/ProductTestSupport.h"

#include <functional>
#include <vector>

namespace testing_support
{
inline constexpr double soundTwoPi = 6.283185307179586;

struct SoundCase
{
    juce::String what;
    PlainSettings product, pro; // the mode and what else each product is set to
    float audible;              // how far the first channel must move from the input; 0: not checked
};

/** The programme's length and the programme, the cases, what follows the prepare (may be empty), and
    whether a fresh instance passes the programme through unchanged (checked here). */
struct SoundRow
{
    double seconds;
    std::function<juce::AudioBuffer<float> (int numSamples, double rate)> programme;
    std::function<std::vector<SoundCase>()> cases;
    std::function<void (DulpAudioProcessor&)> afterPrepare;
    bool freshInstanceTransparent;
};

/** A case that sets the same controls in both products, each product's mode by its own ID, with
    Korvo Pro soloed on the module (the solo choices: None, Saturate, Dynamics, Tone, Mod, Max). */
inline SoundCase sameControls (juce::String what, const char* modeID, const char* proModeID, float solo, int mode,
                               const PlainSettings& controls, float audible)
{
    PlainSettings product{{modeID, static_cast<float> (mode)}}, pro{{"paramSolo", solo}, {proModeID, (float)mode}};
    product.insert (product.end(), controls.begin(), controls.end());
    pro.insert (pro.end(), controls.begin(), controls.end());
    return {std::move (what), product, pro, controls.empty() ? 0.0f : audible};
}
} // namespace testing_support

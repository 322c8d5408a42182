#pragma once

// A single-module product's graph as SingleModuleGraphTests checks it, beside what its descriptor
// gives: each product's row (SingleProductRows.h) gives one.

#include "products/ProductTestSupport.h"
#include "support/StartUpLogging.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{
/** A product that logs its start-up, and where it logs. */
struct LoggedProduct
{
    std::unique_ptr<DulpAudioProcessor> processor;
    juce::StringArray* log;
};

template <typename Processor> LoggedProduct loggingStartUp (AssetCatalogue catalogue, std::vector<juce::String> nodes)
{
    auto processor = std::make_unique<StartUpLogging<Processor>> (catalogue, std::move (nodes));
    auto* log = &processor->log;
    return {std::move (processor), log};
}

/** A mode change and the log it leaves, sorted. */
struct ModeStep
{
    float mode;
    juce::StringArray log;
};

/** A picture the registry must serve after the editor opened: its frame's size, and its grid where
    given (0: not checked). */
struct Picture
{
    const char* key;
    juce::Point<int> frame;
    int columns = 0, rows = 0;
};

using Members = std::vector<std::pair<kwfx::Processor*, const char*>>;

struct GraphRow
{
    // The module's members the editor and the product read, and the names of the nodes they must be.
    Members (*members) (DulpAudioProcessor&);

    // The shell's chain: the module's graphs in signal order, the root's input channels and wiring,
    // the tag every node of the module answers to and how many nodes the module has; Korvo Pro's mode
    // choice for the module.
    juce::StringArray moduleGraphs;
    int inputChannels;
    juce::StringArray connections;
    const char* moduleTag;
    int moduleNodes;
    const char* proModeID;

    // Node for node: the controls both products are set to, the stages compared, and how many lines
    // the first stage's description has at the least.
    PlainSettings controls;
    std::vector<const char*> stages;
    int leastLines;

    // The start-up: the catalogue it reads, the nodes watched, how many reactions run, and what
    // the mode changes after it load. Empty: the product's own tests check it. Each document names
    // nodes of the other tag too, which it must not reach, and Korvo Pro's documents of the same mode
    // are there, and must not be the ones loaded.
    std::vector<std::pair<std::string, std::string>> documents;
    std::vector<juce::String> watched;
    int reactions;
    std::vector<ModeStep> modeSteps;

    // Its start-up document and one mode's, loaded by hand; null: the product's own tests check what
    // they reach.
    const char* globalDocument;
    const char* aModeDocument;

    // Pictures the editor's registry serves, and pictures of other products it must not serve.
    std::vector<Picture> pictures;
    std::vector<const char*> foreign;
};
} // namespace testing_support

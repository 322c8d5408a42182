#pragma once

#include "dsp/GainNodes.h"
#include "dsp/Graph.h"
#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "modules/Module.h"
#include "ui/GraphicsResource.h"

#include <initializer_list>
#include <vector>

/** The steps every product processor shares: the input gain and meter stage before its modules and
    the output stage after them, their host parameters, the mode choice, the tags, the start-up
    documents, the stand-in editor and the detaching of listeners at destruction. The single-module
    template (SingleModuleProcessor) and Korvo Pro call them from their overrides of DulpAudioProcessor. */
namespace ProcessorShell
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** Declares `input_gain` and `output_gain` (linear 0 to +12 dB, unity at mid-travel), hands them to
    `inOutGain` and makes it their listener. */
void addGainParameters (Layout& layout, InOutGain& inOutGain);

/** One mode of a product's module: its name, its background preset and its icon. */
struct ModeRow
{
    const char* name;
    const char* backgroundPreset;
    int iconIndex;
};

/** The documents of a product with one module, which the build writes from its
    resources/<word>/modes.tsv (cmake/KorvoEditorTable.cmake). */
struct Documents
{
    /** Loaded first at start-up, before the current mode's document. */
    const char* global;
    /** The mode choice's ID and its modes in the order of its choices; a null ID for a product
        without modes. */
    const char* modeParameterId;
    std::initializer_list<ModeRow> modes;
    /** Loaded at start-up where a mode's document would be; null for none. */
    const char* fixed;
};

/** The mode manager's records of the rows, in the order of the mode choice. */
juce::Array<ModeManager::ModeInfo> makeModeTable (std::initializer_list<ModeRow> rows);

/** Declares the mode choice from the manager's modes (default the first), hands it to the manager
    and makes the manager its listener. */
juce::AudioParameterChoice* addModeParameter (Layout& layout, ModeManager& modeManager, const juce::String& id,
                                              const juce::String& name = "Mode");

/** The shell's nodes in the root graph. */
struct Nodes
{
    kwfx::Gain* inputGain = nullptr;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::Gain* outputGain = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
};

/** Names the root graph "graph" and adds the two gain nodes (up to +24 dB, handed to `inOutGain`)
    and the two level meters, wired input -> inputGain -> inputMeter and outputGain -> outputMeter ->
    output. The modules go between inputMeter and outputGain.

    It waits for no lock: our graphs build on any thread, and waiting for the message thread here
    deadlocks a host that creates plug-ins on another thread while its message loop waits for that
    thread (and spins forever where no message loop exists). No audio runs before init returns, the
    graphs take the audio lock for each node they add, and holding it while nodes are constructed
    would put their parameters' listener locks after it, the reverse of every later change. */
Nodes buildGraph (kwfx::Graph& rootGraph, InOutGain& inOutGain);

/** Connects each node to the next, stereo channels 0-1 to 0-1. */
void connectInSeries (kwfx::Graph& graph, std::initializer_list<const kwfx::Processor*> chain);

/** One module's graphs and the tag its documents address. */
struct ModuleTag
{
    juce::Array<kwfx::Graph*> graphs;
    juce::String tag;
};

/** Tags the root graph and everything in it "Global", then each module's graphs with its tag. */
void tagGraph (kwfx::Graph& rootGraph, const std::vector<ModuleTag>& modules);

/** Builds the module's graphs into the root graph, in series between the shell's input meter and
    output gain; the host's sidechain keys the module's sidechain graph; the graphs take the tags
    (tagGraph). What a product with one module builds between its shell's stages. */
void addModuleGraphs (kwfx::Graph& rootGraph, const Nodes& shell, Module& module);

/** Switches each of the module's graphs on while `active`, unless the module's own controls switch
    it off; writes a bypass only when it flips, so any thread may call it. */
void updateBypasses (Module& module, bool active);

/** A product with one module's reaction to a host parameter change: the module's, then its
    graphs' bypasses when the change may move them. */
void reactToParameter (Module& module, int parameterIndex);

/** The start-up documents: the global one, then each manager's current mode, then the fixed
    documents a product without modes loads in their place; then every host parameter's reaction
    once, with the values the parameters now have. */
void loadStartUpDocuments (DulpAudioProcessor& processor, const juce::String& globalPreset,
                           const std::vector<ModeManager*>& modeManagers, const juce::StringArray& fixedDocuments = {});

/** Called first in a product's destructor: holds the message thread (detachFromMessageThread),
    detaches every module and removes every listener given, and every module's, from every host
    parameter, so no notification, load or posted call reaches a part of the product once it is gone. */
void detach (DulpAudioProcessor& processor, std::initializer_list<juce::AudioProcessorParameter::Listener*> listeners,
             const std::vector<Module*>& modules = {});

/** Points the graphics registry at the product's catalogue and sprite table, as every editor of the
    product needs before it is built. */
void useProductGraphics (DulpAudioProcessor& processor, const GraphicsResource::SpriteSheetRow* spriteSheets);
} // namespace ProcessorShell

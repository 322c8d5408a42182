#pragma once

#include "dsp/VolumeMeter.h"
#include "framework/DulpAudioProcessor.h"
#include "framework/InOutGain.h"
#include "framework/ModeManager.h"
#include "products/single/ProcessorShell.h"
#include "ui/GraphicsResource.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

/** What sets one single-module product apart from the others, besides its module: P is its
    processor class. */
template <typename P> struct SingleModuleProduct
{
    const char* name;
    /** Loaded first at start-up, before the current mode's document. */
    const char* globalDocument;
    /** The mode choice's ID and its modes in the order of its choices; a null ID for a product
        without modes. */
    const char* modeParameterId;
    std::initializer_list<ProcessorShell::ModeRow> modes;
    AssetCatalogue (*catalogue)();
    const GraphicsResource::SpriteSheetRow* (*spriteSheets)();
    juce::AudioProcessorEditor* (*createEditor) (P&);
    /** The editor's size at 100%. */
    int editorWidth = 900, editorHeight = 400;
    bool hasSidechain = false;
    /** Loaded at start-up where a mode's document would be; null for none. */
    const char* fixedDocument = nullptr;
};

/** The processor of every product with one module: the input and output stages, the mode choice,
    the start-up documents and the module between them, in the order each needs. P is the product's
    own class, which derives from this and gives `static const SingleModuleProduct<P> product`. The
    product class adds no state the
    module's reactions need: its part is gone before this destructor detaches them. */
template <typename P, typename M> class SingleModuleProcessor : public DulpAudioProcessor
{
public:
    /** The catalogue is the product's own; tests may give another. */
    explicit SingleModuleProcessor (AssetCatalogue catalogue = P::product.catalogue())
        : DulpAudioProcessor (makeBuses (P::product.hasSidechain),
                              {P::product.name, P::product.hasSidechain, std::move (catalogue)})
    {
        if (P::product.modeParameterId != nullptr)
            modeManager = std::make_unique<ModeManager> (*this, getModeTable());
    }

    ~SingleModuleProcessor() override
    {
        // The mode manager and what the module keeps for its reactions die with this part of the
        // processor, and the parameters and nodes outlive it: no load, notification or message may
        // reach them once gone.
        ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&module});
    }

    /** The modes, in the order of the mode parameter's choices. */
    static juce::Array<ModeManager::ModeInfo> getModeTable()
    {
        return ProcessorShell::makeModeTable (P::product.modes);
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        ProcessorShell::useProductGraphics (*this, P::product.spriteSheets());
        return P::product.createEditor (static_cast<P&> (*this));
    }

    /** Runs on whichever thread delivers the change, the audio thread too: a graph's bypass is written
        only when it flips, and the write allocates nothing. The gains follow through inOutGain, the
        mode through the mode manager, the rest through the mappers of the loaded documents. */
    void parameterValueChanged (int parameterIndex, float) override
    {
        ProcessorShell::reactToParameter (module, parameterIndex);
    }

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        ProcessorShell::addGainParameters (layout, inOutGain);
        if (modeManager != nullptr)
            ProcessorShell::addModeParameter (layout, *modeManager, P::product.modeParameterId);

        juce::Array<juce::RangedAudioParameter*> mappable;
        module.setupParameters (layout, mappable, *this);

        for (auto* parameter : mappable)
            mappableParameters.set (parameter->getParameterID(), parameter);
    }

    void setupGraph() override
    {
        // Waits for no lock (ProcessorShell::buildGraph says why).
        const auto shell = ProcessorShell::buildGraph (rootGraph, inOutGain);
        inputMeter = shell.inputMeter;
        outputMeter = shell.outputMeter;

        ProcessorShell::addModuleGraphs (rootGraph, shell, module);
    }

    void loadInitialBackgroundPreset() override
    {
        std::vector<ModeManager*> managers;
        if (modeManager != nullptr)
            managers.push_back (modeManager.get());

        juce::StringArray fixedDocuments;
        if (P::product.fixedDocument != nullptr)
            fixedDocuments.add (P::product.fixedDocument);

        ProcessorShell::loadStartUpDocuments (*this, P::product.globalDocument, managers, fixedDocuments);
    }

    //==============================================================================
    // The members the editor reads, in the order their construction and destruction rely on. The
    // graphs own the nodes, the parameter state the parameters.

    InOutGain inOutGain;
    kwfx::VolumeMeter* inputMeter = nullptr;
    kwfx::VolumeMeter* outputMeter = nullptr;
    M module;

    /** Empty for a product without modes, which tells the editor template to build no module panel. */
    std::unique_ptr<ModeManager> modeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleModuleProcessor)
};

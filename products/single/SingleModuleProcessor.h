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

/** What sets one single-module product apart from the others, besides its module and its tables
    (its documents and its editor's places, which the build writes from resources/<word>/): P is its
    processor class. */
template <typename P> struct SingleModuleProduct
{
    const char* name;
    AssetCatalogue (*catalogue)();
    const GraphicsResource::SpriteSheetRow* (*spriteSheets)();
    const ProcessorShell::Documents& (*documents)();
    juce::AudioProcessorEditor* (*createEditor) (P&);
    bool hasSidechain = false;
};

/** The processor of every product with one module: the input and output stages, the mode choice,
    the start-up documents and the module between them, in the order each needs. P is the product's
    own class, which derives from this and gives `static const SingleModuleProduct<P> product`. The
    product class adds no state the module's reactions need: its part is gone before this destructor
    detaches them. */
template <typename P, typename M> class SingleModuleProcessor : public DulpAudioProcessor
{
public:
    /** The catalogue is the product's own; tests may give another. */
    explicit SingleModuleProcessor (AssetCatalogue catalogue = P::product.catalogue())
        : DulpAudioProcessor (makeBuses (P::product.hasSidechain),
                              {P::product.name, P::product.hasSidechain, std::move (catalogue)})
    {
        if (documents().modeParameterId != nullptr)
            modeManager = std::make_unique<ModeManager> (*this, getModeTable());
    }

    ~SingleModuleProcessor() override
    {
        // The mode manager and what the module keeps for its reactions die with this part of the
        // processor, and the parameters and nodes outlive it: no load, notification or message may
        // reach them once gone.
        ProcessorShell::detach (*this, {&inOutGain, modeManager.get()}, {&module});
    }

    /** The modes, in the order of the mode parameter's choices. Read by the processor benchmarks to
        name a mode. */
    static juce::Array<ModeManager::ModeInfo> getModeTable()
    {
        return ProcessorShell::makeModeTable (documents().modes);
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
            ProcessorShell::addModeParameter (layout, *modeManager, documents().modeParameterId);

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
        if (documents().fixed != nullptr)
            fixedDocuments.add (documents().fixed);

        ProcessorShell::loadStartUpDocuments (*this, documents().global, managers, fixedDocuments);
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
    static const ProcessorShell::Documents& documents() { return P::product.documents(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleModuleProcessor)
};

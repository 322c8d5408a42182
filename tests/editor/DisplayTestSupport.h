#pragma once

#include "dsp/TransientShaper.h"
#include "modules/ModuleGraphs.h"
#include "modules/TransientDisplayParameters.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
/** Korvo Pro's editor background at its full size, for snapshots of a display at its place in an
    editor (the registry must be built over Korvo Pro's catalogue). */
struct ProBackdrop : juce::Component
{
    ProBackdrop() { setSize (1094, 700); }

    void paint (juce::Graphics& g) override
    {
        g.drawImage (GraphicsResource::getInstance()->getImage (g, "pro-background"), getLocalBounds().toFloat());
    }

    /** What the display and the background under it look like at a pixel scale. */
    juce::Image snapshotOf (juce::Component& display, float scale)
    {
        return createComponentSnapshot (display.getBounds(), true, scale);
    }
};
/** Counts the repaints a component asks for, without a window: JUCE tells a component's cached
    image of every repaint. Paints go straight to the component, which owns the counter. */
struct RepaintCounter : juce::CachedComponentImage
{
    static RepaintCounter& attachTo (juce::Component& c)
    {
        auto* counter = new RepaintCounter (c);
        c.setCachedComponentImage (counter);
        return *counter;
    }

    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paint (g); }
    bool invalidateAll() override { return ++repaints, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints, true; }
    void releaseResources() override {}

    juce::Component& component;
    int repaints = 0;
};

/** Korvo Pro's processor, prepared, with the nodes its displays show. */
struct ProNodes
{
    ProNodes()
    {
        pro->init();
        pro->prepareToPlay (48000.0, 512);
        drainMessages();
    }

    /** Moves a host parameter, as automation does. */
    void set (const juce::String& id, float normalised)
    {
        pro->getParameterState()->getParameter (id)->setValueNotifyingHost (normalised);
    }

    /** Picks a choice parameter's entry by index (a module's mode). */
    void choose (const juce::String& id, int index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (pro->getParameterState()->getParameter (id));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    }

    kwfx::TransientShaper& shaper()
    {
        return *ModuleGraphs::findNodeOfKind<kwfx::TransientShaper> (pro->getRootGraph(), "transientShaper");
    }

    TransientDisplayParameters& transientParameters()
    {
        return *ModuleGraphs::findNodeOfKind<TransientDisplayParameters> (pro->getRootGraph(),
                                                                          "transientDisplayParams");
    }

    ModOscilloscopeParameters& waveParameters() { return *pro->sfxModule.modOscilloscopeParameters; }

    std::unique_ptr<TelvarPluginProcessor> pro = std::make_unique<TelvarPluginProcessor>();
};

} // namespace testing_support

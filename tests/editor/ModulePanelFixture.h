#pragma once

#include "editor/ModuleDisplay.h"
#include "framework/TargetedUndoManagerReference.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteComponents.h"
#include "ui/UiTestSupport.h"

#include "products/pro/ProTestSupport.h"

#include <array>
#include <memory>

namespace testing_support
{
/** Where Korvo Pro's layout puts one module's panel, and the pictures it gives it. */
struct PanelLayout
{
    const char* glow;
    const char* bypass;
    const char* title;
    const char* iconPrefix;  // + "01" ...
    const char* labelPrefix; // + "01" ...
    juce::Point<int> glowAt, bypassAt, titleAt, soloAt, prevAt, nextAt, iconAt, labelAt, selectorAt, trimAt,
        trimEditorAt;
};

/** Korvo Pro's five panels, Saturate to Max. */
extern const PanelLayout proPanels[TelvarPluginProcessor::numModules];

/** Korvo Pro's editor area with its five module panels made and laid out as the editor makes
    them (module numbers 1 to 5, solo, enable and trim), over a real Korvo Pro processor; or, for a
    single-module product, one panel without solo, enable or trim over the Saturate modes. The
    pictures are the test build's frame-coded copies. */
struct ModulePanels
{
    /** With realPictures, Korvo Pro's own pictures over its background, for a person to look at. */
    explicit ModulePanels (bool singleModule = false, bool realPictures = false);
    ~ModulePanels();

    ModuleDisplay& panel (int module) { return *panels[static_cast<size_t> (module)]; }
    TargetedUndoManager& manager() { return *undo.getUndoManager(); }

    /** Sets a parameter as the host does, on this thread, and delivers what the change flagged: the
        panels take it once the parameter's listener call has returned. */
    static void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.setValueNotifyingHost (normalised);
        drainMessages();
    }
    void setMode (int module, int modeIndex);
    void setSolo (int soloIndex);

    /** Turns the message loop until the desktop's animator has finished every animation. */
    static bool finishAnimations();

    /** The panel's area of the editor at a scale. */
    juce::Image snapshot (int module, float scale);

    FreshFolders folders;
    std::unique_ptr<ScopedFrameCodedProGraphics> codedGraphics;
    std::unique_ptr<ScopedProGraphics> proGraphics;
    std::unique_ptr<TelvarPluginProcessor> pro;
    TargetedUndoManagerReference undo;
    SharedRefreshTicker ticker;
    juce::Component editor;
    ImageComponent background;
    std::array<std::unique_ptr<ModuleDisplay>, TelvarPluginProcessor::numModules> panels;
};
} // namespace testing_support

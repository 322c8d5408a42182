#pragma once

#include "editor/PresetBrowser.h"
#include "editor/PresetName.h"
#include "editor/SavePresetDialog.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/DialogBox.h"
#include "ui/DulpLookAndFeel.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/Tooltip.h"
#include "ui/WindowFrameTick.h"

#include <array>
#include <atomic>
#include <memory>

class DulpAudioProcessor;

/** The base of every product editor: the header (logo, global bypass, undo and redo, preset name
    with previous, next and save, tooltip switch), the background, glare and bypass overlay, the
    preset pop-ups, the credit screen with the UI-scale buttons, the image tooltips and the undo
    history. A product supplies its three layout hooks; init() runs them between the base's own
    steps in a fixed order. The host sees it only inside a ResizableEditor. */
class DulpAudioProcessorEditor : public juce::Component,
                                 public juce::AudioProcessorParameter::Listener,
                                 public juce::ChangeListener,
                                 public SharedTickTimer
{
public:
    DulpAudioProcessorEditor (DulpAudioProcessor& processorToEdit, int width, int height);
    ~DulpAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override {}
    void timerCallback() override;
    /** Always on the message thread, never inside JUCE's call of the parameter's listeners (whose
        lock the audio thread's automation takes): a change is handed over by a flag and delivered
        once the message thread's call has returned, or by the tick for another thread's. Only the
        global enable matters here; products override it, calling this first. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    virtual void setupUndoManager();
    virtual void initUI_gen() = 0;
    virtual void initUI_pregen() = 0;
    virtual void initUI_postgen() = 0;
    virtual void initPopups();
    virtual void initCreditScreen();
    virtual void onGlobalBypassStateChanged (bool /*bypassed*/) {}

    /** Second-phase set-up, once, by the host editor after the product editor is fully built. */
    void init();
    void initHeader();
    /** Loads the preset `step` places before (negative) or after the current one, wrapping. The
        header's arrows call it, and so do the editor tests. */
    void stepPreset (int step);
    /** With onTooltipToggleStateChanged: what the bypass and tooltip buttons call; the editor tests
        call them directly. */
    void updateGlobalBypassState (bool force);
    void onTooltipToggleStateChanged();
    void updateUIScaleButtons();

    /** Creates an image tooltip at (x, y) over the given components (components, smart pointers to
        them or owned arrays of them); the editor owns it and adds it hidden. */
    template <typename... Components>
    Tooltip& addTooltip (const juce::String& imageResourceName, int x, int y, Components&... components)
    {
        auto* tooltip = new Tooltip();
        tooltip->setImageResourceName (imageResourceName);
        tooltip->setTopLeftPosition (x, y);
        (associateTooltip (*tooltip, components), ...);
        tooltips.add (tooltip);
        addChildComponent (tooltip);
        return *tooltip;
    }

    /** Read by the tests' editor walk to reach the processor's parameters. */
    DulpAudioProcessor& getProcessor() const noexcept { return processor; }

    /** The UI-scale buttons' values, in button order. */
    static constexpr std::array<int, 5> uiScaleValues{50, 80, 100, 120, 150};
    static constexpr const char* uiScaleNamePrefix = "uiscale_";
    static constexpr int timerIntervalMs = SharedTickTimer::periodMs;
    /** The browser closes on the eleventh tick in a row without keyboard focus in the editor; while
        it is open, a resting tick keeps the prompt period. */
    static constexpr juce::int64 ticksBeforeBrowserCloses = 10;
    /** Every 2 s of ticks the registry lets go of a density of pictures no longer drawn (on the tick
        the editor has anyway, so an open editor wakes no more often; a resting tick counts as the
        ticks of its period). */
    static constexpr int ticksBetweenPictureReleases = 2000 / timerIntervalMs;
    static constexpr int bypassFadeMs = 100;
    static constexpr float darkenBackgroundBy = 0.4f;
    static constexpr const char* userGuideErrorTitle = "User guide could not be opened!";

    /** Where the save dialog's overwrite tooltip sits, in the editor's coordinates (the dialog's
        layer covers the editor). Each editor kind states it beside its save dialog's place; the base
        asks once the layout hooks have run. */
    virtual juce::Point<int> overwriteTooltipPosition() const = 0;

private:
    DulpAudioProcessor& processor;

public:
    // The parts are public: the products' layouts place them, and the editor tests press and read
    // them (presetManager, tooltips).
    // Declaration order is construction order; destruction runs in reverse.
    TargetedUndoManagerReference undoManagerReference;
    DulpLookAndFeel lookAndFeel;
    PresetManager* presetManager;
    ImageComponent backgroundImage;
    ImageComponent glareImage;
    ImageComponent bypassImage;
    SpriteButton pluginLogoButton;
    SpriteButton bypassButton;
    SpriteButton undoButton, redoButton;
    SpriteButton tooltipToggleButton;
    PresetName presetName;
    SpriteButton presetPrevButton, presetNextButton, presetSaveButton;
    std::unique_ptr<SavePresetDialog> savePresetDialog;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<DialogBox> deletePresetDialog;
    juce::OwnedArray<Tooltip> tooltips;
    juce::Component creditScreen;
    ImageComponent creditScreenBackground;
    SpriteButton creditCloseButton, creditPdfButton, creditSupportButton, creditUpdateButton;
    juce::Label creditVersionLabel;
    std::array<SpriteButton, uiScaleValues.size()> uiScaleButtons;
    juce::int64 ticksWithoutFocus = 0;
    int ticksSincePictureRelease = 0;
    size_t shadowBytesAtLastRelease = 0;
    /** The UI scale setting last seen, and how many release periods still give the heap's free
        memory back after it went down. */
    int uiScalePercent = 0;
    int releasesAfterScaleDown = 0;
    bool globalBypassed = false;
    /** The meters', displays' and controls' tick rides on the window's frames while it shows. */
    WindowFrameTick frameTick{*this};

    /** Runs the processor's timer jobs on the tick while the editor lives, in place of the
        processor's own timer (see DulpAudioProcessor::carryTimerJobs), and keeps a resting tick at
        the watchdog's period unless the processor counts as stalled. */
    class ProcessorTimerJobs : private SharedTickTimer
    {
    public:
        explicit ProcessorTimerJobs (DulpAudioProcessor& processorToCarry);
        ~ProcessorTimerJobs() override;

    private:
        void timerCallback() override;

        DulpAudioProcessor& carried;

        JUCE_DECLARE_NON_COPYABLE (ProcessorTimerJobs)
    };
    ProcessorTimerJobs processorTimerJobs{processor};

    /** Runs the bypass overlay's fade; a test hands in one it steps itself. */
    Tooltip::AlphaAnimator* overlayAnimator = &Tooltip::AlphaAnimator::desktop();

private:
    static void associateTooltip (Tooltip& tooltip, juce::Component& component) { tooltip.associate (&component); }

    template <typename ComponentType>
    static void associateTooltip (Tooltip& tooltip, std::unique_ptr<ComponentType>& component)
    {
        tooltip.associate (component.get());
    }

    template <typename ComponentType>
    static void associateTooltip (Tooltip& tooltip, juce::OwnedArray<ComponentType>& components)
    {
        for (auto* component : components)
            tooltip.associate (component);
    }

    /** The preset the last step of the arrows failed to load, and the preset current then: while
        that one stays current, the next step goes on from the failed one, so a preset that cannot
        be loaded does not stop the arrows. */
    struct FailedStep
    {
        int presetId = 0, fromPresetId = 0;
    } failedStep;

    void refreshUndoButtons();
    void undoOrRedo (bool redo);
    void showPresetBrowser();
    void openSaveDialog();
    void askBeforeDeleting (int presetId);
    void deletePreset (int presetId);
    void openUserGuide();
    void openAddress (const juce::URL& address);

    /** What the parameters call, on any thread, under the parameter's listener lock. It is not the
        editor itself: a call from the audio thread must never reach an editor whose product part is
        being destroyed. It only raises flags, allocating, locking and posting nothing, and on the
        message thread asks for them to be delivered once the call has returned. */
    class ParameterRelay final : public juce::AudioProcessorParameter::Listener
    {
    public:
        explicit ParameterRelay (DulpAudioProcessorEditor& ownerToUse) : owner (ownerToUse) {}
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

    private:
        DulpAudioProcessorEditor& owner;
    };

    void deliverPendingParameterChanges();
    void deliverFlaggedChanges() override { deliverPendingParameterChanges(); }

    const int globalEnableIndex;
    /** One flag per parameter, raised by its change, and one raised with any of them. */
    std::unique_ptr<std::atomic<bool>[]> parameterChanged;
    int numParameters = 0;
    std::atomic<bool> anyParameterChanged{false};
    ParameterRelay parameterRelay{*this};
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (DulpAudioProcessorEditor)
};

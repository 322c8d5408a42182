#pragma once

#include "framework/DulpAudioProcessor.h"
#include "framework/ModeManager.h"
#include "ui/EditableParamValue.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponents.h"
#include "ui/SpriteSlider.h"

#include <atomic>
#include <memory>

class TargetedUndoManagerReference;

/** Drives one effect module's panel: the mode stepper, a selector, icon and name per mode, the
    title and the glow of an active module, and where the module has them its bypass and solo
    toggles and its trim knob and field. It is not a component: it owns the panel's components,
    the editor's layout places them, and it keeps them in step with the module's mode, enable and
    solo and the global enable, turning clicks into undoable parameter changes. */
class ModuleDisplay : public juce::AudioProcessorParameter::Listener, private RefreshTicker::Client
{
public:
    static constexpr int modeAnimationMs = 233;
    static constexpr int modeAnimationSlide = 12;
    /** Frames of the one-column sheets: lit and dimmed pictures, the toggles' two groups of three
        and the selector's rows. */
    static constexpr int litRow = 0, dimmedRow = 1;
    static constexpr int activeToggleRows = 0, inactiveToggleRows = 3;
    static constexpr int selectorSelected = 0, selectorUnselected = 1, selectorUnselectedOver = 2,
                         selectorUnselectedDown = 3, selectorSelectedInactive = 4, selectorUnselectedInactive = 5;
    /** The trim sheet's column for a module that is not active, in every state. */
    static constexpr int trimInactiveColumn = 3;
    static constexpr float trimFontPoints = 8.0f;
    /** The gap between neighbouring mode selectors. */
    static constexpr int selectorGap = 6;
    /** The selectors take clicks this far around their dot. */
    static constexpr int selectorInset = 3;

    /** A solo parameter needs an enable parameter (the solo click turns a disabled module on); a
        panel given one without the other builds no solo button. */
    ModuleDisplay (DulpAudioProcessor& processorToUse, TargetedUndoManagerReference* undoManagerToUse,
                   ModeManager& modeManagerToUse, juce::AudioParameterChoice* solo, int moduleIndexToUse,
                   juce::AudioParameterBool* enable, juce::AudioParameterFloat* trim);
    ~ModuleDisplay() override;

    /** After the editor's layout has placed the panel's components. */
    void initUI_postgen();

    void updateBypassSoloState();
    /** Called by the snapshot, walk and Sat tests to show a mode without its animation. */
    void updateMode (bool animate);
    void updateSelectors();

    /** Any thread, under the parameter's listener lock: only flags the change. The panel refreshes
        once the message thread's call has returned, or at the next tick for another thread's. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The enable and solo conditions: enabled (or no enable), and no other module soloed. Read by
        the panel tests. */
    bool isModuleActive() const;

    // The parts are public: the editor layouts place them, and the panel tests and the editor walk
    // read them (the mode and solo parameters, the icons' place).
    std::unique_ptr<SpriteButton> bypassButton;
    std::unique_ptr<SpriteButton> soloButton;
    SpriteButton prevModeButton;
    SpriteButton nextModeButton;
    SpriteComponent header;
    ImageComponent glow;
    juce::OwnedArray<SpriteComponent> modeIcons;
    juce::OwnedArray<SpriteComponent> modeLabels;
    juce::OwnedArray<SpriteButton> modeSelectors;
    std::unique_ptr<SpriteKnob> trimKnob;
    std::unique_ptr<EditableParamValue> trimEditor;
    DulpAudioProcessor& processor;
    TargetedUndoManagerReference* undoManager = nullptr;
    ModeManager& modeManager;
    juce::AudioParameterChoice* soloParameter = nullptr;
    int moduleIndex = -1;
    juce::AudioParameterBool* enableParameter = nullptr;
    juce::AudioParameterChoice* modeParameter = nullptr;
    juce::AudioParameterFloat* trimParameter = nullptr;
    juce::Point<int> modeIconPosition;
    juce::Value modeAnimationTime{modeAnimationMs};
    juce::Value modeAnimationOffset{modeAnimationSlide};

private:
    void refreshTick() override;
    void deliverFlagged() override { refreshTick(); }

    bool isGlobalOn() const;
    int getSoloIndex() const;

    void bypassClicked();
    void soloClicked();
    void stepMode (int step, const juce::String& transactionName);
    void selectMode (int modeIndex);
    /** One undoable change of a parameter, inside a change gesture, as its own named step. */
    void changeParameter (juce::RangedAudioParameter& parameter, float newValue, const juce::String& transactionName);
    float modeValue (int modeIndex) const;

    SharedRefreshTicker ticker;
    // Raised by parameter changes; delivered after the message thread's listener call, or by the tick.
    std::atomic<bool> stateChanged{false}, modeChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleDisplay)
};

/*
 * Drives the editor through a fixed sequence of visual states and calls the caller's paint
 * function after each change. walk first swaps the editor's fades for ones that jump straight to
 * their target alpha, then a Walker paints the starting state, sweeps each parameter that a
 * control shows, cycles module modes, switches and solo, and finally opens and closes each pop-up.
 * Each step puts back the parameter or button setting it changed and hides what it opened. The
 * Walker holds the host and the paint callback by reference, so both must outlive it.
 */
#include "snapshots/ProEditorWalk.h"

#include "ui/ComponentWithControlParameter.h"
#include "ui/ValueEditor.h"

#include <utility>
#include <vector>

namespace pro_editor_walk
{
namespace
{
/** Fades that end as soon as they begin: each step shows its end state, with or without a clock. */
struct InstantFades : Tooltip::AlphaAnimator
{
    // Sets the final alpha at once and ignores the duration, so a paint right after the call
    // already shows the end state.
    void animateAlpha (juce::Component& component, float targetAlpha, int) override
    {
        component.setAlpha (targetAlpha);
    }
    // Nothing to stop, since animateAlpha leaves no fade running.
    void cancel (juce::Component&) override {}
};

/** The editor's fades made instant for the walk, and given back after it. */
struct ScopedInstantFades
{
    // Remembers the editor's overlay animator and each tooltip's animator before pointing them all
    // at the member fades; only tooltips in the editor's list at construction are swapped and
    // later restored.
    explicit ScopedInstantFades (TelvarPluginEditor& e) : editor (e), overlays (e.overlayAnimator)
    {
        editor.overlayAnimator = &fades;
        for (auto* tooltip : editor.tooltips)
        {
            tooltips.emplace_back (tooltip, tooltip->animator);
            tooltip->animator = &fades;
        }
    }

    // Puts back the animators saved at construction, so the editor fades normally again once the
    // walk ends.
    ~ScopedInstantFades()
    {
        editor.overlayAnimator = overlays;
        for (auto& [tooltip, animator] : tooltips)
            tooltip->animator = animator;
    }

    TelvarPluginEditor& editor;
    // Shared by the overlays and every swapped tooltip; they point at it until the destructor
    // gives their own animators back.
    InstantFades fades;
    Tooltip::AlphaAnimator* overlays;
    std::vector<std::pair<Tooltip*, Tooltip::AlphaAnimator*>> tooltips;
};

/** A parameter some control of the editor shows, and the controls that show it. */
struct Control
{
    juce::AudioProcessorParameter* parameter;
    std::vector<juce::Component*> components;
};

// Depth-first search of the component tree that groups components by the parameter they control. A
// parameter met for the first time is appended, so entries keep the order of their first
// component, and later components for the same parameter join the existing entry. Components
// without a parameter are skipped, but their children are still searched.
void collectControls (juce::Component& component, std::vector<Control>& controls)
{
    for (auto* child : component.getChildren())
    {
        if (auto* control = dynamic_cast<ComponentWithControlParameter*> (child))
            if (auto* parameter = control->getControlParameter())
            {
                auto it = std::find_if (controls.begin(), controls.end(),
                                        [parameter] (const Control& c) { return c.parameter == parameter; });
                if (it == controls.end())
                    it = controls.insert (controls.end(), Control{parameter, {}});
                it->components.push_back (child);
            }

        collectControls (*child, controls);
    }
}

struct Walker
{
    // A step count below 1 becomes 1, so walkRange never divides by zero.
    Walker (ResizableEditor<TelvarPluginEditor>& h, const Paint& p, int steps)
        : host (h), e (h.getEditor()), paint (p), rangeSteps (juce::jmax (1, steps))
    {
    }

    // The component's bounds in the host's coordinates, the space the paint callback expects.
    juce::Rectangle<int> areaOf (juce::Component& component) const
    {
        return host.getLocalArea (&component, component.getLocalBounds());
    }

    // An empty area asks the callback for the whole host editor.
    void paintWhole() { paint ({}); }

    /** Shows each value of the parameter from one end to the other, then puts the value back. */
    void walkRange (const Control& control)
    {
        auto& parameter = *control.parameter;
        const auto original = parameter.getValue();
        // Steps never exceed what the parameter can show: a bool reporting 2 steps gives max(1, 1)
        // = 1, so values 0 and 1; a choice of 3 gives 2 steps, so 0, 0.5 and 1; a parameter
        // reporting a very large step count takes rangeSteps, e.g. 128 steps and 129 values.
        const int steps = juce::jmin (rangeSteps, juce::jmax (1, parameter.getNumSteps() - 1));

        // Union of the visible controls' areas. getUnion with an empty rectangle yields the other
        // one, so the first visible control seeds it; with none visible it stays empty and each
        // step paints everything.
        juce::Rectangle<int> area;
        for (auto* component : control.components)
            if (component->isVisible())
                area = area.getUnion (areaOf (*component));

        for (int step = 0; step <= steps; ++step)
        {
            parameter.setValueNotifyingHost ((float)step / (float)steps);
            // At the top of the range the pictures it lights elsewhere (the air glow, the curve) too.
            if (area.isEmpty() || step == steps)
                paintWhole();
            else
                paint (area);
        }

        // Restores the starting value and paints, so later steps start from the state the walk
        // found.
        parameter.setValueNotifyingHost (original);
        paintWhole();
    }

    /** Shows each choice of the parameter, then puts the value back. */
    void walkChoices (juce::AudioParameterChoice& parameter, int first, const std::function<void()>& settle)
    {
        // Read through the base class so the value is the normalised one, which
        // setValueNotifyingHost takes back unchanged.
        const auto original = static_cast<juce::AudioProcessorParameter&> (parameter).getValue();
        // Starting at first lets a caller skip leading choices; settle runs after each change so
        // whatever must follow the new choice is updated before the paint.
        for (int choice = first; choice < parameter.choices.size(); ++choice)
        {
            parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float)choice));
            settle();
            paintWhole();
        }
        parameter.setValueNotifyingHost (original);
        settle();
        paintWhole();
    }

    void toggle (juce::AudioProcessorParameter& parameter)
    {
        const auto original = parameter.getValue();
        // Flips to the opposite end: 0.7 gives 0, 0.3 gives 1.
        parameter.setValueNotifyingHost (original > 0.5f ? 0.0f : 1.0f);
        paintWhole();
        parameter.setValueNotifyingHost (original);
        paintWhole();
    }

    void walkControls()
    {
        std::vector<Control> controls;
        // Collects first, then sweeps, so parameters are walked in the tree order of their first
        // control.
        collectControls (e, controls);
        for (const auto& control : controls)
            walkRange (control);
    }

    void walkModules()
    {
        // Only the last panel that has a solo parameter is kept, and it is walked once after the
        // loop, starting from choice 1.
        juce::AudioParameterChoice* solo = nullptr;

        for (auto& panel : e.moduleDisplays)
        {
            if (auto* mode = panel->modeParameter)
                walkChoices (*mode, 0, [&panel] { panel->updateMode (false); });
            if (auto* enable = panel->enableParameter)
                toggle (*enable);
            if (panel->soloParameter != nullptr)
                solo = panel->soloParameter;
        }

        if (solo != nullptr)
            walkChoices (*solo, 1, [] {});

        toggle (*e.getProcessor().getGlobalEnable());

        // Synchronous notification lets the editor react before the paint that follows.
        const bool analyser = e.eqFFTDisplayButton.getToggleState();
        e.eqFFTDisplayButton.setToggleState (!analyser, juce::sendNotificationSync);
        paintWhole();
        e.eqFFTDisplayButton.setToggleState (analyser, juce::sendNotificationSync);
        paintWhole();
    }

    void walkPopUps()
    {
        // The credit screen is opened and closed through the buttons' own click handlers, as a
        // user would do it.
        e.pluginLogoButton.onClick();
        paintWhole();
        e.creditCloseButton.onClick();
        paintWhole();

        e.presetBrowser->setVisible (true);
        paintWhole();
        e.presetBrowser->setVisible (false);
        paintWhole();

        // Reference taken before the save button's click; the dialog is later hidden through it.
        auto& save = *e.savePresetDialog;
        e.presetSaveButton.onClick();
        paintWhole();
        // The overwrite tooltip is shown only long enough to paint its own area.
        save.overwriteLibraryTooltip.setVisible (true);
        paint (areaOf (save.overwriteLibraryTooltip));
        save.overwriteLibraryTooltip.setVisible (false);
        save.setVisible (false);
        paintWhole();

        // Asks to delete the current preset through the browser's callback; the step then hides
        // the delete dialog directly.
        e.presetBrowser->onDeletePreset (e.presetManager->getCurrentPreset().id);
        paintWhole();
        e.deletePresetDialog->setVisible (false);
        paintWhole();

        walkValueBubbles (e);
        walkTooltips();
    }

    // Recursive like collectControls, showing the value bubble of each slider that has one.
    void walkValueBubbles (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* slider = dynamic_cast<DulpSlider*> (child); slider != nullptr && slider->valueEditor != nullptr)
            {
                auto& bubble = *slider->valueEditor;
                bubble.show();
                // Cancelling with the move-to-final-state flag and forcing alpha 1 means the
                // bubble is painted fully shown, not mid-fade.
                juce::Desktop::getInstance().getAnimator().cancelAnimation (&bubble, true);
                bubble.setAlpha (1.0f);
                paint (areaOf (bubble));
                // The timer is stopped before hiding so it cannot act on the bubble after this
                // step.
                bubble.stopTimer();
                bubble.setVisible (false);
                paint (areaOf (bubble));
            }
            walkValueBubbles (*child);
        }
    }

    void walkTooltips()
    {
        auto& toggleButton = e.tooltipToggleButton;
        const bool wasOn = toggleButton.getToggleState();
        // Tooltips are switched on for the walk, and the earlier setting is put back at the end.
        toggleButton.setToggleState (true, juce::sendNotificationSync);

        for (auto* tooltip : e.tooltips)
        {
            // With the instant fades in place, each fade has reached its end before the paint.
            tooltip->fade (true);
            paint (areaOf (*tooltip));
            tooltip->fade (false);
            paint (areaOf (*tooltip));
        }

        toggleButton.setToggleState (wasOn, juce::sendNotificationSync);
        paintWhole();
    }

    ResizableEditor<TelvarPluginEditor>& host;
    TelvarPluginEditor& e;
    const Paint& paint;
    // At least 1, from the constructor.
    const int rangeSteps;
};
} // namespace

void walk (ResizableEditor<TelvarPluginEditor>& host, const Paint& paint, int rangeSteps)
{
    // Declared before the walker, so the animators stay instant for every step and are restored
    // only on return.
    const ScopedInstantFades fades (host.getEditor());
    Walker walker (host, paint, rangeSteps);
    walker.paintWhole();
    walker.walkControls();
    walker.walkModules();
    walker.walkPopUps();
}
} // namespace pro_editor_walk

/*
 * A module panel with bypass and solo toggles, a trim knob with an editable value, previous and
 * next mode buttons, and one selector, icon and label per mode, where the icon and label animate
 * when the mode changes. The parameter callbacks only set atomic flags. refreshTick later clears
 * them on the message thread and calls updateBypassSoloState or updateMode. Every click goes
 * through changeParameter, which wraps the change in a gesture and in an undo transaction when an
 * undo manager exists. initUI_postgen must run once the first icon and selector have been placed:
 * it records the icon position, widens hit areas, spreads out the selectors and applies the state
 * without animation.
 */
#include "editor/ModuleDisplay.h"

#include "bridge/Approx.h"
#include "dsp/AsyncCalls.h"
#include "framework/ChangeParameterAction.h"
#include "framework/TargetedUndoManagerReference.h"
#include "ui/GraphicsResource.h"

namespace
{
// These are the trim value editor's alpha for each of its states.
constexpr float trimAlphaNormal = 0.75f, trimAlphaOver = 0.85f, trimAlphaFocus = 0.95f, trimAlphaDisabled = 0.6f;

/** The prev and next buttons take clicks well around their small arrows. */
const juce::BorderSize<int> prevModeInsets{25, 20, 25, 10}, nextModeInsets{25, 10, 25, 20};

void growBy (juce::Component& component, const juce::BorderSize<int>& insets)
{
    // addedTo grows the bounds outward by each side's inset, so the hit area gets larger around
    // the same centre.
    component.setBounds (insets.addedTo (component.getBounds()));
}

// Animations start and end at rest for the icons' slide; the names' fades run at constant speed.
constexpr double slideSpeed = 0.0, fadeSpeed = 1.0;

// The parameter classes hide the base's normalised accessor.
bool isSwitchedOn (const juce::AudioProcessorParameter& parameter) { return kwfx::isOn (parameter.getValue()); }
float normalisedValue (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }
} // namespace

ModuleDisplay::ModuleDisplay (DulpAudioProcessor& processorToUse, TargetedUndoManagerReference* undoManagerToUse,
                              ModeManager& modeManagerToUse, juce::AudioParameterChoice* solo, int moduleIndexToUse,
                              juce::AudioParameterBool* enable, juce::AudioParameterFloat* trim)
    : processor (processorToUse), undoManager (undoManagerToUse), modeManager (modeManagerToUse), soloParameter (solo),
      moduleIndex (moduleIndexToUse), enableParameter (enable), modeParameter (modeManagerToUse.modeParameter),
      trimParameter (trim)
{
    // The solo click turns a disabled module on through its enable parameter: without one, the
    // panel offers no solo toggle (it still dims while another module is soloed).
    jassert (solo == nullptr || enable != nullptr);

    // A bypass button exists only when there is an enable parameter, and bypassClicked relies on
    // that.
    if (enable != nullptr)
    {
        bypassButton = std::make_unique<SpriteButton>();
        bypassButton->onClick = [this] { bypassClicked(); };
    }

    if (solo != nullptr && enable != nullptr)
    {
        soloButton = std::make_unique<SpriteButton>();
        soloButton->onClick = [this] { soloClicked(); };
    }

    prevModeButton.onClick = [this]
    { stepMode (-1, "ModuleDisplay::prevModeButton change " + modeParameter->getName (1024)); };
    nextModeButton.onClick = [this]
    { stepMode (1, "ModuleDisplay::nextModeButton change " + modeParameter->getName (1024)); };

    // There is one icon, label and selector slot per mode in the manager. Icons are chosen by each
    // mode's iconIndex, not by the mode's own index.
    for (int mode = 0; mode < modeManager.modes.size(); ++mode)
    {
        modeIcons.add (new SpriteComponent());
        modeLabels.add (new SpriteComponent());
        auto* selector = modeSelectors.add (new SpriteButton());
        selector->onClick = [this, mode] { selectMode (mode); };
    }

    if (trim != nullptr)
    {
        trimKnob = std::make_unique<SpriteKnob>();
        // A skew of 1 maps the knob's travel linearly.
        trimKnob->setSkewFactor (1.0, true);
        trimKnob->setParameter (trim, undoManager);

        trimEditor = std::make_unique<EditableParamValue>();
        trimEditor->setFont (
            GraphicsResource::getInstance()->getFont (GraphicsResource::Medium).withPointHeight (trimFontPoints));
        trimEditor->setParameter (trim, undoManager);
        trimEditor->spaceBeforeLabel = true;
        trimEditor->updateText();
        trimEditor->setStateAlpha (EditableParamValue::normal, trimAlphaNormal);
        trimEditor->setStateAlpha (EditableParamValue::mouseOver, trimAlphaOver);
        trimEditor->setStateAlpha (EditableParamValue::keyboardFocus, trimAlphaFocus);
        trimEditor->setStateAlpha (EditableParamValue::disabled, trimAlphaDisabled);
    }

    // The global enable is always listened to, and the others only when present. The destructor
    // removes each listener under the same conditions.
    processor.getGlobalEnable()->addListener (this);

    if (soloParameter != nullptr)
        soloParameter->addListener (this);

    if (enableParameter != nullptr)
        enableParameter->addListener (this);

    if (modeParameter != nullptr)
        modeParameter->addListener (this);

    ticker->add (*this);
}

ModuleDisplay::~ModuleDisplay()
{
    // The panel leaves the ticker first, so no tick reaches it while it is being torn down.
    ticker->remove (*this);
    processor.getGlobalEnable()->removeListener (this);

    if (soloParameter != nullptr)
        soloParameter->removeListener (this);

    if (enableParameter != nullptr)
        enableParameter->removeListener (this);

    if (modeParameter != nullptr)
        modeParameter->removeListener (this);

    // An animation still running holds pointers to the components about to go.
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (auto* components : {&modeIcons, &modeLabels})
        for (auto* component : *components)
            animator.cancelAnimation (component, false);
}

//==============================================================================
bool ModuleDisplay::isGlobalOn() const { return isSwitchedOn (*processor.getGlobalEnable()); }

// A solo index of 0 means no module is soloed. Without a solo parameter this always returns 0.
int ModuleDisplay::getSoloIndex() const { return soloParameter != nullptr ? soloParameter->getIndex() : 0; }

bool ModuleDisplay::isModuleActive() const
{
    const auto solo = getSoloIndex();
    // For example, module 2 is inactive while module 3 is soloed, even if module 2 is enabled.
    return (enableParameter == nullptr || isSwitchedOn (*enableParameter)) && (solo == 0 || solo == moduleIndex);
}

void ModuleDisplay::updateBypassSoloState()
{
    const auto active = isModuleActive();
    const auto globalOn = isGlobalOn();
    // Bypass and solo stay clickable whenever the global enable is on, so an inactive module can
    // still be enabled or soloed. The other controls need the module to be active too.
    const auto controlsEnabled = active && globalOn;

    if (bypassButton != nullptr)
    {
        bypassButton->setSprites (active ? activeToggleRows : inactiveToggleRows);
        bypassButton->setEnabled (globalOn);
        bypassButton->repaint();
    }

    // The header and glow follow only the module's own state, not the global enable.
    header.spriteRow = active ? litRow : dimmedRow;
    header.repaint();
    glow.setVisible (active);

    if (trimKnob != nullptr)
    {
        if (active)
            trimKnob->setStates (0, 1, 2);
        else
            trimKnob->setStates (trimInactiveColumn, trimInactiveColumn, trimInactiveColumn);

        trimKnob->setEnabled (controlsEnabled);
    }

    if (trimEditor != nullptr)
        trimEditor->setEnabled (controlsEnabled);

    if (soloButton != nullptr)
    {
        soloButton->setSprites (getSoloIndex() == moduleIndex ? activeToggleRows : inactiveToggleRows);
        soloButton->setEnabled (globalOn);
        soloButton->repaint();
    }

    prevModeButton.setEnabled (controlsEnabled);
    nextModeButton.setEnabled (controlsEnabled);

    for (auto* selector : modeSelectors)
        selector->setEnabled (controlsEnabled);

    // A change in activity also changes the selectors' sprites.
    updateSelectors();

    for (auto* pictures : {&modeIcons, &modeLabels})
        for (auto* picture : *pictures)
        {
            picture->spriteRow = controlsEnabled ? litRow : dimmedRow;
            picture->repaint();
        }
}

void ModuleDisplay::updateSelectors()
{
    // With no mode parameter the index is -1, so no selector is drawn as selected.
    const auto current = modeParameter != nullptr ? modeParameter->getIndex() : -1;
    const auto active = isModuleActive();

    for (int i = 0; i < modeSelectors.size(); ++i)
    {
        const auto selected = i == current;
        auto* selector = modeSelectors[i];

        if (active && selected)
            selector->setSprites (selectorSelected, selectorSelected, selectorSelected);
        else if (active)
            selector->setSprites (selectorUnselected, selectorUnselectedOver, selectorUnselectedDown);
        else
        {
            const auto row = selected ? selectorSelectedInactive : selectorUnselectedInactive;
            selector->setSprites (row, row, row);
        }

        selector->repaint();
    }
}

void ModuleDisplay::updateMode (bool animate)
{
    // For example, if mode 2 has iconIndex 0, then icon slot 0 and label slot 0 are the ones
    // shown.
    const auto duration = static_cast<int> (modeAnimationTime.getValue());
    const auto offset = static_cast<int> (modeAnimationOffset.getValue());
    const auto modeIndex = modeParameter != nullptr ? modeParameter->getIndex() : -1;
    const auto shown = juce::isPositiveAndBelow (modeIndex, modeManager.modes.size())
                           ? modeManager.modes.getReference (modeIndex).iconIndex
                           : -1;

    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (int i = 0; i < modeIcons.size(); ++i)
    {
        auto& icon = *modeIcons[i];
        auto* label = modeLabels[i];

        // Cancelling with true moves each component straight to its target, so the new animation
        // starts from a settled state.
        animator.cancelAnimation (&icon, true);
        animator.cancelAnimation (label, true);

        if (!animate)
        {
            icon.setAlpha (i == shown ? 1.0f : 0.0f);
            label->setAlpha (i == shown ? 1.0f : 0.0f);
            continue;
        }

        // Alpha above or below one half tells which slots are showing now. That way a repeat
        // update for the same mode restarts nothing.
        if (i == shown && icon.getAlpha() <= 0.5f)
        {
            // The new mode's icon rises into place while it fades in.
            icon.setTopLeftPosition (modeIconPosition.translated (0, offset));
            icon.setAlpha (0.0f);
            animator.animateComponent (&icon, icon.getBounds().withPosition (modeIconPosition), 1.0f, duration, false,
                                       slideSpeed, slideSpeed);

            // The label fades in only if it is not already fully shown.
            if (!(label->isVisible() && kwfx::approximatelyEqual (label->getAlpha(), 1.0f)))
            {
                label->setAlpha (0.0f);
                label->setVisible (true);
                animator.animateComponent (label, label->getBounds(), 1.0f, duration, false, fadeSpeed, fadeSpeed);
            }
        }
        else if (i != shown && icon.getAlpha() > 0.5f)
        {
            // The old one rises out while it fades out.
            animator.animateComponent (&icon, icon.getBounds().translated (0, -offset), 0.0f, duration, false,
                                       slideSpeed, slideSpeed);

            // fadeOut animates an image proxy of the label, so the label itself can be hidden
            // straight away.
            if (duration > 0 && label->isShowing())
                animator.fadeOut (label, duration);

            label->setVisible (false);
        }
    }

    updateSelectors();
}

void ModuleDisplay::initUI_postgen()
{
    // Every icon slides back to the first icon's position.
    if (!modeIcons.isEmpty())
        modeIconPosition = modeIcons[0]->getPosition();

    prevModeButton.insets = prevModeInsets;
    growBy (prevModeButton, prevModeInsets);
    nextModeButton.insets = nextModeInsets;
    growBy (nextModeButton, nextModeInsets);

    if (!modeSelectors.isEmpty())
    {
        auto& first = *modeSelectors[0];

        if (auto* parent = first.getParentComponent())
        {
            // The selectors are centred on the first one's centre. For example, n = 4, w = 10, a
            // gap of 6 and a first centre of 100 give a pitch of 16, a total of 58, and positions
            // 71, 87, 103 and 119. n is 1 without a mode parameter.
            const auto n = modeParameter != nullptr ? modeParameter->getAllValueStrings().size() : 1;
            const auto w = first.getWidth();
            const auto y = first.getY();
            const auto pitch = w + selectorGap;
            const auto total = (n - 1) * pitch + w;
            const auto start = (first.getX() + w / 2) - total / 2;
            const auto zOrder = parent->getIndexOfChildComponent (&first);

            first.setTopLeftPosition (start, y);

            // Selectors beyond the mode count are never added to the parent. The extra selectors
            // take the first one's image and its z-order.
            for (int i = 1; i < std::min (n, modeSelectors.size()); ++i)
            {
                auto& selector = *modeSelectors[i];
                selector.setImageResourceName (first.imageResourceName);
                selector.setVisible (true);
                parent->addChildComponent (selector, zOrder);
                selector.setTopLeftPosition (start + i * pitch, y);
            }

            // The insets are applied after positioning, so the spacing above is measured on the
            // visible sizes.
            for (auto* selector : modeSelectors)
            {
                const juce::BorderSize<int> insets (selectorInset);
                selector->insets = insets;
                growBy (*selector, insets);
            }
        }
    }

    for (auto* pictures : {&modeIcons, &modeLabels})
        for (auto* picture : *pictures)
            picture->preloadSpriteSheet();

    // The initial state is applied without animation, so the current mode simply appears.
    updateBypassSoloState();
    updateMode (false);
}

//==============================================================================
void ModuleDisplay::parameterValueChanged (int parameterIndex, float)
{
    // Global enable, solo and enable all feed updateBypassSoloState. A mode change is only checked
    // when the parameter is none of these.
    const auto isState = parameterIndex == processor.getGlobalEnable()->getParameterIndex() ||
                         (soloParameter != nullptr && parameterIndex == soloParameter->getParameterIndex()) ||
                         (enableParameter != nullptr && parameterIndex == enableParameter->getParameterIndex());
    const auto isMode = !isState && modeParameter != nullptr && parameterIndex == modeParameter->getParameterIndex();

    if (!isState && !isMode)
        return;

    // A flag, however often a host moves it; the panel's update is no work for under the lock.
    (isState ? stateChanged : modeChanged).store (true, std::memory_order_release);

    // Off the message thread only the flag is set.
    if (kwfx::isMessageThread())
        ticker->deliverSoon();
}

void ModuleDisplay::refreshTick()
{
    // exchange clears the flag before the update runs, so a change that arrives during the update
    // sets it again and is handled on the next tick. This pairs with the release store.
    if (stateChanged.exchange (false, std::memory_order_acq_rel))
    {
        ticker->noteChange();
        updateBypassSoloState();
    }

    if (modeChanged.exchange (false, std::memory_order_acq_rel))
    {
        ticker->noteChange();
        updateMode (true);
    }
}

//==============================================================================
float ModuleDisplay::modeValue (int modeIndex) const
{
    // The caller must have checked that modeParameter is not null.
    return modeParameter->convertTo0to1 (static_cast<float> (modeIndex));
}

void ModuleDisplay::changeParameter (juce::RangedAudioParameter& parameter, float newValue,
                                     const juce::String& transactionName)
{
    parameter.beginChangeGesture();
    // The ChangeParameterAction records both the old and the new normalised value, so that the
    // undo manager can restore the old one. Without a manager the value goes to the host directly.
    auto* manager = undoManager != nullptr ? undoManager->getUndoManager() : nullptr;

    if (manager != nullptr)
    {
        manager->beginNewTransaction (transactionName);
        manager->perform (new ChangeParameterAction (manager->target, parameter.getParameterIndex(),
                                                     normalisedValue (parameter), newValue));
    }
    else
    {
        parameter.setValueNotifyingHost (newValue);
    }

    parameter.endChangeGesture();
}

void ModuleDisplay::bypassClicked()
{
    // Toggles the normalised enable value between 0 and 1.
    changeParameter (*enableParameter, isSwitchedOn (*enableParameter) ? 0.0f : 1.0f,
                     "ModuleDisplay::bypassButton toggle " + enableParameter->getName (1024));
}

void ModuleDisplay::soloClicked()
{
    // For example, module 2 with no solo goes to solo 2, and clicking again returns solo to 0.
    const auto newIndex = getSoloIndex() == moduleIndex ? 0 : moduleIndex;

    // Soloing a disabled module turns it on, outside the undo history, as the host would.
    if (newIndex == moduleIndex && !isSwitchedOn (*enableParameter))
    {
        enableParameter->beginChangeGesture();
        enableParameter->setValueNotifyingHost (1.0f);
        enableParameter->endChangeGesture();
    }

    changeParameter (*soloParameter, soloParameter->convertTo0to1 (static_cast<float> (newIndex)),
                     "ModuleDisplay::soloButton change solo");
}

void ModuleDisplay::stepMode (int step, const juce::String& transactionName)
{
    if (modeParameter == nullptr)
        return;

    const auto n = modeParameter->getAllValueStrings().size();
    // Adding n keeps a negative step in range. For example, with n = 4, index 0 stepped by -1
    // gives 3, and index 3 stepped by +1 gives 0.
    const auto next = (modeParameter->getIndex() + step + n) % n;
    changeParameter (*modeParameter, modeValue (next), transactionName);
}

void ModuleDisplay::selectMode (int modeIndex)
{
    // Without a mode parameter the selector does nothing.
    if (modeParameter != nullptr)
        changeParameter (*modeParameter, modeValue (modeIndex),
                         "ModuleDisplay mode selector change " + modeParameter->getName (1024));
}

#pragma once

#include "dsp/AsyncCalls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** What every parameter-bound control answers: the host parameter it edits, or none. The host
    wrapper asks the control under the mouse. */
class ComponentWithControlParameter
{
public:
    virtual ~ComponentWithControlParameter() = default;
    virtual juce::AudioProcessorParameter* getControlParameter() const = 0;
};

/** Posts a call to the message thread that runs on the component only if it still exists then. It
    allocates and posts: not for a thread that must do neither (a control's parameter change from the
    host's audio thread waits as a TickedUpdate instead). */
template <typename ComponentType, typename Function>
void callAsyncSafeComponent (ComponentType* component, Function&& function)
{
    kwfx::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (component),
         fn = std::forward<Function> (function)]() mutable
        {
            if (auto* target = dynamic_cast<ComponentType*> (safe.getComponent()))
                fn (*target);
        });
}

#include "dsp/ConfigurableParamMapper.h"

#include "dsp/AsyncCalls.h"

#include <utility>

namespace kwfx
{
//==============================================================================
ConfigurableParamMapper::ConfigurableParamMapper (kwfx::NodeOwner* source, juce::RangedAudioParameter& targetParameter)
    : min (juce::var (0.0)), max (juce::var (1.0)), skew (juce::var (1.0)), symmetricSkew (juce::var (false)),
      symbolSource (source), target (targetParameter),
      targetIsBool (dynamic_cast<juce::AudioParameterBool*> (&targetParameter) != nullptr)
{
    min.addListener (this);
    max.addListener (this);
    skew.addListener (this);
    symmetricSkew.addListener (this);
}

ConfigurableParamMapper::~ConfigurableParamMapper()
{
    detach();

    const juce::ScopedLock sl (lock);
    masterReference.clear();
}

void ConfigurableParamMapper::detach()
{
    const juce::ScopedLock registration (registrationLock);
    juce::Array<juce::AudioProcessorParameter*> oldSources;
    std::optional<juce::Expression> oldExpression;

    {
        // Swapped out under the lock, freed outside it.
        const juce::ScopedLock sl (lock);
        detached = true;
        oldSources.swapWith (sources);
        std::swap (expression, oldExpression);
        program.clear();
    }

    // Outside our lock: a source holds its listener lock while it calls us.
    for (auto* source : oldSources)
        source->removeListener (this);
}

void ConfigurableParamMapper::dispose (std::unique_ptr<ConfigurableParamMapper> mapper)
{
    if (mapper == nullptr)
        return;

    mapper->detach();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || kwfx::isMessageThread())
        return;

    // If posting fails the call is dropped here, deleting the mapper on this thread.
    kwfx::callAsync ([owned = std::shared_ptr<ConfigurableParamMapper> (std::move (mapper))] {});
}

bool ConfigurableParamMapper::setSource (const juce::String& text, juce::String& error)
{
    Compiled compiled;

    if (!compileText (symbolSource, text, compiled, error))
        return false;

    return install (&compiled, std::nullopt);
}

bool ConfigurableParamMapper::setSourceAndShape (const juce::String& text, double newMin, double newMax, double newSkew,
                                                 bool newSymmetricSkew, juce::String& error)
{
    Compiled compiled;
    const auto compiledText = compileText (symbolSource, text, compiled, error);
    const auto installed =
        install (compiledText ? &compiled : nullptr, Shape{newMin, newMax, newSkew, newSymmetricSkew});
    return compiledText && installed;
}

bool ConfigurableParamMapper::follow (const Mapping& mapping)
{
    Compiled compiled;
    juce::String error;

    if (!compileText (symbolSource, mapping.text, compiled, error))
        return false;

    return install (&compiled, Shape{mapping.min, mapping.max, mapping.skew, mapping.symmetricSkew}, false);
}

bool ConfigurableParamMapper::install (Compiled* compiled, const std::optional<Shape>& shape, bool tellHeld)
{
    float value = 0.0f;

    {
        const juce::ScopedLock registration (registrationLock);

        // Everything is made here and only swapped under the lock; what it replaces leaves with
        // these and is freed outside it. The expression is moved, never copied: the library counts
        // references to an expression's terms without atomics, so no copy sharing them may be left
        // behind outside the lock.
        juce::Array<juce::AudioProcessorParameter*> oldSources;
        std::optional<juce::Expression> oldExpression;
        Program oldProgram;
        std::vector<double> oldStack;

        if (compiled != nullptr)
        {
            oldSources = compiled->sources;
            oldExpression.emplace (std::move (compiled->expression));
            oldProgram = std::move (compiled->program);
            oldStack.assign (static_cast<size_t> (compiled->stackDepth), 0.0);
        }

        {
            const juce::ScopedLock sl (lock);

            if (detached)
                return false;

            if (compiled != nullptr)
            {
                sources.swapWith (oldSources);
                std::swap (expression, oldExpression);
                std::swap (program, oldProgram);
                std::swap (evaluationStack, oldStack);
            }

            if (shape.has_value())
                heldShape = *shape;

            if (!tellHeld && expression.has_value())
            {
                value = computeTargetValue();
                latestTargetValue = value;
            }
        }

        if (shape.has_value())
            showShape (*shape);

        // Outside our lock: a source holds its listener lock while it calls us, so registering
        // while holding ours could deadlock against an automation thread.
        if (compiled != nullptr)
        {
            const auto& newSources = compiled->sources;

            for (auto* source : oldSources)
                if (!newSources.contains (source))
                    source->removeListener (this);

            for (auto* source : newSources)
                if (!oldSources.contains (source))
                    source->addListener (this);
        }
    }

    if (compiled != nullptr)
        postToListeners (&Listener::onMapperChanged);

    // What the target holds after setting it to the value is what setting it again would leave.
    if (tellHeld || target.convertTo0to1 (target.convertFrom0to1 (value)) != target.getValue())
        update();
    else
        postToListeners (&Listener::onMapperUpdated);

    return true;
}

void ConfigurableParamMapper::setShape (double newMin, double newMax, double newSkew, bool newSymmetricSkew)
{
    const juce::ScopedLock registration (registrationLock);
    const Shape shape{newMin, newMax, newSkew, newSymmetricSkew};

    {
        const juce::ScopedLock sl (lock);

        if (detached)
            return;

        heldShape = shape;
    }

    showShape (shape);
}

void ConfigurableParamMapper::showShape (const Shape& shape)
{
    // Outside the lock: a value that changes posts its notification, which allocates.
    min = shape.min;
    max = shape.max;
    skew = shape.skew;
    symmetricSkew = shape.symmetricSkew;
}

void ConfigurableParamMapper::update()
{
    bool hasTarget = false;

    {
        // Only the value is worked out under the lock; the target and its listeners hear of it
        // outside, so a thread waiting for the lock (the host's audio thread) never waits for them.
        const juce::ScopedLock sl (lock);

        if (detached)
            return;

        hasTarget = expression.has_value();

        if (hasTarget)
            latestTargetValue = computeTargetValue();
    }

    // Values are worked out in turn under the lock, but set outside it: a thread that set a value
    // another has since replaced sets again, so the target ends at the newest.
    while (hasTarget)
    {
        const auto value = latestTargetValue.load();
        target.setValue (value);
        target.sendValueChangedMessageToListeners (value);

        if (latestTargetValue.load() == value)
            break;
    }

    postToListeners (&Listener::onMapperUpdated);
}

float ConfigurableParamMapper::computeTargetValue()
{
    return shapeValue (runProgram(), static_cast<float> (heldShape.min), static_cast<float> (heldShape.max),
                       static_cast<float> (heldShape.skew), heldShape.symmetricSkew, targetIsBool);
}
double ConfigurableParamMapper::evaluateSource()
{
    const juce::ScopedLock sl (lock);
    return expression.has_value() ? runProgram() : 0.0;
}

//==============================================================================
void ConfigurableParamMapper::valueChanged (juce::Value&)
{
    bool moved = false;

    {
        // The values may have been set here directly (an editor's control): what they hold now is
        // the shape. Writers set them under the registration lock.
        const juce::ScopedLock registration (registrationLock);
        const Shape shown{static_cast<double> (min.getValue()), static_cast<double> (max.getValue()),
                          static_cast<double> (skew.getValue()), static_cast<bool> (symmetricSkew.getValue())};
        const juce::ScopedLock sl (lock);

        if (detached)
            return;

        heldShape = shown;

        // The shape's values call back on the message thread, often long after the load that set
        // them worked the target out and told it. By then a document the audio thread put in force
        // may hold the target: a shape that gives what was last told is no change to tell it.
        moved = !expression.has_value() || computeTargetValue() != latestTargetValue.load();
    }

    postToListeners (&Listener::onMapperChanged);

    if (moved)
        update();
}

void ConfigurableParamMapper::parameterValueChanged (int, float) { update(); }

//==============================================================================
void ConfigurableParamMapper::postToListeners (void (Listener::*callback)())
{
    // Nothing in the system listens; posting only when someone does keeps source changes on the
    // audio thread free of allocation. The post itself happens outside the lock.
    {
        const juce::ScopedLock sl (lock);

        if (listeners.isEmpty())
            return;
    }

    callAsyncSafe (this,
                   [this, callback]
                   {
                       juce::Array<Listener*> toCall;

                       {
                           const juce::ScopedLock sl (lock);
                           toCall = listeners;
                       }

                       for (auto* listener : toCall)
                           (listener->*callback)();
                   });
}

void ConfigurableParamMapper::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void ConfigurableParamMapper::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

bool ConfigurableParamMapper::hasExpression() const
{
    const juce::ScopedLock sl (lock);
    return expression.has_value();
}

juce::String ConfigurableParamMapper::getExpressionText() const
{
    const juce::ScopedLock sl (lock);
    return expression.has_value() ? expression->toString() : juce::String();
}

juce::Array<juce::AudioProcessorParameter*> ConfigurableParamMapper::getSources() const
{
    const juce::ScopedLock sl (lock);
    return sources;
}
} // namespace kwfx

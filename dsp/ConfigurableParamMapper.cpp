#include "dsp/ConfigurableParamMapper.h"

#include "dsp/AsyncCalls.h"

#include <utility>

namespace kwfx
{
//==============================================================================
ConfigurableParamMapper::ConfigurableParamMapper (kwfx::NodeOwner* source, juce::RangedAudioParameter& targetParameter)
    : min (juce::var (0.0)), max (juce::var (1.0)), skew (juce::var (1.0)), symmetricSkew (juce::var (false)),
      symbolSource (source), target (targetParameter),
      targetIsBool (dynamic_cast<juce::AudioParameterBool*> (&targetParameter) != nullptr),
      unmapped (std::make_unique<Mapping>())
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
        switched = unmapped.get();
        oldSources.swapWith (sources);
        for (auto* source : switchableSources)
            oldSources.addIfNotAlreadyThere (source);
        switchableSources.clear();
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

const ConfigurableParamMapper::Mapping& ConfigurableParamMapper::addSwitchable (const Mapping& mapping)
{
    const juce::ScopedLock registration (registrationLock);
    auto copy = std::make_unique<Mapping> (mapping);
    juce::Array<juce::AudioProcessorParameter*> added;

    for (auto* source : copy->sources)
        if (!switchableSources.contains (source) && !added.contains (source))
            added.add (source);

    {
        const juce::ScopedLock sl (lock);
        switchable.push_back (std::move (copy));
        switchableSources.addArray (added);
    }

    // Outside our lock, as install registers.
    for (auto* source : added)
        if (!sources.contains (source))
            source->addListener (this);

    return *switchable.back();
}

bool ConfigurableParamMapper::isFollowing() const
{
    const auto* mapping = switched.load();

    if (mapping != nullptr)
        return mapping != unmapped.get();

    const juce::ScopedLock sl (lock);
    return expression.has_value() || switchable.empty();
}

bool ConfigurableParamMapper::isSwitchable() const
{
    const juce::ScopedLock sl (lock);
    return !switchable.empty();
}

void ConfigurableParamMapper::showSwitched()
{
    const juce::ScopedLock registration (registrationLock);
    const auto* mapping = switched.load();

    if (mapping != nullptr && mapping != unmapped.get())
        showShape ({mapping->min, mapping->max, mapping->skew, mapping->symmetricSkew});
}

void ConfigurableParamMapper::followSwitched (int movedSource) noexcept
{
    for (;;)
    {
        const auto* mapping = switched.load();

        if (mapping == nullptr || mapping == unmapped.get() || !mapping->hasSource (movedSource))
            return;

        // Told only where what the target would hold changes: a node redesigns on every telling.
        const auto value = mapping->evaluateNow();
        if (target.convertTo0to1 (target.convertFrom0to1 (value)) != target.getValue())
        {
            target.setValue (value);
            target.sendValueChangedMessageToListeners (value);
        }

        // A thread that switched or moved a source while this one worked sets the target after its
        // own change; this one's value may be the older, so it is worked out again until it stands.
        if (switched.load() == mapping && mapping->evaluateNow() == value)
            return;
    }
}

bool ConfigurableParamMapper::install (Compiled* compiled, const std::optional<Shape>& shape)
{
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

            // An expression set here is followed in place of any switched-in mapping.
            switched = nullptr;

            if (compiled != nullptr)
            {
                sources.swapWith (oldSources);
                std::swap (expression, oldExpression);
                std::swap (program, oldProgram);
                std::swap (evaluationStack, oldStack);
            }

            if (shape.has_value())
                heldShape = *shape;
        }

        if (shape.has_value())
            showShape (*shape);

        // Outside our lock: a source holds its listener lock while it calls us, so registering
        // while holding ours could deadlock against an automation thread.
        if (compiled != nullptr)
        {
            const auto& newSources = compiled->sources;

            // A switchable mapping's source is listened to for good.
            for (auto* source : oldSources)
                if (!newSources.contains (source) && !switchableSources.contains (source))
                    source->removeListener (this);

            for (auto* source : newSources)
                if (!oldSources.contains (source) && !switchableSources.contains (source))
                    source->addListener (this);
        }
    }

    update();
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

        // A switched-in mapping keeps its own shape; what is shown here is a copy of it.
        if (detached || switched.load() != nullptr)
            return;

        heldShape = shown;

        // The shape's values call back on the message thread, often long after the load that set
        // them worked the target out and told it. By then a document the audio thread put in force
        // may hold the target: a shape that gives what was last told is no change to tell it.
        moved = !expression.has_value() || computeTargetValue() != latestTargetValue.load();
    }

    if (moved)
        update();
}

void ConfigurableParamMapper::parameterValueChanged (int parameterIndex, float)
{
    if (switched.load() != nullptr)
        followSwitched (parameterIndex);
    else
        update();
}

//==============================================================================
juce::String ConfigurableParamMapper::getExpressionText() const
{
    if (const auto* mapping = switched.load(); mapping != nullptr)
        return mapping->shownText;

    const juce::ScopedLock sl (lock);
    return expression.has_value() ? expression->toString() : juce::String();
}
} // namespace kwfx

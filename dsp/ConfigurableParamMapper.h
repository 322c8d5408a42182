#pragma once

#include "dsp/NodeOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kwfx
{
/** Makes one node parameter (the target) follow an expression over host parameters' normalised
    values, shaped by a minimum, a maximum and a skew. Created, configured and deleted by background
    presets, or made at start with the mappings of a set of documents to switch between; the node
    owns it.

    Its lock covers its own state alone: the target is set and its listeners told outside it, so a
    thread waiting for the lock never waits for them. Sources call in while holding their own
    listener lock, so the mapper never (un)registers with a source while holding its lock. */
class ConfigurableParamMapper : public juce::Value::Listener,
                                public juce::AudioProcessorParameter::Listener,
                                public juce::Expression::Scope
{
public:
    ConfigurableParamMapper (kwfx::NodeOwner* symbolSource, juce::RangedAudioParameter& target);
    ~ConfigurableParamMapper() override;

    /** Replaces the expression and its sources, then sets the target once. On failure `error` says
        why and nothing changes. Documents set both at once (setSourceAndShape); the mapper tests,
        the document check and the mapper benchmark call it. */
    bool setSource (const juce::String& text, juce::String& error);

    /** Stores the four shape values; each one that changes sets the target again from the message
        thread. Called by the mapper tests and benchmark; documents use setSourceAndShape. */
    void setShape (double newMin, double newMax, double newSkew, bool newSymmetricSkew);

    /** Replaces the expression and the shape in one step, then sets the target once from both, so
        that no value worked out in between puts the new sources through the old shape or the old
        sources through the new one. A text setSource would refuse keeps the previous expression
        (`error` says why, and it returns false) while the shape is stored all the same. */
    bool setSourceAndShape (const juce::String& text, double newMin, double newMax, double newSkew,
                            bool newSymmetricSkew, juce::String& error);

    class Mapping;

    /** Keeps a copy of `mapping` that switchTo may later make the one the target follows, and
        listens to its sources from now on. Allocates and registers: call before audio runs. */
    const Mapping& addSwitchable (const Mapping& mapping);

    /** From now on the target follows `mapping` (one addSwitchable returned), or nothing where it
        is null, in place of the expression set by setSource; the target itself is left to the
        caller, who has just worked it out. Any thread, real-time safe: one atomic store. */
    void switchTo (const Mapping* mapping) noexcept { switched = mapping != nullptr ? mapping : unmapped.get(); }

    /** Whether the target follows anything: a switched-in mapping, or an expression set by
        setSource while none is switched in. */
    bool isFollowing() const;

    /** Whether it holds mappings to switch in (addSwitchable): made at start, it stays while the
        target follows nothing. */
    bool isSwitchable() const;

    /** Sets the shape's values to the switched-in mapping's, for whoever shows them; tells the
        target nothing. Message thread. */
    void showSwitched();

    /** Recomputes the target from the sources and the shape and notifies the target's listeners. */
    void update();

    /** Stops following the sources for good; later callbacks do nothing. */
    void detach();

    /** Ends a mapper that its node no longer wants: it stops at once and is deleted on the message
        thread, where its value callbacks arrive, so none can run into a deleted object. */
    static void dispose (std::unique_ptr<ConfigurableParamMapper> mapper);

    //==============================================================================
    void valueChanged (juce::Value&) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    juce::Expression getSymbolValue (const juce::String& symbol) const override;
    double evaluateFunction (const juce::String& functionName, const double* arguments,
                             int numArguments) const override;

    //==============================================================================
    /** Read by the document tests to check the expression a mapper follows. */
    juce::String getExpressionText() const;

    /** What a source's change takes on its way to the target (the host's audio thread, when it
        automates a source); anyone else holds it only to swap in what it made outside. Public for
        the mapper tests, which count what is allocated under it. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** The source expression's current value before shaping (0 without an expression). Read by the
        mapper tests and timed by the mapper benchmark. */
    double evaluateSource();

    /** Normalised target values at shaped positions 0 and 1, the curve's exponent and whether it
        bends symmetrically around the centre of the source range. */
    juce::Value min, max, skew, symmetricSkew;

    /** The functions expressions may call besides the operators. */
    enum class Function : std::uint8_t
    {
        none,
        pow,
        exp,
        log,
        lt,
        le,
        gt,
        ge,
        eq,
        ne,
        if_,
        and_,
        or_,
        not_,
        pi,
        map,
        min,
        max,
        sin,
        cos,
        tan,
        abs
    };

    static Function findFunction (const juce::String& name, int numArguments) noexcept;
    static double callFunction (Function function, const double* arguments, int numArguments) noexcept;

private:
    /** The expression flattened into postfix steps, so that following a source (which may happen
        on the audio thread) evaluates without allocating. */
    struct Step
    {
        enum class Kind : std::uint8_t
        {
            constant,
            source,
            add,
            subtract,
            multiply,
            divide,
            negate,
            call
        };

        Kind kind = Kind::constant;
        Function function = Function::none;
        int count = 0; // source index, or number of arguments of a call
        double constant = 0.0;
    };

    using Program = std::vector<Step>;

public:
    /** An expression flattened with its sources and the shape that puts it on a target: what a
        mapper computes, made where allocation is allowed, so that it evaluates on the audio thread
        without allocating or locking (a document prepared ahead and applied there). */
    class Mapping
    {
    public:
        /** The mapping of that expression and shape, or nothing where setSource would refuse the
            text. */
        static std::optional<Mapping> create (kwfx::NodeOwner* symbolSource, const juce::String& text, double min,
                                              double max, double skew, bool symmetricSkew, bool targetIsBool);

        /** What one thread keeps of its last evaluation: what the sources held then (a plain
            source's plain value, another's normalised value, as bits), their positions and the
            result. A mode's block evaluates every mapping of its document, whose sources have
            mostly not moved since: a skewed range's conversion is paid only for one that moved. */
        struct Memory
        {
            std::vector<std::uint32_t> heldSourceBits;
            std::vector<double> sourceValues;
            float lastValue = 0.0f;
            bool evaluated = false;
        };

        /** A memory sized for this mapping's sources, holding nothing yet. Allocates. */
        Memory makeMemory() const;

        /** The target's normalised value for the sources' values now, exactly as a mapper with
            this expression and shape sets it. Keeps what it read in `memory` (makeMemory), which
            one thread alone may use. */
        float evaluate (Memory& memory) const noexcept;

        /** The same without a memory: any thread, reading each source as it comes. */
        float evaluateNow() const noexcept;

    private:
        friend class ConfigurableParamMapper;

        bool hasSource (int parameterIndex) const noexcept;

        // An evaluation's stack lies on the caller's: create refuses a deeper expression.
        static constexpr int maximumStackDepth = 64;

        /** Reads every source once into the memory: true when each holds, bit for bit, what it
            held at the evaluation the memory kept. */
        bool readSources (Memory& memory) const noexcept;

        juce::String text;
        // The text as the library writes the parsed expression back, as a mapper shows its own.
        juce::String shownText;
        Program program;
        juce::Array<juce::AudioProcessorParameter*> sources;
        // Per source, the parameter itself when it is exactly a juce::AudioParameterFloat, whose
        // plain value is read and converted here as its getValue() converts it; else null.
        std::vector<const juce::AudioParameterFloat*> plainSources;
        double min = 0.0, max = 1.0, skew = 1.0;
        bool symmetricSkew = false, targetIsBool = false;
    };

    /** A source value (0..1, NaN taken as 0) put on the target's normalised range by the shape. */
    static float shapeValue (double source, float min, float max, float skew, bool symmetricSkew,
                             bool targetIsBool) noexcept;

private:
    /** An expression text parsed, checked against the sources and flattened. */
    struct Compiled
    {
        juce::Expression expression;
        juce::Array<juce::AudioProcessorParameter*> sources;
        Program program;
        int stackDepth = 1;
    };

    struct Shape
    {
        double min, max, skew;
        bool symmetricSkew;
    };

    static bool compileText (kwfx::NodeOwner* symbolSource, const juce::String& text, Compiled& compiled,
                             juce::String& error);
    /** Takes the compiled expression (if any) and the shape (if any) under the lock at once, then
        sets the target; false when detached. */
    bool install (Compiled* compiled, const std::optional<Shape>& shape);
    /** Sets the shape's values to it; under the registration lock, outside the lock. */
    void showShape (const Shape& shape);
    static bool compile (const juce::Expression& expression, const juce::StringArray& symbolNames,
                         const juce::Array<int>& symbolSourceIndex, Program& program);
    /** Runs the steps, taking source i's normalised value from sourceValue (i). */
    template <typename SourceValue>
    static double runProgram (const Program& steps, SourceValue&& sourceValue, double* stack) noexcept;
    double runProgram() noexcept;
    /** Sets the target to the switched-in mapping's value for the sources now, telling it only
        where that changes what it holds; again while a switch or a source's move came meanwhile. */
    void followSwitched (int movedSource) noexcept;
    /** The target's normalised value from the sources and the shape; under the lock. */
    float computeTargetValue();

    kwfx::NodeOwner* const symbolSource;
    juce::RangedAudioParameter& target;
    const bool targetIsBool;

    juce::CriticalSection lock;
    juce::CriticalSection registrationLock; // keeps writers in order; never taken in a source's callback
    bool detached = false;
    std::optional<juce::Expression> expression;
    juce::Array<juce::AudioProcessorParameter*> sources;
    Program program;
    std::vector<double> evaluationStack;
    // The mappings switchTo may switch in, made before audio runs and kept until the mapper goes,
    // and their sources, each listened to once. `switched` is the one in force (`unmapped`:
    // nothing; null: the expression above).
    std::vector<std::unique_ptr<Mapping>> switchable;
    juce::Array<juce::AudioProcessorParameter*> switchableSources;
    std::atomic<const Mapping*> switched{nullptr};
    const std::unique_ptr<Mapping> unmapped;
    // The shape the target is worked out with: plain numbers, so that a thread holding the lock
    // only copies them, while the shape's values above notify their listeners outside it.
    Shape heldShape{0.0, 1.0, 1.0, false};
    // The newest value worked out for the target; set outside the lock.
    std::atomic<float> latestTargetValue{0.0f};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConfigurableParamMapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigurableParamMapper)
};
} // namespace kwfx

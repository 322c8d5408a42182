#include "dsp/ConfigurableParamMapper.h"
#include "support/AllocationCounter.h"
#include "support/PresetTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace configurable_param_mapper_tests
{

using namespace testing_support;

namespace
{
constexpr double pi = 3.141592653589793;

/** A product with the source parameters, a node whose wet mix (0..1, so normalised = plain) is
    the target, and a mapper over them. */
struct MapperFixture : public ::testing::Test
{
    std::unique_ptr<MappingProduct> product = makeMappingProduct();
    PresetTargetNode node;
    std::unique_ptr<kwfx::ConfigurableParamMapper> mapper =
        std::make_unique<kwfx::ConfigurableParamMapper> (product.get(), *node.wetMix);

    void setSources (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            product->setSource (id, value);
    }

    bool setSource (const juce::String& text)
    {
        juce::String error;
        return mapper->setSource (text, error);
    }

    /** Shape values take effect through the message thread. */
    void setShape (double min, double max, double skew, bool symmetric)
    {
        mapper->setShape (min, max, skew, symmetric);
        drainMessages();
    }
};
} // namespace

// Every function the factory presets of all modules may write, evaluated by the mapper's own
// flattened form and by juce::Expression over the mapper's scope: both must give the formula.
TEST_F (MapperFixture, FunctionsComputeTheirFormulaInBothEvaluators)
{
    setSources ({{"paramTransient", 0.3f},
                 {"paramMulti", 0.0f},
                 {"paramAnalog", 0.25f},
                 {"paramDrift", 0.5f},
                 {"paramMax", 0.002f},
                 {"paramSaturation", 0.75f}});

    const auto transient = static_cast<double> (product->source ("paramTransient").get());
    const auto analog = static_cast<double> (product->source ("paramAnalog").get());
    const auto drift = static_cast<double> (product->source ("paramDrift").get());
    const auto paramMax = static_cast<double> (product->source ("paramMax").get());
    const auto saturation = static_cast<double> (product->source ("paramSaturation").get());

    struct Case
    {
        const char* expression;
        double expected;
        const char* why;
    };

    const Case cases[] = {
        {"pow (-0.5 + paramTransient, 2) * 4", std::pow (-0.5 + transient, 2.0) * 4.0,
         "EQ Q parabola of the Tone presets"},
        {"(paramAnalog + 0.1) * paramDrift", (analog + 0.1) * drift, "Mod drift depth"},
        {"paramMax + paramMax * 1000", paramMax + paramMax * 1000.0, "Max wet mix switch-on"},
        {"-paramSaturation", -saturation, "unary minus"},
        {"1 - paramSaturation / 2", 1.0 - saturation / 2.0, "precedence of / over -"},
        {"exp (1)", std::exp (1.0), "exp"},
        {"log (2)", std::log (2.0), "natural logarithm"},
        {"lt (1, 2) + le (2, 2) * 10 + gt (3, 2) * 100 + ge (1, 2) * 1000", 111.0, "comparisons"},
        {"eq (0.1 + 0.2, 0.3)", 1.0, "equal within double epsilon"},
        {"ne (0.1 + 0.2, 0.3)", 0.0, "not unequal within double epsilon"},
        {"eq (1, 1.000001)", 0.0, "a real difference is unequal"},
        {"if (paramMulti, 2, 3)", 3.0, "a zero condition selects the third argument"},
        {"if (paramDrift, 2, 3)", 2.0, "a non-zero condition selects the second"},
        {"if (1e-320, 2, 3)", 3.0, "a subnormal condition counts as zero"},
        {"if (1e-300, 2, 3)", 2.0, "a tiny normal condition does not"},
        {"if (log (-1), 2, 3)", 2.0, "a NaN condition selects the second"},
        {"if (exp (1000), 2, 3)", 2.0, "an infinite condition selects the second"},
        {"and (1, 2, 0.5)", 1.0, "and of non-zero values"},
        {"and (1, 0)", 0.0, "and with a zero"},
        {"or (0, 0, 3)", 1.0, "or with one non-zero"},
        {"or (0, 0)", 0.0, "or of zeros"},
        {"not (0) + not (5) * 10", 1.0, "not"},
        {"pi ()", pi, "pi without arguments"},
        {"pi (2)", 2.0 * pi, "pi times its argument"},
        {"map (0.25, 0, 1, 10, 20)", (0.25 - 0.0) * (20.0 - 10.0) / (1.0 - 0.0) + 10.0, "map"},
        {"min (3, 1, 2) + max (3, 1, 2) * 10", 31.0, "library min and max with many arguments"},
        {"sin (pi (0.5)) + cos (0) + tan (0) + abs (-2)", 1.0 + 1.0 + 0.0 + 2.0, "library trigonometry and abs"},
        {"", 0.0, "empty text is the constant 0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.expression) + ": " + c.why);
        juce::String error;
        ASSERT_TRUE (mapper->setSource (c.expression, error)) << error;

        const auto flattened = mapper->evaluateSource();
        juce::String evaluationError;
        const auto library = juce::Expression (c.expression, evaluationError).evaluate (*mapper, evaluationError);

        EXPECT_TRUE (evaluationError.isEmpty()) << evaluationError;
        EXPECT_NEAR (flattened, c.expected, 1e-12);
        EXPECT_EQ (flattened, library);
    }
}

// A prepared mapping (a document's) evaluated again while its sources rest gives what it gave; after
// any move of any source, back to values it saw before included, it gives bit for bit what a fresh
// mapping gives for the sources now, and the formula.
TEST_F (MapperFixture, APreparedMappingFollowsEveryMoveOfItsSourcesAsAFreshOneWould)
{
    using Mapping = kwfx::ConfigurableParamMapper::Mapping;
    const juce::String text ("pow (paramAnalog, 2) * 0.5 + paramDrift * paramAnalog");
    const auto make = [&] { return Mapping::create (product.get(), text, 0.1, 0.9, 0.3, false, false); };
    const auto mapping = make();
    ASSERT_TRUE (mapping.has_value());
    auto kept = mapping->makeMemory();

    struct Step
    {
        float analog, drift;
        const char* why;
    };

    const Step steps[] = {
        {0.3f, 0.5f, "the first evaluation"},
        {0.3f, 0.5f, "sources at rest"},
        {0.3f, 0.75f, "the second source alone moves"},
        {0.6f, 0.75f, "the first source alone moves"},
        {0.3f, 0.5f, "both move back to values evaluated before"},
        {0.3f, 0.5f, "at rest again"},
        {0.0f, 0.5f, "a source at the end of its range"},
        {1.0f, 1.0f, "both at the other end"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.why);
        setSources ({{"paramAnalog", step.analog}, {"paramDrift", step.drift}});
        const auto analog = static_cast<double> (normalisedValue (product->source ("paramAnalog")));
        const auto drift = static_cast<double> (normalisedValue (product->source ("paramDrift")));
        const auto formula = kwfx::ConfigurableParamMapper::shapeValue (std::pow (analog, 2.0) * 0.5 + drift * analog,
                                                                        0.1f, 0.9f, 0.3f, false, false);

        const auto value = mapping->evaluate (kept);
        auto fresh = mapping->makeMemory();
        EXPECT_EQ (value, mapping->evaluate (fresh));
        EXPECT_EQ (value, mapping->evaluateNow());
        EXPECT_FLOAT_EQ (value, formula);
    }
}

TEST_F (MapperFixture, RejectedSourcesReportWhyAndKeepThePreviousOne)
{
    setSources ({{"paramSaturation", 0.5f}});
    ASSERT_TRUE (setSource ("paramSaturation"));
    const auto targetBefore = node.wetMix->get();

    struct Case
    {
        const char* text;
        const char* expectedError;
        const char* why;
    };

    const Case cases[] = {
        {"pow (2)", "Unknown function: \"pow\"", "pow needs two arguments"},
        {"and (1)", "Unknown function: \"and\"", "and needs at least two"},
        {"foo (1)", "Unknown function: \"foo\"", "unknown function"},
        {"pi", "Parameter ID 'pi' does not exist", "pi without parentheses is a symbol"},
        {"paramHidden * 2", "Parameter ID 'paramHidden' does not exist", "a host parameter that is not mappable"},
        {"paramSaturation + paramNothing", "Parameter ID 'paramNothing' does not exist",
         "one unknown among known ones"},
        {"paramSaturation )", "Syntax error: \"", "syntax error, followed by the unparsed rest"},
        {"paramSaturation * * 2", "Expected expression after \"*\"", "the library's other parse errors pass through"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + ": " + c.why);
        juce::String error;
        EXPECT_FALSE (mapper->setSource (c.text, error));
        EXPECT_TRUE (error.startsWith (c.expectedError)) << error;
        if (juce::String (c.expectedError).startsWith ("Syntax"))
            EXPECT_TRUE (error.endsWith ("\"")) << error;
        EXPECT_EQ (mapper->getExpressionText(), "paramSaturation");
        EXPECT_EQ (node.wetMix->get(), targetBefore);
    }

    // Still following the source it kept, and that alone: a rejected expression left no listener
    // behind on a source it named.
    ParameterChangeCounter targetChanges (*node.wetMix);
    product->setSource ("paramSaturation", 0.25f);
    EXPECT_NEAR (node.wetMix->get(), 0.25f, 1e-6f);
    EXPECT_EQ (targetChanges.changes, 1);
    product->setSource ("paramHidden", 0.75f);
    EXPECT_EQ (targetChanges.changes, 1);
}

TEST_F (MapperFixture, ShapePlacesTheSourceBetweenMinAndMax)
{
    struct Case
    {
        const char* source;
        float sourceValue;
        double min, max, skew;
        bool symmetric;
        float expected;
        const char* why;
    };

    // Expected values worked out from v = (max - min) * c + min, c = x^skew, or with symmetric
    // skew c = 0.5 * sign(2x - 1) * |2x - 1|^skew + 0.5.
    const Case cases[] = {
        {"paramSaturation", 0.5f, 0.0, 0.38, 1.0, false, 0.19f, "linear, half way"},
        {"paramSaturation", 0.0625f, 0.0, 1.0, 0.25, false, 0.5f, "0.0625^0.25 = 0.5"},
        {"paramSaturation", 0.75f, 0.0, 1.0, 2.0, true, 0.625f, "symmetric: 0.5 * 0.5^2 + 0.5"},
        {"paramSaturation", 0.25f, 0.0, 1.0, 2.0, true, 0.375f, "symmetric below the centre"},
        {"paramSaturation", 0.5f, 0.2, 0.6, 2.0, true, 0.4f, "symmetric centre is the midpoint"},
        {"paramSaturation", 0.25f, 0.8, 0.2, 1.0, false, 0.65f, "min above max falls as the source rises"},
        {"paramSaturation", 0.3f, 0.1, 0.9, 0.0, false, 0.9f, "skew 0 is constant max"},
        {"paramSaturation", 0.3f, 0.1, 0.9, 0.0, true, 0.1f, "symmetric skew 0: min below the centre"},
        {"paramSaturation", 0.7f, 0.1, 0.9, 0.0, true, 0.9f, "symmetric skew 0: max above the centre"},
        {"paramSaturation", 0.5f, 0.1, 0.9, 0.0, true, 0.5f, "symmetric skew 0: midpoint at the centre"},
        {"paramMax + paramMax * 1000", 0.001f, 0.2, 0.7, 0.25, false, 0.7f, "a result above 1 clamps to max"},
        {"paramMax + paramMax * 1000", 0.0f, 0.2, 0.7, 0.25, false, 0.2f, "source 0 gives min"},
        {"0 - paramSaturation", 0.5f, 0.3, 0.6, 1.0, false, 0.3f, "a result below 0 clamps to min"},
        {"log (paramSaturation - 2)", 0.5f, 0.3, 0.6, 1.0, false, 0.3f, "a NaN result counts as 0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.source) + ": " + c.why);
        setSources ({{"paramSaturation", 0.0f}, {"paramMax", 0.0f}});
        ASSERT_TRUE (setSource (c.source));
        setShape (c.min, c.max, c.skew, c.symmetric);

        const auto* id = juce::String (c.source).contains ("paramMax") ? "paramMax" : "paramSaturation";
        product->setSource (id, c.sourceValue);
        EXPECT_NEAR (node.wetMix->get(), c.expected, 1e-6f);
    }
}

TEST_F (MapperFixture, SwitchTargetTurnsOnFromHalfWay)
{
    mapper = std::make_unique<kwfx::ConfigurableParamMapper> (product.get(), *node.bypass);
    ASSERT_TRUE (setSource ("paramSaturation"));
    setShape (0.0, 1.0, 1.0, false);

    const std::pair<float, bool> cases[] = {{0.0f, false}, {0.49f, false}, {0.5f, true}, {1.0f, true}};

    for (const auto& [sourceValue, on] : cases)
    {
        product->setSource ("paramSaturation", sourceValue);
        EXPECT_EQ (node.bypass->get(), on) << "source " << sourceValue;
        EXPECT_EQ (normalisedValue (*node.bypass), on ? 1.0f : 0.0f);
    }
}

TEST_F (MapperFixture, FollowsEachSourceOnceAndOnlyItsCurrentSources)
{
    ParameterChangeCounter targetChanges (*node.wetMix);

    ASSERT_TRUE (setSource ("paramSaturation * paramSaturation + paramDrift * 0"));

    targetChanges.changes = 0;
    product->setSource ("paramSaturation", 0.5f);
    EXPECT_EQ (targetChanges.changes, 1) << "a source named twice is listened to once";
    EXPECT_NEAR (node.wetMix->get(), 0.25f, 1e-6f);
    product->setSource ("paramDrift", 0.3f);
    EXPECT_EQ (targetChanges.changes, 2) << "a source that adds nothing is followed all the same";
    product->setSource ("paramMax", 0.3f);
    EXPECT_EQ (targetChanges.changes, 2) << "a parameter the expression does not name is not followed";

    ASSERT_TRUE (setSource ("paramDrift"));
    targetChanges.changes = 0;
    product->setSource ("paramSaturation", 0.9f);
    EXPECT_EQ (targetChanges.changes, 0) << "a dropped source no longer drives the target";

    product->setSource ("paramDrift", 0.4f);
    EXPECT_EQ (targetChanges.changes, 1);
    EXPECT_NEAR (node.wetMix->get(), 0.4f, 1e-6f);

    // Every source change sets the target, also when the result is the same.
    product->setSource ("paramDrift", 0.4f + 1e-3f);
    product->setSource ("paramDrift", 0.4f);
    EXPECT_EQ (targetChanges.changes, 3);
}

TEST_F (MapperFixture, NewSourceSetsTheTargetAtOnceAndShapeChangesThroughTheMessageThread)
{
    setSources ({{"paramSaturation", 0.5f}});
    ASSERT_TRUE (setSource ("paramSaturation"));
    EXPECT_NEAR (node.wetMix->get(), 0.5f, 1e-6f) << "default shape 0..1, skew 1";

    mapper->max = 0.5;
    EXPECT_NEAR (node.wetMix->get(), 0.5f, 1e-6f) << "not yet: the value change is delivered later";

    ASSERT_TRUE (pumpUntil ([&] { return std::abs (node.wetMix->get() - 0.25f) < 1e-6f; }, 2000));
}

// A load sets a shape and tells the target at once; the shape's values call back later on the
// message thread, by which time the audio thread may have put another document's value in force
// there. That late echo tells nothing; a shape moved on its own is still followed.
TEST_F (MapperFixture, AShapesLateEchoTellsTheTargetNothingButAMovedShapeIsFollowed)
{
    setSources ({{"paramSaturation", 0.5f}});
    juce::String error;
    ASSERT_TRUE (mapper->setSourceAndShape ("paramSaturation", 0.0, 0.8, 1.0, false, error)) << error;
    EXPECT_NEAR (node.wetMix->get(), 0.4f, 1e-6f) << "told at once";

    juce::AudioProcessorParameter& target = *node.wetMix;
    target.setValue (0.9f);
    target.sendValueChangedMessageToListeners (0.9f);
    drainMessages();
    EXPECT_EQ (node.wetMix->get(), 0.9f) << "the shape's echo put the value it already told back";

    setShape (0.0, 0.5, 1.0, false);
    EXPECT_NEAR (node.wetMix->get(), 0.25f, 1e-6f);
}

TEST_F (MapperFixture, FollowingASourceAllocatesNothing)
{
    ASSERT_TRUE (setSource (
        "pow (-0.5 + paramTransient, 2) * 4 + if (paramMulti, paramDrift, 0) + map (paramMax, 0, 1, 0.1, 0.2)"));
    setShape (0.1, 0.9, 0.5, true);
    product->setSource ("paramTransient", 0.1f); // warm up anything created lazily

    // The host parameters' own listeners (the parameter state) are the baseline: a parameter no
    // mapper follows must cost exactly as much as one that drives the mapper.
    auto allocationsFor = [this] (const char* id)
    {
        ScopedAllocationCounter allocations;
        for (int i = 0; i < 100; ++i)
            product->setSource (id, static_cast<float> (i) / 100.0f);
        return allocations.count();
    };

    product->setSource ("paramHidden", 0.1f);
    EXPECT_EQ (allocationsFor ("paramTransient"), allocationsFor ("paramHidden"));
}

// The host's audio thread takes the mapper's lock whenever it moves a source. A thread that sets a
// shape or an expression holds it only to swap in what it made outside: no heap operation and no
// posted message (posting allocates) under it, also where the shape's values notify their
// listeners.
TEST_F (MapperFixture, ShapeAndSourceChangesOnlySwapUnderTheMappersLock)
{
    setSources ({{"paramSaturation", 0.4f}, {"paramDrift", 0.3f}});
    ASSERT_TRUE (setSource ("paramSaturation"));

    // Something on the message thread listens to the shape's values, as an editor's slider does.
    juce::Value shownMax;
    shownMax.referTo (mapper->max);

    const struct
    {
        const char* what;
        std::function<void()> change;
        float expected;
    } changes[] = {
        {"a shape", [&] { mapper->setShape (0.1, 0.5, 1.0, false); }, 0.1f + 0.4f * 0.4f},
        {"a source and a shape in one step, as a document load sets them",
         [&]
         {
             juce::String error;
             ASSERT_TRUE (mapper->setSourceAndShape ("paramDrift", 0.0, 0.8, 2.0, false, error)) << error;
         },
         0.8f * 0.3f * 0.3f},
        {"a symmetric shape", [&] { mapper->setShape (0.2, 0.6, 1.0, true); }, 0.2f + 0.4f * 0.3f},
    };

    for (const auto& change : changes)
    {
        {
            const ScopedLockHoldAllocationCounter underLock (mapper->getLock());
            change.change();
            drainMessages();
            EXPECT_EQ (underLock.count(), 0u) << change.what;
        }
        EXPECT_NEAR (node.wetMix->get(), change.expected, 1e-6f) << change.what;
    }
    EXPECT_EQ (static_cast<double> (shownMax.getValue()), 0.6) << "the shape's values show the shape";
}

// The host's audio thread moves a source while another thread sets the same mapper's target from a
// shape change or a new expression: whatever the target's listeners do, the mapper's lock is not held
// meanwhile, so the audio thread never waits for them. Each listener call asks for the lock from a
// thread of its own.
TEST_F (MapperFixture, TargetListenersRunOutsideTheMappersLock)
{
    setSources ({{"paramSaturation", 0.2f}});
    ASSERT_TRUE (setSource ("paramSaturation"));

    struct LockProbe : public juce::AudioProcessorParameter::Listener
    {
        explicit LockProbe (kwfx::ConfigurableParamMapper& m) : mapper (m) {}

        void parameterValueChanged (int, float) override
        {
            ++calls;
            lockFree &= lockIsFree();
        }

        /** Takes the mapper's lock on another thread, which gets it only when no thread holds it;
            false when it has not got it in the time a hang is given. The thread keeps what it uses
            alive, as it may finish after a failed test has moved on. */
        bool lockIsFree()
        {
            auto taken = std::make_shared<std::atomic<bool>> (false);
            std::thread (
                [taken, m = &mapper]
                {
                    const juce::ScopedLock held (m->getLock());
                    *taken = true;
                })
                .detach();

            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (hungAfterMs);
            while (!*taken && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            return *taken;
        }
        void parameterGestureChanged (int, bool) override {}

        kwfx::ConfigurableParamMapper& mapper;
        int calls = 0;
        bool lockFree = true;
    } probe (*mapper);

    node.wetMix->addListener (&probe);
    const auto restore = [&] { node.wetMix->removeListener (&probe); };

    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a source moved on the host's thread", [&] { product->setSource ("paramSaturation", 0.6f); }},
        {"a shape change delivered on the message thread", [&] { setShape (0.0, 0.5, 1.0, false); }},
        {"a new expression", [&] { ASSERT_TRUE (setSource ("paramSaturation * 0.5")); }},
    };

    for (const auto& change : changes)
    {
        probe.calls = 0;
        probe.lockFree = true;
        change.change();
        EXPECT_GT (probe.calls, 0) << change.what;
        EXPECT_TRUE (probe.lockFree) << change.what << ": the target's listeners ran under the mapper's lock";
    }

    restore();
    EXPECT_NEAR (node.wetMix->get(), 0.15f, 1e-6f) << "0.6 * 0.5 on the shape 0..0.5";
}

TEST_F (MapperFixture, DetachedOrDisposedMapperIgnoresLateCallbacks)
{
    ASSERT_TRUE (setSource ("paramSaturation"));
    product->setSource ("paramSaturation", 0.3f);
    const auto held = node.wetMix->get();

    // A shape change is in flight to the message thread when the mapper is dropped off it.
    mapper->setShape (0.0, 0.5, 1.0, false);
    std::thread other ([this] { kwfx::ConfigurableParamMapper::dispose (std::move (mapper)); });
    other.join();

    product->setSource ("paramSaturation", 0.9f);
    drainMessages();
    EXPECT_EQ (node.wetMix->get(), held) << "neither the source nor the pending shape change reached the target";
}

} // namespace configurable_param_mapper_tests

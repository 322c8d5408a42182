/*
 * Checks how a node reads preset documents: value texts go through each parameter's own parser,
 * ConfigurableParamMapper children create, reconfigure or drop mappers, and some texts must leave
 * a parameter alone. LoadingFixture gives each test a PresetTargetNode owned by a MappingProduct,
 * whose setSource moves the host parameters that mappers follow, and a NodeEventCounter that
 * counts mapper changes and loaded presets. Its load parses the text, hands it to loadPresetXml
 * and drains the message queue, so queued shape notifications arrive before the checks. The
 * PreparedSetting tests go the other way: preparePresetXml compiles a document into PresetSetting
 * entries, and applyPresetSettings applies them again block after block, either with or without
 * the memory that makeMemory builds, while the tests count how often a target is told.
 */
#include "dsp/ConfigurableParamMapper.h"
#include "dsp/Processor.h"
#include "support/PresetTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace background_preset_loading_tests
{

using namespace testing_support;

namespace
{
/** One node owned by a product, so that mappers resolve the product's host parameters. */
struct LoadingFixture : public ::testing::Test
{
    // A fresh product per test, so source values set by one test never reach another.
    std::unique_ptr<MappingProduct> product = makeMappingProduct();
    PresetTargetNode node;
    // Counts the node's notifications: mappersChanged and the atomic presetsLoaded are read by the
    // tests below.
    NodeEventCounter events;

    LoadingFixture()
    {
        // The node resolves mapper sources through this owner; without it, no sourceId such as
        // paramSaturation could be followed.
        node.setPluginProcessor (product.get(), false);
        node.addNodeListener (&events);
    }

    // The destructor body runs before the members are destroyed, and events is declared after
    // node, so it is destroyed first; removing it here keeps node from holding a listener that is
    // gone.
    ~LoadingFixture() override { node.removeNodeListener (&events); }

    /** Loads a Processor element and lets the message thread deliver the shape values. */
    void load (const juce::String& processorElementText,
               std::function<bool (juce::AudioProcessorParameter*)> filter = {})
    {
        // ASSERT_NE inside a void member returns from load on a parse failure, so no document is
        // loaded and the calling test goes on to fail its own checks.
        auto xml = juce::parseXML (processorElementText);
        ASSERT_NE (xml, nullptr) << processorElementText;
        // With the default empty filter every parameter the document names is set; a filter that
        // returns false for a parameter keeps it out, as FilterAndEmptyElementsAndUnreadableTexts
        // shows for q.
        node.loadPresetXml (xml.get(), std::move (filter));
        // Delivers the shape values posted to the message thread, so each check sees the mapper's
        // final configuration.
        drainMessages();
    }

    void loadParameter (const juce::String& parameterElementText)
    {
        // The Processor name matches the one the fixture's documents use throughout, so one
        // Parameter element is enough to test.
        load ("<Processor name=\"node\">" + parameterElementText + "</Processor>");
    }

    kwfx::ConfigurableParamMapper* mapperOf (juce::AudioProcessorParameter* p) const
    {
        // Looks the mapper up by the parameter's index; nullptr means the parameter holds a plain
        // value.
        return node.getParamMapper (p->getParameterIndex());
    }

    // Decibels to linear gain: db (0) is 1, db (-6) is about 0.501, db (20) is 10.
    static float db (float decibels) { return std::pow (10.0f, decibels / 20.0f); }
};
} // namespace

// Each kind of value text the factory documents hold reaches the parameter through its own parser.
TEST_F (LoadingFixture, ValueTextsOfEveryKindAreReadByTheParametersOwnParser)
{
    struct Case
    {
        const char* id;
        // Character references such as &#8734; are decoded by the XML parser before the
        // parameter's parser sees the text.
        const char* text; // as written in the document, character references included
        std::function<float (PresetTargetNode&)> read;
        float expected;
        // Relative for large values (119 Hz allows 0.00119), absolute for small ones, zero where
        // the result is exact.
        float tolerance;
        const char* why;
    };

    // Turns a pointer to one of the node's float members into a reader of its plain value, so the
    // float cases share one lambda shape.
    auto plain = [] (juce::AudioParameterFloat* PresetTargetNode::*member)
    { return [member] (PresetTargetNode& n) { return (n.*member)->get(); }; };

    // For example "1.0k" is read as 1000 Hz and "33.3" percent as 0.333 of the wet mix's 0..1
    // range; "-&#8734;" becomes minus infinity decibels, which is a gain of exactly 0.
    const Case cases[] = {
        {"bypass", "On", [] (PresetTargetNode& n) { return normalisedValue (*n.bypass); }, 1.0f, 0.0f, "switch on"},
        {"bypass", "Off", [] (PresetTargetNode& n) { return normalisedValue (*n.bypass); }, 0.0f, 0.0f, "switch off"},
        {"type", "HighPass", [] (PresetTargetNode& n) { return static_cast<float> (n.type->getIndex()); }, 2.0f, 0.0f,
         "choice by name"},
        {"type", "Peak", [] (PresetTargetNode& n) { return static_cast<float> (n.type->getIndex()); }, 1.0f, 0.0f,
         "choice by name"},
        {"cutoff", "119", plain (&PresetTargetNode::cutoff), 119.0f, 119.0f * 1e-5f, "hertz below 1k"},
        {"cutoff", "1.0k", plain (&PresetTargetNode::cutoff), 1000.0f, 1000.0f * 1e-5f, "kilohertz"},
        {"cutoff", "14.2k", plain (&PresetTargetNode::cutoff), 14200.0f, 14200.0f * 1e-5f, "kilohertz with a decimal"},
        {"q", "0.474", plain (&PresetTargetNode::q), 0.474f, 1e-6f, "plain decimal"},
        {"q", "0.3300000", plain (&PresetTargetNode::q), 0.33f, 1e-6f, "plain decimal, trailing zeros"},
        {"gain", "+14.03", plain (&PresetTargetNode::gain), db (14.03f), db (14.03f) * 1e-5f, "signed decibels"},
        {"gain", "-9.35", plain (&PresetTargetNode::gain), db (-9.35f), 1e-5f, "negative decibels"},
        {"gain", "0.00", plain (&PresetTargetNode::gain), 1.0f, 1e-6f, "unity"},
        {"gain", "-&#8734;", plain (&PresetTargetNode::gain), 0.0f, 0.0f, "minus infinity is silence"},
        {"paramWetMix", "100", plain (&PresetTargetNode::wetMix), 1.0f, 1e-6f, "percent"},
        {"paramWetMix", "33.3", plain (&PresetTargetNode::wetMix), 0.333f, 1e-6f, "percent with a decimal"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.text + ": " + c.why);
        node.gain->setValueNotifyingHost (0.5f); // away from every expected value
        loadParameter (juce::String ("<Parameter id=\"") + c.id + "\" value=\"" + c.text + "\"/>");
        // Each case reads back the plain value, or the index for the choice and the normalised
        // value for the switch.
        EXPECT_NEAR (c.read (node), c.expected, c.tolerance);
    }
}

TEST_F (LoadingFixture, RatioTextsReachTheParserWithTheInfinitySignDecoded)
{
    // The ratio parameter's parser records every text it is given in ratioTexts, which lets the
    // test see the text before it becomes a number.
    loadParameter ("<Parameter id=\"paramAboveRatio\" value=\"&#8734; : 1\"/>");
    loadParameter ("<Parameter id=\"paramAboveRatio\" value=\"66.700 : 1\"/>");

    // Two loads, two texts, in order: the first with the reference replaced by
    // kwfx::c_infinitySymbol, the second unchanged.
    ASSERT_EQ (node.ratioTexts.size(), 2);
    EXPECT_EQ (node.ratioTexts[0], kwfx::c_infinitySymbol + " : 1");
    EXPECT_EQ (node.ratioTexts[1], "66.700 : 1");
}

TEST_F (LoadingFixture, OnlyTheParametersTheDocumentNamesChange)
{
    load (R"(<Processor name="node">
               <Parameter id="q" value="2.5"/>
               <Parameter id="gain"><ConfigurableParamMapper sourceId="paramSaturation" min="-6.00" max="+6.00" skew="1.0" symmetricSkew="0"/></Parameter>
             </Processor>)");
    // The first document leaves q at 2.5 and gain driven by a mapper; the second names only
    // cutoff.
    auto* gainMapper = mapperOf (node.gain);
    ASSERT_NE (gainMapper, nullptr);

    load (R"(<Processor name="node"><Parameter id="cutoff" value="2.5k"/></Processor>)");

    EXPECT_NEAR (node.cutoff->get(), 2500.0f, 2500.0f * 1e-5f);
    EXPECT_NEAR (node.q->get(), 2.5f, 1e-6f);
    // The same pointer: the second document neither replaced nor removed gain's mapper.
    EXPECT_EQ (mapperOf (node.gain), gainMapper);
    EXPECT_EQ (gainMapper->getExpressionText(), "paramSaturation");
}

TEST_F (LoadingFixture, AValueReplacesAMapper)
{
    loadParameter (
        R"(<Parameter id="gain"><ConfigurableParamMapper sourceId="paramSaturation" min="-6.00" max="+6.00" skew="1.0" symmetricSkew="0"/></Parameter>)");
    // Creating a mapper counts as one mapper change.
    ASSERT_NE (mapperOf (node.gain), nullptr);
    ASSERT_EQ (events.mappersChanged, 1);

    loadParameter (R"(<Parameter id="gain" value="-6.00"/>)");
    EXPECT_EQ (mapperOf (node.gain), nullptr);
    // Removing the mapper counts as another, and the plain value -6 dB takes its place.
    EXPECT_EQ (events.mappersChanged, 2);
    EXPECT_NEAR (node.gain->get(), db (-6.0f), 1e-5f);

    // Moving the former source proves the link is gone, not just that the value happened to match.
    product->setSource ("paramSaturation", 1.0f);
    EXPECT_NEAR (node.gain->get(), db (-6.0f), 1e-5f) << "the host parameter no longer drives it";
}

TEST_F (LoadingFixture, ASecondMapperReconfiguresTheSameObject)
{
    loadParameter (
        R"(<Parameter id="paramWetMix"><ConfigurableParamMapper sourceId="paramSaturation" min="0.0" max="100.0" skew="1.0" symmetricSkew="0"/></Parameter>)");
    // The pointer is kept to show that the second document reconfigures this object rather than
    // making a new one.
    auto* first = mapperOf (node.wetMix);
    ASSERT_NE (first, nullptr);

    loadParameter (
        R"(<Parameter id="paramWetMix"><ConfigurableParamMapper sourceId="paramDrift" min="20.0" max="60.0" skew="0.5" symmetricSkew="1"/></Parameter>)");

    EXPECT_EQ (mapperOf (node.wetMix), first);
    // Still 1: reconfiguring an existing mapper is not counted as a mapper change.
    EXPECT_EQ (events.mappersChanged, 1);
    EXPECT_EQ (first->getExpressionText(), "paramDrift");
    // The texts are percent of the wet mix's 0..1 range, so min "20.0" and max "60.0" are stored
    // as 0.2 and 0.6.
    EXPECT_NEAR (static_cast<double> (first->min.getValue()), 0.2, 1e-6);
    EXPECT_NEAR (static_cast<double> (first->max.getValue()), 0.6, 1e-6);
    EXPECT_DOUBLE_EQ (static_cast<double> (first->skew.getValue()), 0.5);
    EXPECT_TRUE (static_cast<bool> (first->symmetricSkew.getValue()));
}

// Each value a target is told could be the one an audio block plays: a document that moves a
// mapper to another source or shape (a mode's document replacing another's) may tell it none but
// its own, neither the new source through the old shape nor a fresh mapper's default shape.
TEST_F (LoadingFixture, AMapperSetUpByADocumentTellsItsTargetNoValueButTheDocuments)
{
    /** Every value the parameter is told, in order. */
    struct ToldValues : juce::AudioProcessorParameter::Listener
    {
        // Records every value in order, so a passing intermediate value would be caught, not just
        // the final one.
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    };

    struct Case
    {
        const char* before; // the wet mix's element in force before the document
        const char* document;
        // Example: with saturation at 0.8, saturationUpperHalf gives 0.5 + 0.5 * 0.8 = 0.9.
        float expected; // normalised; the wet mix's range is 0..1, so percent / 100
        const char* why;
    };

    // Both sources are set before any case runs, so every mapper evaluates against known
    // positions.
    constexpr float saturation = 0.8f, drift = 0.3f;
    const auto mapped = [] (const char* attributes) {
        return juce::String (R"(<Parameter id="paramWetMix"><ConfigurableParamMapper )") + attributes +
               "/></Parameter>";
    };
    const auto saturationFull =
        mapped (R"(sourceId="paramSaturation" min="0.0" max="100.0" skew="1.0" symmetricSkew="0")");
    const auto driftNarrow = mapped (R"(sourceId="paramDrift" min="20.0" max="60.0" skew="1.0" symmetricSkew="0")");
    const auto saturationUpperHalf =
        mapped (R"(sourceId="paramSaturation" min="50.0" max="100.0" skew="1.0" symmetricSkew="0")");
    const auto saturationNarrow =
        mapped (R"(sourceId="paramSaturation" min="20.0" max="40.0" skew="1.0" symmetricSkew="0")");
    const auto hiddenHalf = mapped (R"(sourceId="paramHidden" min="0.0" max="50.0" skew="1.0" symmetricSkew="0")");
    const auto plainValue = juce::String (R"(<Parameter id="paramWetMix" value="10"/>)");

    // Traced expectations: drift 0.3 through 20..60 gives 0.2 + 0.4 * 0.3 = 0.32; saturation 0.8
    // through 20..40 gives 0.36; paramHidden cannot be followed, so saturation 0.8 through 0..50
    // gives 0.4.
    const Case cases[] = {
        {saturationFull.toRawUTF8(), driftNarrow.toRawUTF8(), 0.2f + 0.4f * drift,
         "another source through another shape"},
        {saturationFull.toRawUTF8(), saturationUpperHalf.toRawUTF8(), 0.5f + 0.5f * saturation,
         "the same source through another shape, as two modes' documents have it"},
        {plainValue.toRawUTF8(), saturationNarrow.toRawUTF8(), 0.2f + 0.2f * saturation,
         "a first mapper on a plain value starts from the document's shape, not its own default"},
        {saturationFull.toRawUTF8(), hiddenHalf.toRawUTF8(), 0.5f * saturation,
         "a source it cannot follow keeps the old one, through the document's shape"},
    };

    product->setSource ("paramSaturation", saturation);
    product->setSource ("paramDrift", drift);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Loads the case's starting element so each case begins from its own prior mapper or plain
        // value, whatever the previous case left.
        loadParameter (c.before);

        ToldValues told;
        // The listener is attached only around the document's load, so it records only what that
        // document tells.
        node.wetMix->addListener (&told);
        loadParameter (c.document); // with the shape's notifications, delivered later
        node.wetMix->removeListener (&told);

        // An empty list would let the loop below pass with no value checked.
        ASSERT_FALSE (told.values.empty());
        for (size_t i = 0; i < told.values.size(); ++i)
            EXPECT_NEAR (told.values[i], c.expected, 1e-6f) << "value " << i << " the target was told";
        // The value held once the load and the drained messages are done must match what each
        // telling said.
        EXPECT_NEAR (node.wetMix->get(), c.expected, 1e-6f);
    }
}

TEST_F (LoadingFixture, MapperAttributesAreReadAsTheFactoryDocumentsWriteThem)
{
    struct Case
    {
        const char* mapper;
        float sourceValue;
        float expectedGain;
        const char* why;
    };

    // min "+2.00" and max "-3.00": the gain falls from +2 dB to -3 dB as the source rises.
    const auto normalisedOf = [this] (float decibels) { return node.gain->convertTo0to1 (db (decibels)); };
    // The expected gain at a mapper position: linear in normalised terms from min (+2 dB) at 0 to
    // max (-3 dB) at 1, then back to a plain gain.
    const auto gainAt = [&] (float position) {
        return node.gain->convertFrom0to1 (normalisedOf (2.0f) +
                                           (normalisedOf (-3.0f) - normalisedOf (2.0f)) * position);
    };

    // With skew 2 and the source at 0.75, symmetricSkew off gives position 0.75 squared, 0.5625;
    // on gives 0.625. "true" is not read as on, and a missing skew maps every source position to
    // max.
    const Case cases[] = {
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" skew="1.0" symmetricSkew="0")", 0.0f, db (2.0f),
         "falls from min"},
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" skew="1.0" symmetricSkew="0")", 1.0f,
         db (-3.0f), "to max"},
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" skew="1.0" symmetricSkew="0")", 0.5f,
         gainAt (0.5f), "half way in normalised terms"},
        {R"(sourceId="0" min="+2.00" max="-3.00" skew="1.316" symmetricSkew="0")", 1.0f, db (2.0f),
         "a constant 0 source sits at min"},
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" symmetricSkew="0")", 0.1f, db (-3.0f),
         "missing skew is 0: constant max"},
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" skew="2" symmetricSkew="true")", 0.75f,
         gainAt (0.5625f), "symmetricSkew 'true' reads as off"},
        {R"(sourceId="paramSaturationCharacter" min="+2.00" max="-3.00" skew="2" symmetricSkew="1")", 0.75f,
         gainAt (0.625f), "symmetricSkew 1 is on"},
        {R"(sourceId="paramSaturationCharacter" min="-&#8734;" max="-18.00" skew="1.0" symmetricSkew="0")", 0.0f, 0.0f,
         "minus infinity as min"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // value="+12.00" sits beside the mapper and must lose to it; every expected gain is the
        // mapper's.
        loadParameter (R"(<Parameter id="gain" value="+12.00"><ConfigurableParamMapper )" + juce::String (c.mapper) +
                       "/></Parameter>");
        // The source moves after the load, so the mapper evaluates it with the shape just stored.
        product->setSource ("paramSaturationCharacter", c.sourceValue);
        // An absolute floor plus a relative part, so the case expecting exactly 0 still has a
        // tolerance.
        EXPECT_NEAR (node.gain->get(), c.expectedGain, 1e-5f + c.expectedGain * 1e-5f);
    }
}

TEST_F (LoadingFixture, AMapperReachesItsShapedTargetWithoutTheMessageThread)
{
    // The source stands at its top before loading, so the new mapper must land on max, -3 dB.
    product->setSource ("paramSaturationCharacter", 1.0f);

    // Loaded without running the message loop: the shape's notifications are still queued.
    auto xml = juce::parseXML (R"(<Processor name="node"><Parameter id="gain"><ConfigurableParamMapper )"
                               R"(sourceId="paramSaturationCharacter" min="-12.00" max="-3.00" skew="1.0" )"
                               R"(symmetricSkew="0"/></Parameter></Processor>)");
    // No drainMessages after this load, so any value the mapper sets here comes from the load
    // itself.
    node.loadPresetXml (xml.get(), {});
    // The target already holds -3 dB, not a default shape's value waiting for the queued
    // notifications.
    EXPECT_NEAR (node.gain->get(), db (-3.0f), 1e-5f);

    // And once they are delivered nothing moves.
    drainMessages();
    // Delivering the queued notifications afterwards must not move the value again.
    EXPECT_NEAR (node.gain->get(), db (-3.0f), 1e-5f);
}

TEST_F (LoadingFixture, ABadSourceLeavesTheMapperAsItWas)
{
    loadParameter (
        R"(<Parameter id="paramWetMix"><ConfigurableParamMapper sourceId="paramSaturation" min="0.0" max="100.0" skew="1.0" symmetricSkew="0"/></Parameter>)");
    // paramHidden is a source this product does not let the mapper follow, so the expression stays
    // on paramSaturation.
    loadParameter (
        R"(<Parameter id="paramWetMix"><ConfigurableParamMapper sourceId="paramHidden" min="0.0" max="50.0" skew="1.0" symmetricSkew="0"/></Parameter>)");

    auto* mapper = mapperOf (node.wetMix);
    ASSERT_NE (mapper, nullptr);
    EXPECT_EQ (mapper->getExpressionText(), "paramSaturation");
    // Max "50.0" percent is stored as 0.5 although the source was refused.
    EXPECT_NEAR (static_cast<double> (mapper->max.getValue()), 0.5, 1e-6) << "the shape values are stored all the same";

    product->setSource ("paramSaturation", 1.0f);
    // Old source at 1 through the new 0..0.5 shape gives 0.5.
    EXPECT_NEAR (node.wetMix->get(), 0.5f, 1e-6f);

    // A new mapper with a bad source has no expression and leaves its target alone.
    node.q->setValueNotifyingHost (0.3f);
    loadParameter (
        R"(<Parameter id="q"><ConfigurableParamMapper sourceId="paramHidden" min="1" max="2" skew="1.0" symmetricSkew="0"/></Parameter>)");
    // A mapper object is still created for q, but its expression is empty.
    ASSERT_NE (mapperOf (node.q), nullptr);
    EXPECT_TRUE (mapperOf (node.q)->getExpressionText().isEmpty());
    // Without an expression the mapper never sets q, which keeps the 0.3 set before the load.
    EXPECT_FLOAT_EQ (normalisedValue (*node.q), 0.3f);
}

TEST_F (LoadingFixture, ElementMatchingFollowsAttributesNotElementNames)
{
    // Any element name with the right id is the parameter; the mapper child is found ignoring case
    // and wins over a value beside it; the first element of an id counts.
    load (R"(<Processor name="node">
               <Setting id="q" value="4.0"/>
               <Parameter id="q" value="9.0"/>
               <Parameter id="paramWetMix" value="10"><Comment/><configurableparammapper sourceId="paramDrift" min="0.0" max="100.0" skew="1.0" symmetricSkew="0"/></Parameter>
               <Parameter id="Cutoff" value="50"/>
             </Processor>)");

    // The Setting element came first with id q, so its 4.0 wins over the later Parameter's 9.0.
    EXPECT_NEAR (node.q->get(), 4.0f, 1e-6f);
    // The mapper child is found under a lowercase name and after a Comment child, and it is used
    // instead of value="10".
    ASSERT_NE (mapperOf (node.wetMix), nullptr);
    product->setSource ("paramDrift", 0.7f);
    // Drift 0.7 through 0..100 percent gives 0.7 of the wet mix.
    EXPECT_NEAR (node.wetMix->get(), 0.7f, 1e-6f);
    // "Cutoff" matches no id, so cutoff keeps the 1000 Hz it starts with in this fixture.
    EXPECT_NEAR (node.cutoff->get(), 1000.0f, 0.1f) << "ids compare case-sensitively";
}

TEST_F (LoadingFixture, FilterAndEmptyElementsAndUnreadableTexts)
{
    node.q->setValueNotifyingHost (0.5f);
    // The filter refuses q only, so type is still set from the same document.
    load (R"(<Processor name="node"><Parameter id="q" value="1.0"/><Parameter id="type" value="Peak"/></Processor>)",
          [this] (juce::AudioProcessorParameter* p) { return p != node.q; });
    EXPECT_FLOAT_EQ (normalisedValue (*node.q), 0.5f) << "the filter refused q";
    EXPECT_EQ (node.type->getIndex(), 1);

    // An element with no value attribute and no mapper child leaves q as it was.
    loadParameter (R"(<Parameter id="q"/>)");
    EXPECT_FLOAT_EQ (normalisedValue (*node.q), 0.5f) << "neither value nor mapper: an empty text is no value";

    // presetsLoaded is atomic, so it is read with load() before the counts are compared.
    const auto countBefore = events.presetsLoaded.load();
    load ("<Processor name=\"node\"/>");
    EXPECT_EQ (events.presetsLoaded, countBefore + 1) << "sent even when nothing was set";
    // A null document is accepted and still counts as a loaded preset.
    node.loadPresetXml (nullptr, {});
    EXPECT_EQ (events.presetsLoaded, countBefore + 2);
}

// A crossover at 2,500 Hz read "." as 0 Hz and went to the bottom of its range.
TEST_F (LoadingFixture, AValueTextWithoutANumberLeavesTheParameterAloneLoadedOrCompiled)
{
    struct Case
    {
        const char* text;
        const char* why;
    };

    const Case cases[] = {
        {".", "a point"},   {"-", "a minus"}, {"e5", "an exponent alone"},
        {"abc", "letters"}, {"", "nothing"},  {" k ", "a unit alone"},
    };

    for (const auto& c : cases)
    {
        // The four parameters that take numbers; each text is tried on each of them.
        juce::RangedAudioParameter* const numberParameters[] = {node.cutoff, node.gain, node.q, node.wetMix};
        for (auto* parameter : numberParameters)
        {
            SCOPED_TRACE (parameter->getParameterID() + " = \"" + c.text + "\": " + c.why);
            // Cutoff starts at 2500 Hz, the others at a plain 0.5, so a text read as zero would
            // show as a change.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter == node.cutoff ? 2500.0f : 0.5f));
            const auto before = parameter->getValue();
            const auto document = "<Processor name=\"node\"><Parameter id=\"" + parameter->getParameterID() +
                                  "\" value=\"" + c.text + "\"/></Processor>";
            // The loading path: the value must be unchanged afterwards.
            load (document);
            EXPECT_EQ (parameter->getValue(), before) << "loaded";

            std::vector<kwfx::Processor::PresetSetting> settings;
            // The compiling path: a text without a number must produce no PresetSetting at all,
            // not one that sets a value.
            node.preparePresetXml (*parseDocument (document.toRawUTF8()), settings);
            EXPECT_TRUE (settings.empty()) << "compiled";
        }
    }
}

TEST_F (LoadingFixture, ATextTheParserTurnsIntoNaNLeavesTheParameterAlone)
{
    juce::AudioParameterFloat* odd = nullptr;
    // A parameter whose text parser returns NaN for every text, added to the node so a document
    // can name it.
    node.addParameter (odd = new juce::AudioParameterFloat (
                           juce::ParameterID{"odd", 1}, "Odd", juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f,
                           juce::AudioParameterFloatAttributes().withValueFromStringFunction (
                               [] (const juce::String&) { return std::numeric_limits<float>::quiet_NaN(); })));

    loadParameter (R"(<Parameter id="odd" value="what"/>)");
    // The NaN is dropped and the default 0.25 remains.
    EXPECT_FLOAT_EQ (odd->get(), 0.25f);
}

// A document in force is applied again every block, telling only what changed. A value its
// parameter snaps or rounds never reads back as it was asked: it is still one change, not one per
// block, and a target someone else moved is set back. So it goes whether the applying thread keeps
// what it worked out (the audio thread) or works every value out afresh.
TEST (PreparedSetting, AValueThatDoesNotReadBackIsToldOnceUntilTheTargetMoves)
{
    struct Tells : juce::AudioProcessorParameter::Listener
    {
        // Counts tellings only; the values are not needed here.
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    };

    struct QuietNode : PresetTargetNode
    {
        // An integer parameter 0..4, which snaps any position between its steps.
        QuietNode() { addParameter (steps = new juce::AudioParameterInt ({"steps", 1}, "Steps", 0, 4, 0)); }
        // The node does not act on a repeated value, so the applier may skip tellings that change
        // nothing.
        bool actsOnRepeatedValue (int) const noexcept override { return false; }
        juce::AudioParameterInt* steps = nullptr;
    };

    // The target's whole range, from a constant source position.
    const auto prepare = [] (QuietNode& node, const char* id, const juce::String& position)
    {
        std::vector<kwfx::Processor::PresetSetting> settings;
        // Any parameter of the node can be the target; indexOf finds it by id.
        auto& target = *node.getParameters()[node.indexOf (id)];
        // The target's text at a normalised end, so the mapper's min and max span its whole range.
        const auto end = [&target] (float normalised) { return target.getText (normalised, 16); };
        // sourceId holds a number, a constant source position like the "0" used in
        // MapperAttributesAreReadAsTheFactoryDocumentsWriteThem.
        const auto document = juce::String ("<Processor><Parameter id=\"") + id +
                              "\"><ConfigurableParamMapper sourceId=\"" + position + "\" min=\"" + end (0.0f) +
                              "\" max=\"" + end (1.0f) + "\" skew=\"1\"/></Parameter></Processor>";
        node.preparePresetXml (*parseDocument (document.toRawUTF8()), settings);
        return settings;
    };

    // A mapping's value is any position, not one a text gives: the first of some constant
    // positions that the skewed range does not give back.
    const auto positionOffTheGrid = [&prepare]
    {
        QuietNode node;
        for (int step = 0; step < 100; ++step)
        {
            const auto position = juce::String (0.3 + step / 1000.0, 3);
            // at (0) throws if the document compiled to no setting, so a broken document cannot go
            // unnoticed here.
            const auto asked = prepare (node, "cutoff", position).at (0).mapping->evaluateNow();
            if (node.cutoff->convertTo0to1 (node.cutoff->convertFrom0to1 (asked)) != asked)
                return position;
        }
        return juce::String();
    }();

    struct Case
    {
        const char* why;
        const char* id;
        juce::String position;
    };

    // For steps, position 0.3 of 0..4 is 1.2, between steps 1 and 2, so the integer parameter
    // cannot read it back.
    const Case cases[] = {
        {"an integer target a mapping puts between its steps", "steps", "0.3"},
        {"a skewed frequency, prepared from a mapping", "cutoff", positionOffTheGrid},
    };

    for (const auto& c : cases)
    {
        for (const bool keepsMemory : {true, false})
        {
            SCOPED_TRACE (juce::String (c.why) + (keepsMemory ? ", with the audio thread's memory" : ", afresh"));
            QuietNode node;
            const auto settings = prepare (node, c.id, c.position);
            ASSERT_EQ (settings.size(), 1u);
            // The per-setting memory the audio thread keeps; passing nullptr instead makes the
            // applier work each value out afresh.
            auto memory = kwfx::Processor::makeMemory (settings);
            const auto apply = [&]
            { kwfx::Processor::applyPresetSettings (settings, 0, 1, keepsMemory ? &memory : nullptr); };

            auto& target = *settings[0].target;
            // setValue sets the value without telling listeners, so the count starts from a known
            // value and zero tellings.
            target.setValue (0.0f);
            Tells tells;
            target.addListener (&tells);

            apply();
            // The first apply must tell exactly once.
            EXPECT_EQ (tells.count, 1);

            // What the setting asks for must differ from what the target then holds.
            if (target.getValue() == settings[0].mapping->evaluateNow())
            {
                // The listener is removed before FAIL returns from the test.
                target.removeListener (&tells);
                FAIL() << "the fixture needs a value that does not read back";
            }

            for (int block = 0; block < 3; ++block)
                apply();
            // Three more blocks with nothing changed: the snapped value must not be told again
            // each block.
            EXPECT_EQ (tells.count, 1) << "nothing changed since the first block";

            const auto held = target.getValue();
            // Someone else moves the target: setValue changes it and the explicit send adds one
            // telling, so the apply's restoring telling makes three.
            target.setValue (1.0f);
            target.sendValueChangedMessageToListeners (1.0f);
            apply();
            EXPECT_EQ (tells.count, 3) << "moved elsewhere, then set back";
            // The apply put back exactly the snapped value it had left before.
            EXPECT_EQ (target.getValue(), held);

            apply();
            // Once restored, a further block tells nothing.
            EXPECT_EQ (tells.count, 3) << "back where the setting left it";
            target.removeListener (&tells);
        }
    }
}

// A mode's document applied on the audio thread sets most of what it names to the values they hold
// already (modes share most settings). Such a value is told only where its node acts on every
// telling (a filter redesigns, a graph restarts its nodes), or where the kind of parameter does not
// show exactly that its value stays; a value that changes is told as before.
TEST (PreparedSetting, ADocumentAppliedAgainTellsTheValuesThatChangeAndTheNodesThatActOnRepeats)
{
    struct Tells : juce::AudioProcessorParameter::Listener
    {
        // Counts tellings only.
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    };

    // A float of a type of its own: its storage is not known to be the base class's.
    struct OwnFloat : juce::AudioParameterFloat
    {
        using juce::AudioParameterFloat::AudioParameterFloat;
    };

    // A node with a parameter of a type of its own, and a switchable answer to whether it acts on
    // repeated values.
    struct RepeatNode : PresetTargetNode
    {
        RepeatNode()
        {
            // Default 0.5 of 0..1; the document sets it to 0.25.
            addParameter (own = new OwnFloat (juce::ParameterID{"own", 1}, "Own",
                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        }

        bool actsOnRepeatedValue (int parameterIndex) const noexcept override
        {
            // Only the parameter chosen as acting asks for repeated tellings; with none chosen,
            // the node never does.
            return acting != nullptr && parameterIndex == acting->getParameterIndex();
        }

        juce::AudioParameterFloat* own = nullptr;
        // Set only by cases whose node acts on repeats.
        const juce::AudioProcessorParameter* acting = nullptr;
    };

    // The wet mix follows paramSaturation through 0..0.8.
    const auto mapped =
        R"(<ConfigurableParamMapper sourceId="paramSaturation" min="0" max="0.8" skew="1.0" symmetricSkew="0"/>)";

    struct Case
    {
        const char* why;
        const char* id;
        juce::String element;                                       // the parameter element's content after its id
        // For example, the held-before case sets cutoff to the text's value itself instead of
        // applying the document once.
        std::function<void (RepeatNode&, MappingProduct&)> before;  // before the first apply (null: none)
        std::function<void (RepeatNode&, MappingProduct&)> between; // between the two applies
        bool nodeActsOnRepeats;
        // Counted on the second apply only; the first has already run or been stood in for by
        // before.
        int tellsExpected; // on the second apply
    };

    auto nothing = [] (RepeatNode&, MappingProduct&) {};
    // A stable value, a value moved since, and two kinds of target that are told anyway: one whose
    // node acts on every telling and one whose parameter type is not the base float.
    const Case cases[] = {
        {"a switch that stays", "bypass", R"(value="On"/>)", {}, nothing, false, 0},
        {"a choice that stays", "type", R"(value="HighPass"/>)", {}, nothing, false, 0},
        {"a skewed frequency that stays", "cutoff", R"(value="1234.5"/>)", {}, nothing, false, 0},
        {"a mapped value whose source stays",
         "paramWetMix",
         juce::String (">") + mapped + "</Parameter>",
         {},
         nothing,
         false,
         0},
        {"a value held before the document was first applied", "cutoff", R"(value="1234.5"/>)",
         [] (RepeatNode& n, MappingProduct&)
         {
             auto& cutoff = static_cast<juce::RangedAudioParameter&> (*n.cutoff);
             // getValueForText gives the same normalised value the document's text compiles to, so
             // the document's first apply already finds it in place.
             cutoff.setValueNotifyingHost (cutoff.getValueForText ("1234.5"));
         },
         nothing, false, 0},
        {"a value moved since",
         "q",
         R"(value="2.0"/>)",
         {},
         [] (RepeatNode& n, MappingProduct&) { n.q->setValueNotifyingHost (0.9f); },
         false,
         1},
        {"a skewed frequency moved since",
         "cutoff",
         R"(value="1234.5"/>)",
         {},
         [] (RepeatNode& n, MappingProduct&) { n.cutoff->setValueNotifyingHost (0.9f); },
         false,
         1},
        {"a choice moved since",
         "type",
         R"(value="HighPass"/>)",
         {},
         [] (RepeatNode& n, MappingProduct&) { n.type->setValueNotifyingHost (0.0f); },
         false,
         1},
        {"a switch moved since",
         "bypass",
         R"(value="On"/>)",
         {},
         [] (RepeatNode& n, MappingProduct&) { n.bypass->setValueNotifyingHost (0.0f); },
         false,
         1},
        {"a mapped value whose source moved",
         "paramWetMix",
         juce::String (">") + mapped + "</Parameter>",
         {},
         [] (RepeatNode&, MappingProduct& p) { p.setSource ("paramSaturation", 0.6f); },
         false,
         1},
        {"a value that stays, of a node that acts on every telling", "q", R"(value="2.0"/>)", {}, nothing, true, 1},
        {"a value that stays, of a parameter type of its own", "own", R"(value="0.25"/>)", {}, nothing, false, 1},
    };

    for (const auto& c : cases)
    {
        for (const bool keepsMemory : {true, false})
        {
            SCOPED_TRACE (juce::String (c.why) + (keepsMemory ? ", with the audio thread's memory" : ", afresh"));
            // A fresh product and node for each case and each mode, so no case sees another's
            // values or memory.
            auto product = makeMappingProduct();
            RepeatNode node;
            node.setPluginProcessor (product.get(), false);
            auto* target = node.getParameters()[node.indexOf (c.id)];
            // Marks this target so that actsOnRepeatedValue answers true for it.
            if (c.nodeActsOnRepeats)
                node.acting = target;

            std::vector<kwfx::Processor::PresetSetting> settings;
            const auto document =
                juce::String ("<Processor><Parameter id=\"") + c.id + "\" " + c.element + "</Processor>";
            // Each document names one parameter, so it must compile to exactly one setting.
            node.preparePresetXml (*parseDocument (document.toRawUTF8()), settings);
            ASSERT_EQ (settings.size(), 1u);
            auto memory = kwfx::Processor::makeMemory (settings);
            const auto apply = [&]
            { kwfx::Processor::applyPresetSettings (settings, 0, 1, keepsMemory ? &memory : nullptr); };

            // Without before, a first apply establishes the document's value and fills the memory.
            if (c.before)
                c.before (node, *product);
            else
                apply();

            // Captured before between moves anything, so it is the document's value the second
            // apply must restore.
            const auto held = target->getValue();
            // Either nothing, a move of the target or a move of the mapper's source.
            c.between (node, *product);
            Tells tells;
            target->addListener (&tells);
            // The only apply the listener sees.
            apply();
            target->removeListener (&tells);

            EXPECT_EQ (tells.count, c.tellsExpected);
            // The wet mix is left out because one case moves its source, which changes its value.
            if (juce::String (c.id) != "paramWetMix")
                EXPECT_EQ (target->getValue(), held) << "the document's value holds";
        }
    }
}

} // namespace background_preset_loading_tests

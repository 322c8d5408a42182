#include "bridge/Approx.h"
#include "dsp/Compressor.h"
#include "dsp/DelayLine.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterForwarding.h"
#include "dsp/VolumeMeter.h"
#include "modules/CompressorModule.h"
#include "modules/ModuleGraphs.h"
#include "modules/TransientDisplayParameters.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/GraphDump.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dynamics_module_tests
{

namespace
{
using namespace node_testing;

constexpr double rate = 48000.0;

const char* const modeNames[] = {"Opto X", "Vintage", "FET", "Solid", "Glue", "Satin"};
constexpr int numModes = 6;

enum Mode
{
    optoX,
    vintage,
    fet,
    solid,
    glue,
    satin
};

//==============================================================================
/** A target's range as JUCE maps it: plain = start + (end - start) n^(1/skew), so n = ((v - start) /
    (end - start))^skew. Gains straddling unity put unity at mid-travel:
    skew = ln 0.5 / ln ((1 - start) / (end - start)). */
struct Range
{
    double start, end, skew;

    static Range unityCentredGain (double start, double end)
    {
        return {start, end, std::log (0.5) / std::log ((1.0 - start) / (end - start))};
    }

    double toNormalised (double plain) const { return std::pow ((plain - start) / (end - start), skew); }
    double fromNormalised (double n) const { return start + (end - start) * std::pow (n, 1.0 / skew); }
};

const Range compressorTime{0.0, 500.0, 0.43067655};
const Range compressorThreshold{-80.0, 0.0, 1.0};
const Range compressorGain{-30.0, 30.0, 1.0};
const Range compressorMix{0.0, 1.0, 1.0};
const Range compressorRatio{1.0, 50.0, 0.40903395};
const Range filterGain{-24.0, 24.0, 1.0};
const Range trimGain = Range::unityCentredGain (0.0, std::pow (10.0, 1.2));
const Range shaperGain = Range::unityCentredGain (std::pow (10.0, -2.4), std::pow (10.0, 2.4));
const Range shaperSpeed{0.0, 1000.0, 0.30103};
const Range shaperSmoothing{0.0, 10.0, 0.30103};
const Range displayTime{0.1, 3.0, 1.0};
const Range displayGainMin{-48.0, 0.0, 1.0};
const Range displayGainMax{0.0, 48.0, 1.0};
const Range displayOpacity{0.0, 1.0, 1.0};

double fromDecibels (double dB) { return std::isinf (dB) ? 0.0 : std::pow (10.0, dB / 20.0); }

/** What drives a mapped target: x = the source host parameter's normalised value, or an expression
    of paramTransient clamped to 0..1. */
enum class Source
{
    comp,
    compColor,
    sidechainAmount,
    transient,
    transientShape,
    constantZero,
    transientParabola4, // pow (-0.5 + paramTransient, 2) * 4
    transientParabola6  // pow (-0.5 + paramTransient, 2) * 6
};

double sourceValue (Source source, double x)
{
    switch (source)
    {
    case Source::constantZero:
        return 0.0;
    case Source::transientParabola4:
        return std::clamp (std::pow (-0.5 + x, 2.0) * 4.0, 0.0, 1.0);
    case Source::transientParabola6:
        return std::clamp (std::pow (-0.5 + x, 2.0) * 6.0, 0.0, 1.0);
    default:
        return x;
    }
}

struct Mapping
{
    double low, high, skew = 1.0; // plain values at x = 0 and x = 1
};

/** One mapped node parameter; its mapping per mode (a row with one entry holds for every mode). */
struct MappedRow
{
    const char* node;
    const char* parameter;
    Range range;
    Source source;
    std::vector<Mapping> perMode;
};

constexpr double attackASkew = 0.9879324327555616;
constexpr double attackBSkew = 1.615166694009822;
constexpr double colorA0Skew = 1.584112470664961;
const double minusInfinity = -std::numeric_limits<double>::infinity();

/** Gains are given in dB by the modes; a gain parameter's plain value is linear. */
Mapping dB (double lowDb, double highDb, double skew = 1.0)
{
    return {fromDecibels (lowDb), fromDecibels (highDb), skew};
}

const std::vector<MappedRow>& mappedRows()
{
    static const std::vector<MappedRow> rows = {
        {"compressorA",
         "attack",
         compressorTime,
         Source::comp,
         {{3.093, 0.070, attackASkew},
          {0.952, 0.070, attackASkew},
          {0.750, 0.750},
          {1.149, 0.881},
          {1.000, 1.000},
          {0.567, 0.070, attackASkew}}},
        {"compressorA",
         "threshold",
         compressorThreshold,
         Source::comp,
         {{0.0, -51.189, 0.6144229339299796},
          {0.0, -43.355, 0.6877634207147466},
          {0.0, -52.655, 0.7299607203094004},
          {0.0, -48.741, 0.5891726790465939},
          {0.0, -43.355, 0.5780048196101811},
          {0.0, -43.355, 0.6714816379047401}}},
        {"compressorA",
         "gain",
         compressorGain,
         Source::comp,
         {{0.0, 19.605, 1.299682697665602},
          {0.0, 8.862, 1.369637505493568},
          {-0.007, 20.461, 0.7571316511023878},
          {0.0, 19.451, 0.7680862809436456},
          {0.0, 22.556, 0.6887554817225043},
          {0.0, 14.000, 1.422188645663155}}},
        {"compressorA",
         "mix",
         compressorMix,
         Source::comp,
         {{1.0, 1.0}, {1.0, 1.0}, {0.0, 1.0}, {1.0, 1.0}, {0.214, 1.0, 0.4659218462555715}, {1.0, 1.0}}},
        {"compressorB",
         "attack",
         compressorTime,
         Source::comp,
         {{2.022, 0.305, attackBSkew},
          {1.024, 0.173, attackBSkew},
          {0.578, 0.578},
          {0.904, 0.904},
          {0.904, 0.904},
          {0.473, 0.305, attackBSkew}}},
        {"compressorB",
         "threshold",
         compressorThreshold,
         Source::comp,
         {{0.0, -30.967, 0.7481222578148179},
          {0.0, -16.560, 0.3362790645388908},
          {0.0, -23.613, 0.7629720007580022},
          {0.0, -15.171},
          {0.0, 0.0},
          {0.0, -30.264, 0.5137475504437122}}},
        {"compressorB",
         "gain",
         compressorGain,
         Source::comp,
         {{0.0, 14.639, 0.8678951188095589},
          {0.0, 14.094, 0.6138426541080808},
          {0.0, 13.004, 1.14887272071861},
          {0.0, 23.708, 0.8399100328183223},
          {11.772, 11.772},
          {0.0, 16.354, 0.7120799652051147}}},
        {"compressorB",
         "mix",
         compressorMix,
         Source::comp,
         {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {0.0, 0.207, 0.3141842164674064}, {0.0, 0.0}, {1.0, 1.0}}},
        {"compASideEQ[0]",
         "gain",
         filterGain,
         Source::compColor,
         {{-12.0, 24.0, colorA0Skew},
          {-3.83, 24.0, colorA0Skew},
          {-12.0, 24.0, colorA0Skew},
          {-12.0, 24.0, colorA0Skew},
          {-12.0, 24.0, colorA0Skew},
          {-12.0, 24.0, colorA0Skew}}},
        {"compASideEQ[1]", "gain", filterGain, Source::compColor, {{6.0, -24.0, 2.320841960514731}}},
        {"compBSideEQ[0]", "gain", filterGain, Source::compColor, {{-24.0, 24.0}}},
        {"sidechainCompressor",
         "threshold",
         compressorThreshold,
         Source::sidechainAmount,
         {{-39.327, -27.264, 0.5552948932997596},
          {-39.708, -23.335},
          {-37.670, -22.718},
          {-42.315, -20.845, 0.784046698649931},
          {-40.963, -19.293},
          {-39.516, -20.890}}},
        {"sidechainInputGain",
         "gain",
         trimGain,
         Source::sidechainAmount,
         {dB (minusInfinity, 3.0, 0.5084656598721961)}},
        {"transientShaper", "paramAttackGain", shaperGain, Source::transient, {dB (-10.0, 16.0, 1.546430702722709)}},
        {"transientShaper", "paramAttackSpeed", shaperSpeed, Source::transientShape, {{48.05117, 21.47396}}},
        {"transientShaper", "paramSustainGain", shaperGain, Source::transient, {dB (12.0, -9.23, 0.7327055412879214)}},
        {"transientShaper",
         "paramSustainSpeed",
         shaperSpeed,
         Source::transientShape,
         {{508.57593, 5.97921, 1.294042266760308}}},
        {"transientShaper", "paramSmoothing", shaperSmoothing, Source::transient, {{0.37, 1.21}}},
        {"transientDisplayParams", "paramEnvTime", displayTime, Source::transientShape, {{0.25, 0.30}}},
        {"transientDisplayParams", "paramGainMin", displayGainMin, Source::transientParabola4, {{-6.0, -8.0}}},
        {"transientDisplayParams", "paramGainMax", displayGainMax, Source::transientParabola4, {{6.0, 12.0}}},
        {"transientDisplayParams",
         "paramCircleOpacity",
         displayOpacity,
         Source::transientParabola6,
         {{0.0, 1.0, 0.25}}},
    };
    return rows;
}

/** Only Vintage lets the colour move compressor B's second side filter; the others pin it at -10 dB. */
MappedRow compBSideEQ1()
{
    const Mapping pinned{-10.0, 10.0};
    return {"compBSideEQ[1]", "gain", filterGain, Source::compColor, {pinned, pinned, pinned, pinned, pinned, pinned}};
}

//==============================================================================
class DynamicsModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TelvarPluginProcessor>();
        processor->init();
        prepare (false);
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    /** Stereo in and out, the sidechain bus on or off, prepared at 48 kHz and past the fade-in
        every preparation starts with. */
    void prepare (bool sidechainEnabled)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (sidechainEnabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));

        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> silence (4, 512);
        juce::MidiBuffer midi;
        while (processor->getRootGraph().isFading())
        {
            silence.clear();
            processor->processBlock (silence, midi);
        }
    }

    void selectMode (int mode) { setNormalised ("DynamicsMode", static_cast<float> (mode) / (numModes - 1)); }

    void setNormalised (const juce::String& id, float value)
    {
        auto* p = processor->getParameterState()->getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (value);
    }

    kwfx::Processor& node (const juce::String& name)
    {
        auto* found = ModuleGraphs::findNode (processor->getRootGraph(), name);
        if (found == nullptr)
            throw std::runtime_error (("no node " + name).toStdString());
        return *found;
    }

    std::unique_ptr<TelvarPluginProcessor> processor;
};

TEST_F (DynamicsModule, StagesAreWiredAsDesigned)
{
    // Each compressor's main path runs through its lookahead; A keys on the module input through its
    // side filters, B on A's output through its own; the meter multiplies both reductions.
    juce::StringArray compressorStage{
        "in:0 -> compALookahead:0",
        "compALookahead:0 -> compressorA:0",
        "in:0 -> compASideEQ[0]:0",
        "compASideEQ[0]:0 -> compASideEQ[1]:0",
        "compASideEQ[1]:0 -> compressorA:2",
        "compressorA:0 -> compBLookahead:0",
        "compBLookahead:0 -> compressorB:0",
        "compressorA:0 -> compBSideEQ[0]:0",
        "compBSideEQ[0]:0 -> compBSideEQ[1]:0",
        "compBSideEQ[1]:0 -> compressorB:2",
        "compressorB:0 -> compTrimGain:0",
        "compTrimGain:0 -> out:0",
        "compressorA:2 -> compMeterMultiplier:0",
        "compressorB:2 -> compMeterMultiplier:2",
        "compMeterMultiplier:0 -> compMeter:0",
    };
    juce::StringArray ducking{
        "in:2 -> sidechainInputGain:0",
        "sidechainInputGain:0 -> sidechainInputMeter:0",
        "sidechainInputMeter:0 -> sidechainCompressor:2",
        "in:0 -> sidechainCompressor:0",
        "sidechainCompressor:0 -> out:0",
        "sidechainCompressor:2 -> sidechainGRMeter:0",
    };
    juce::StringArray transient{
        "in:0 -> transientShaper:0",
        "transientShaper:0 -> transientTrimGain:0",
        "transientTrimGain:0 -> out:0",
    };

    const std::pair<const char*, juce::StringArray*> stages[] = {
        {"CompressorModule.graph", &compressorStage},
        {"CompressorModule.sidechainGraph", &ducking},
        {"TransientModule.graph", &transient},
    };

    for (auto& [name, expected] : stages)
    {
        expected->sort (false);
        EXPECT_EQ (testing_support::describeConnections (dynamic_cast<kwfx::Graph&> (node (name))), *expected) << name;
    }

    // The display's holder sits in the transient stage without any connection.
    EXPECT_TRUE (testing_support::childNames (dynamic_cast<kwfx::Graph&> (node ("TransientModule.graph")))
                     .contains ("transientDisplayParams"));
    EXPECT_NE (dynamic_cast<TransientDisplayParameters*> (&node ("transientDisplayParams")), nullptr);

    // The side filters are built bypassed; the first mode switches them on (checked below).
    CompressorModule fresh;
    fresh.setupGraph();
    const std::unique_ptr<kwfx::Graph> ownedGraph (fresh.graph), ownedDucking (fresh.sidechainGraph);
    for (const auto& pair : fresh.sideFilters)
        for (auto* filter : pair)
            EXPECT_TRUE (kwfx::isOn (parameter (*filter, "bypass").getValue())) << filter->getName();

    EXPECT_EQ (fresh.compressors[0]->getFlags(), 11);
    EXPECT_EQ (fresh.sidechainCompressor->getFlags(), 11);
}

TEST_F (DynamicsModule, ModesMapTheControlsOntoTheirTargetsInEachTargetsOwnScale)
{
    auto rows = mappedRows();
    rows.push_back (compBSideEQ1());

    const double sources[] = {0.0, 0.5, 1.0};

    for (int mode = 0; mode < numModes; ++mode)
    {
        selectMode (mode);

        for (const auto x : sources)
        {
            for (const auto* id :
                 {"paramComp", "paramCompColor", "paramSidechainAmount", "paramTransient", "paramTransientShape"})
                setNormalised (id, static_cast<float> (x));

            for (const auto& row : rows)
            {
                const auto& mapping =
                    row.perMode.size() == 1 ? row.perMode[0] : row.perMode[static_cast<size_t> (mode)];
                auto source = row.source;
                if (std::string (row.node) == "compBSideEQ[1]" && mode != vintage)
                    source = Source::constantZero;

                // The mapper interpolates in the target's normalised space: n = n(low) + (n(high) - n(low)) s^skew.
                const auto s = sourceValue (source, x);
                const auto low = row.range.toNormalised (mapping.low);
                const auto high = row.range.toNormalised (mapping.high);
                const auto expected = row.range.fromNormalised (low + (high - low) * std::pow (s, mapping.skew));
                const auto tolerance = 1.0e-4 * std::abs (row.range.end - row.range.start);

                EXPECT_NEAR (plain (node (row.node), row.parameter), expected, tolerance)
                    << modeNames[mode] << ", " << row.node << " " << row.parameter << " at x = " << x;
            }
        }
    }
}

TEST_F (DynamicsModule, TheCompressorsTimeThresholdAndRatioScalesAreNotLinear)
{
    // At paramComp 0.5, OptoX's compressor A attack sits far from the midpoint of 3.093 and 0.070 ms:
    // the mapping runs in the parameter's skewed scale.
    selectMode (optoX);
    setNormalised ("paramComp", 0.5f);
    const auto attack = plain (node ("compressorA"), "attack");
    EXPECT_GT (std::abs (attack - (3.093 + 0.070) / 2.0), 0.3);

    // The ducking ratio of OptoX, mapped from the sidechain amount, likewise: linear in the ratio's
    // skewed scale, not in its value.
    const auto low = compressorRatio.toNormalised (12.380), high = compressorRatio.toNormalised (8.170);
    for (const auto x : {0.0, 0.5, 1.0})
    {
        setNormalised ("paramSidechainAmount", static_cast<float> (x));
        const auto ratio = plain (node ("sidechainCompressor"), "ratio");
        EXPECT_NEAR (ratio, compressorRatio.fromNormalised (low + (high - low) * x), 1.0e-3) << x;
        if (x == 0.5)
            EXPECT_GT (std::abs (ratio - (12.380 + 8.170) / 2.0), 0.05);
    }
}

TEST_F (DynamicsModule, ModesSetTheirFixedValues)
{
    struct Row
    {
        const char* node;
        const char* parameter;
        double perMode[numModes];
    };

    const Row rows[] = {
        {"compALookahead", "delayTime", {0.0, 0.0, 0.0, 0.0, 0.0, 1.06}},
        {"compBLookahead", "delayTime", {0.0, 0.0, 0.0, 0.0, 0.0, 1.04}},
        {"compressorA", "release", {21.791, 21.791, 33.558, 325.056, 600.0, 21.791}},
        {"compressorA", "pf_release", {0.770, 8.443, 4.975, 0.105, 0.0, 0.770}},
        {"compressorA", "ratio", {2.324, 2.324, 4.0, 3.978, 2.0, 2.324}},
        {"compressorA", "knee", {31.43, 31.43, 0.0, 0.0, 12.57, 31.43}},
        {"compressorB", "release", {105.0, 105.0, 5.290, 105.0, 105.0, 105.0}},
        {"compressorB", "pf_release", {2.021, 45.904, 4.893, 2.021, 2.021, 2.021}},
        {"compressorB", "ratio", {3.195, 3.195, 6.0, 3.195, 3.195, 3.195}},
        {"compressorB", "knee", {5.53, 5.53, 0.0, 5.53, 5.53, 5.53}},
        {"sidechainCompressor", "attack", {0.237, 0.107, 0.041, 0.896, 0.457, 0.054}},
        {"sidechainCompressor", "release", {8.176, 12.124, 8.901, 100.302, 12.124, 49.404}},
        {"sidechainCompressor", "pf_release", {4.839, 4.839, 1.649, 2.128, 82.178, 0.627}},
        {"sidechainCompressor", "knee", {0.0, 42.04, 14.17, 0.0, 0.0, 0.0}},
        {"compMeter", "skew", {0.600, 0.650, 0.700, 0.669, 0.550, 0.632}},
        {"compMeter", "release", {164.612, 90.0, 60.0, 30.0, 70.0, 246.234}},
    };

    for (int mode = 0; mode < numModes; ++mode)
    {
        selectMode (mode);
        for (const auto& row : rows)
            EXPECT_NEAR (plain (node (row.node), row.parameter), row.perMode[mode], 1.0e-3 + 1.0e-5 * row.perMode[mode])
                << modeNames[mode] << ", " << row.node << " " << row.parameter;

        // The ducking ratio is a fixed value except in OptoX, where the sidechain amount moves it.
        if (mode != optoX)
        {
            const double ratios[] = {0.0, 5.268, 7.348, 4.155, 8.444, 10.175};
            EXPECT_NEAR (plain (node ("sidechainCompressor"), "ratio"), ratios[mode], 1.0e-3) << modeNames[mode];
        }

        // Every side filter is switched on by the mode, as a peak filter.
        for (const auto* name : {"compASideEQ[0]", "compASideEQ[1]", "compBSideEQ[0]", "compBSideEQ[1]"})
        {
            EXPECT_FALSE (kwfx::isOn (parameter (node (name), "bypass").getValue())) << modeNames[mode] << " " << name;
            EXPECT_EQ (parameter (node (name), "type").getCurrentValueAsText(), "Peak") << name;
        }
    }
}
} // namespace

namespace
{
/** An impulse through the compressor stage alone, with the compressors idle (paramComp 0: threshold
    0 dBFS, no make-up, fully wet), so only the lookahead delays move it. */
int impulsePosition (kwfx::Processor& stage)
{
    auto buffer = makeBuffer (2, 512, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; });
    stage.reset();
    process (stage, buffer);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 0.25f)
            return i;

    return -1;
}

TEST_F (DynamicsModule, SatinLooksAheadByTheTwoDelaysAndReportsNoLatency)
{
    // Whole samples at 48 kHz: 1.06 ms is 50.88 samples, 1.04 ms is 49.92; each rounds to the nearest.
    const auto lookaheadA = static_cast<int> (std::lround (1.06e-3 * rate));
    const auto lookaheadB = static_cast<int> (std::lround (1.04e-3 * rate));
    ASSERT_EQ (lookaheadA, 51);
    ASSERT_EQ (lookaheadB, 50);

    // Comp at 0 keeps the compressors from acting on the impulse; it also switches the stage off,
    // so the stage is switched back on by hand to hear its own path.
    setNormalised ("paramComp", 0.0f);
    auto& compressorStage = dynamic_cast<kwfx::Graph&> (node ("CompressorModule.graph"));
    kwfx::forwardSwitch (compressorStage.getGraphBypass(), false);

    for (int mode = 0; mode < numModes; ++mode)
    {
        selectMode (mode);
        const auto expectedA = mode == satin ? lookaheadA : 0;
        const auto expectedB = mode == satin ? lookaheadB : 0;

        auto& delayA = dynamic_cast<kwfx::DelayLine&> (node ("compALookahead"));
        auto& delayB = dynamic_cast<kwfx::DelayLine&> (node ("compBLookahead"));
        EXPECT_EQ (impulsePosition (delayA), expectedA) << modeNames[mode];
        EXPECT_EQ (impulsePosition (delayB), expectedB) << modeNames[mode];

        // The main path is late by both delays while each key is not: the compressors act ahead.
        EXPECT_EQ (impulsePosition (node ("CompressorModule.graph")), expectedA + expectedB) << modeNames[mode];

        // The lookahead is not reported to the host: CompressorModule.cpp says why.
        EXPECT_EQ (processor->getLatencySamples(), 0) << modeNames[mode];
        EXPECT_EQ (dynamic_cast<kwfx::Graph&> (node ("CompressorModule.graph")).getGraphLatency(), 0);
    }

    // So the stage's bypass passes the dry input undelayed, also in "Satin".
    selectMode (satin);
    auto& stage = node ("CompressorModule.graph");
    setText (stage, "bypass", "On");
    EXPECT_EQ (impulsePosition (stage), 0);
    setText (stage, "bypass", "Off");
    EXPECT_EQ (impulsePosition (stage), lookaheadA + lookaheadB);
}

TEST_F (DynamicsModule, DuckingWithASilentKeyIsTheIdentity)
{
    for (int mode = 0; mode < numModes; ++mode)
    {
        selectMode (mode);
        setNormalised ("paramSidechainAmount", 1.0f);

        auto& ducking = node ("CompressorModule.sidechainGraph");
        ducking.reset();
        const auto input = makeBuffer (
            4, 2048,
            [] (int ch, int i) { return ch < 2 ? 0.9f * std::sin (0.01f * static_cast<float> (i * (ch + 1))) : 0.0f; });
        auto buffer = input;
        processInBlocks (ducking, buffer, 512);

        EXPECT_TRUE (bitIdentical (buffer, input, 2)) << modeNames[mode];
        auto& meter = dynamic_cast<kwfx::VolumeMeter&> (node ("sidechainGRMeter"));
        EXPECT_EQ (meter.getEnvelope (0), 1.0f) << modeNames[mode] << ": no reduction shown";
        EXPECT_EQ (meter.getEnvelope (1), 1.0f) << modeNames[mode];
    }
}
} // namespace

namespace
{
TEST_F (DynamicsModule, TheSidechainBusDucksTheMainSignal)
{
    // With the host's sidechain bus on, a loud key at full amount pulls the output down; with the
    // same key silent the output is the undisturbed chain.
    prepare (true);

    selectMode (optoX);
    setNormalised ("paramSidechainAmount", 1.0f);

    // Only the ducking stage runs: every other module graph passes its input through.
    for (auto& graphs : processor->moduleProcessors)
        for (auto* graph : graphs)
            if (graph != processor->compModule.sidechainGraph)
                setText (*graph, "bypass", "On");

    const auto run = [this] (float key)
    {
        processor->reset();
        juce::AudioBuffer<float> out (2, 48 * 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 48; ++block)
        {
            auto buffer = makeBuffer (4, 512,
                                      [&] (int ch, int i)
                                      {
                                          const auto t = static_cast<float> (block * 512 + i);
                                          return ch < 2 ? 0.1f * std::sin (0.02f * t) : key * std::sin (0.05f * t);
                                      });
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, block * 512, buffer, ch, 0, 512);
        }

        // The level once both have settled.
        return out.getRMSLevel (0, 24 * 512, 24 * 512);
    };

    const auto undisturbed = run (0.0f);
    const auto ducked = run (0.5f);
    ASSERT_GT (undisturbed, 0.01f);

    // A key at -6 dBFS (+3 dB of input gain) is about 24 dB over OptoX's threshold at full amount
    // (-27.264 dB) at 8.17:1: over 20 dB of reduction. Ask for at least 12 dB.
    EXPECT_LT (ducked, undisturbed * std::pow (10.0f, -12.0f / 20.0f));
}
} // namespace

namespace
{
TEST_F (DynamicsModule, SteadyStateProcessingAllocatesNothing)
{
    prepare (true);
    setNormalised ("paramComp", 0.5f);
    setNormalised ("paramSidechainAmount", 0.5f);
    setNormalised ("paramTransient", 0.625f);

    const auto input = stressBuffer (4, 512, 21u);
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;

    for (int mode = 0; mode < numModes; ++mode)
    {
        selectMode (mode);

        // The mode's new delays and filter designs are made on this thread; their fades run in
        // the blocks after, which must not allocate.
        for (int block = 0; block < 4; ++block)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
        }

        const testing_support::ScopedAllocationCounter counter;
        for (int block = 0; block < 100; ++block)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (counter.count(), 0u) << modeNames[mode];
    }
}
} // namespace

} // namespace dynamics_module_tests

// What a mixing engineer hears from a single-module product, as a table over the products whose module
// Korvo Pro carries whole: exactly what Korvo Pro gives with Solo on that module and the same
// controls, sample for sample, and nothing at all from a fresh instance.

#include "products/ProductSoundSupport.h"
#include "products/SingleProductRows.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace single_module_sound_tests
{

using namespace testing_support;

namespace
{
struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    double seconds;
    std::function<juce::AudioBuffer<float> (int numSamples, double rate)> programme;
    std::function<std::vector<SoundCase>()> cases;
    std::function<void (DulpAudioProcessor&)> afterPrepare; // may be empty
    bool freshInstanceTransparent;
};

void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

/** The products whose rows give their sound, or those of them whose fresh instance is checked here. */
std::vector<Product> productsWithSound (bool onlyFresh)
{
    std::vector<Product> rows;
    forEachProduct (SingleModuleProcessors{},
                    [&rows, onlyFresh] (auto* product)
                    {
                        using Processor = std::remove_pointer_t<decltype (product)>;
                        using Row = ProductRow<Processor>;
                        if constexpr (RowWithSound<Row>::value)
                        {
                            const auto sound = Row::soundRow();
                            if (onlyFresh && !sound.freshInstanceTransparent)
                                return;
                            rows.push_back ({codeNameOf<Processor>(),
                                             []() -> std::unique_ptr<DulpAudioProcessor>
                                             { return std::make_unique<Processor>(); },
                                             sound.seconds, sound.programme, sound.cases, sound.afterPrepare,
                                             sound.freshInstanceTransparent});
                        }
                    });
    return rows;
}

/** A product set up with those controls before it is prepared, offline, with its messages drained. */
std::unique_ptr<DulpAudioProcessor> setUp (const Product& product, std::unique_ptr<DulpAudioProcessor> processor,
                                           const PlainSettings& controls, double rate)
{
    processor->init();
    setPlain (*processor, controls);
    prepareOffline (*processor, rate);
    if (product.afterPrepare)
        product.afterPrepare (*processor);
    return processor;
}

class SingleModuleSound : public ::testing::TestWithParam<std::tuple<Product, RenderSession>>
{
};

class SingleModuleFreshSound : public ::testing::TestWithParam<Product>
{
};
} // namespace

TEST_P (SingleModuleSound, EveryOutputSampleEqualsKorvoProSoloedOnItsModule)
{
    const auto& [product, session] = GetParam();
    const auto input = product.programme (static_cast<int> (product.seconds * session.rate), session.rate);
    const auto lengths = blockLengths (input.getNumSamples(), session.varyingBlocks);

    for (const auto& c : product.cases())
    {
        SCOPED_TRACE (c.what);
        auto single = setUp (product, product.make(), c.product, session.rate);
        auto pro = setUp (product, std::make_unique<TelvarPluginProcessor>(), c.pro, session.rate);

        const auto fromSingle = render (*single, input, lengths);
        const auto fromPro = render (*pro, input, lengths);
        ASSERT_TRUE (allFinite (fromSingle));

        const auto differences = compareSamples (fromSingle, fromPro);
        EXPECT_EQ (differences.count, 0) << "first differing sample " << differences.first;

        // The case changed the sound, so the comparison is not of two copies of the input.
        if (c.audible > 0.0f)
            EXPECT_GT (largestDeviation (fromSingle, input, 0), c.audible);
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleSound,
                          ::testing::Combine (::testing::ValuesIn (productsWithSound (false)), renderSessions()),
                          [] (const ::testing::TestParamInfo<std::tuple<Product, RenderSession>>& info)
                          {
                              return std::string (std::get<0> (info.param).name) + "_" +
                                     renderSessionName ({std::get<1> (info.param), info.index});
                          });

TEST_P (SingleModuleFreshSound, PassesNoiseAndSinesUnchangedWithoutLatency)
{
    // At Korvo Pro's bound of 0.002 of the peak: documents write their near-neutral gains to two
    // decimals (Tone's section gains at "Clean", Mod's dry path and telephone branch at "J Chorus"),
    // and Max's limiters are dry at Multi and Max 0 with the clipper "Off".
    const auto& product = GetParam();
    expectFreshInstanceTransparent (
        [&]
        {
            auto processor = product.make();
            processor->init();
            return processor;
        },
        product.programme, 0.002f);
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleFreshSound, ::testing::ValuesIn (productsWithSound (true)),
                          [] (const ::testing::TestParamInfo<Product>& info) { return std::string (info.param.name); });

} // namespace single_module_sound_tests

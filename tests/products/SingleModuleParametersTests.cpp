// What a host sees of every single-module product's parameters, as a table over the products: the
// shell's three every product starts with, then the module's, each in its place with its ID, name,
// range, default and texts, typed back as shown, and whether mapping expressions may name it; and the
// mode table behind the mode choice: each mode's name, document and picture.

#include "framework/ModeManager.h"
#include "products/SingleProductRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace single_module_parameters_tests
{

using namespace testing_support;

namespace
{
template <typename P> ModeManager* modeManagerOf (DulpAudioProcessor& processor)
{
    return dynamic_cast<P&> (processor).modeManager.get();
}

struct Product
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    std::vector<HostParameterRow> parameters;

    // The mode choice and the table behind it in choice order, as the product's modes.tsv gives them;
    // none for a product without modes.
    ModeManager* (*modeManager) (DulpAudioProcessor&);
    const char* modeID;
    std::vector<ModeManager::ModeInfo> modes;
};

void PrintTo (const Product& product, std::ostream* out) { *out << product.name; }

std::vector<Product> everySingleProduct()
{
    std::vector<Product> rows;
    forEachProduct (SingleModuleProcessors{},
                    [&rows] (auto* product)
                    {
                        using Processor = std::remove_pointer_t<decltype (product)>;
                        const auto& documents = Processor::product.documents();
                        std::vector<ModeManager::ModeInfo> modes;
                        for (const auto& mode : documents.modes)
                            modes.push_back ({mode.name, mode.backgroundPreset, mode.iconIndex});
                        rows.push_back ({codeNameOf<Processor>(),
                                         []() -> std::unique_ptr<DulpAudioProcessor>
                                         { return makeInitialised<Processor>(); },
                                         ProductRow<Processor>::hostParameters(), modeManagerOf<Processor>,
                                         documents.modeParameterId, modes});
                    });
    return rows;
}

class SingleModuleParameters : public ::testing::TestWithParam<Product>
{
};
} // namespace

TEST_P (SingleModuleParameters, HostSeesThemInOrderWithTheirRangesDefaultsAndTexts)
{
    auto processor = GetParam().make();
    expectHostParameters (*processor, GetParam().parameters);
}

TEST_P (SingleModuleParameters, TheModeChoiceIsTheModeTable)
{
    const auto& product = GetParam();
    auto processor = product.make();
    auto* modes = product.modeManager (*processor);

    if (product.modeID == nullptr)
    {
        EXPECT_EQ (modes, nullptr);
        return;
    }

    ASSERT_NE (modes, nullptr);
    EXPECT_EQ (modes->modeParameter, &hostParameter (*processor, product.modeID));
    ASSERT_EQ (modes->modes.size(), static_cast<int> (product.modes.size()));
    ASSERT_EQ (modes->modeParameter->choices.size(), static_cast<int> (product.modes.size()));

    for (size_t mode = 0; mode < product.modes.size(); ++mode)
    {
        const auto& expected = product.modes[mode];
        SCOPED_TRACE (expected.name);
        const auto& info = modes->modes[static_cast<int> (mode)];
        EXPECT_EQ (info.name, expected.name);
        EXPECT_EQ (info.backgroundPresetName, expected.backgroundPresetName);
        EXPECT_NE (processor->getBackgroundPresetXml (info.backgroundPresetName), nullptr)
            << "a mode that loads nothing";
        EXPECT_EQ (info.iconIndex, expected.iconIndex);
        EXPECT_EQ (modes->modeParameter->choices[static_cast<int> (mode)], expected.name);
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleModuleParameters, ::testing::ValuesIn (everySingleProduct()),
                          [] (const ::testing::TestParamInfo<Product>& info) { return std::string (info.param.name); });

} // namespace single_module_parameters_tests

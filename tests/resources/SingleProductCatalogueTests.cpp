// What every single-module product's asset catalogue must hold, as a table over the products: its
// fonts, documents and each picture at both densities with its size, looked up by their names and no
// other product's; the sprite-sheet table in the pictures' order; the fonts, pictures and documents it
// copies from Korvo Pro byte for byte; and documents that fit its graph.

#include "products/SingleProductRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

namespace single_product_catalogue_tests
{

using namespace testing_support;

namespace
{
struct Catalogue
{
    const char* name;
    NamedResourceLookup lookup;
    std::vector<CataloguePicture> (*pictures)();
    const GraphicsResource::SpriteSheetRow* (*spriteSheets)();
    int namedResources;
    size_t numPictures;
    long spriteRows;                                                    // pictures with a row in the sprite-sheet table
    int sharedPictures;                                                 // Korvo Pro's files
    std::vector<std::pair<juce::String, juce::String>> copiedDocuments; // its name, Korvo Pro's
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
    std::vector<ExpectedDocumentTag> documentTags;
    int documents;

    // The look-ups: a document's resource name and its file's, and names of other products'
    // documents and pictures that find nothing.
    const char* (*originalFilename) (const char*);
    std::pair<const char*, const char*> ownDocument;
    std::vector<const char*> foreign;
};

const char* const fontFiles[] = {"Jovel Hosk - Gilroy-Bold.otf", "Jovel Hosk - Gilroy-SemiBold.otf",
                                 "Jovel Hosk - Gilroy-Medium.otf", "Jovel Hosk - Gilroy-MediumItalic.otf",
                                 "Jovel Hosk - Gilroy-Regular.otf"};

void PrintTo (const Catalogue& catalogue, std::ostream* out) { *out << catalogue.name; }

std::vector<Catalogue> everySingleProduct()
{
    std::vector<Catalogue> rows;
    forEachProduct (SingleModuleProcessors{},
                    [&rows] (auto* product)
                    {
                        using Processor = std::remove_pointer_t<decltype (product)>;
                        const auto catalogue = Processor::product.catalogue();
                        auto row = ProductRow<Processor>::catalogueRow();
                        rows.push_back (
                            {codeNameOf<Processor>(), catalogue.getNamedResource, row.pictures,
                             Processor::product.spriteSheets, catalogue.namedResourceListSize, row.numPictures,
                             row.spriteRows, row.sharedPictures, std::move (row.copiedDocuments),
                             []() -> std::unique_ptr<DulpAudioProcessor> { return makeInitialised<Processor>(); },
                             std::move (row.documentTags), row.documents, row.originalFilename, row.ownDocument,
                             std::move (row.foreign)});
                    });
    return rows;
}

class SingleProductCatalogue : public ::testing::TestWithParam<Catalogue>
{
};
} // namespace

TEST_P (SingleProductCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    const auto& catalogue = GetParam();
    const auto pictures = catalogue.pictures();
    expectPicturesAndSpriteTable (catalogue.lookup, pictures, catalogue.spriteSheets());
    EXPECT_EQ (pictures.size(), catalogue.numPictures);
    EXPECT_EQ (std::count_if (pictures.begin(), pictures.end(),
                              [] (const CataloguePicture& picture)
                              { return picture.columns != 0 && !picture.carriedOnly; }),
               catalogue.spriteRows);

    // Five fonts, its documents and each picture at two densities, a PNG or packed: nothing else.
    EXPECT_EQ (catalogue.namedResources, 5 + catalogue.documents + 2 * static_cast<int> (pictures.size()));
}

TEST_P (SingleProductCatalogue, LooksUpItsOwnNamesAndNoOtherProducts)
{
    const auto& catalogue = GetParam();
    const auto& [resourceName, fileName] = catalogue.ownDocument;
    EXPECT_STREQ (catalogue.originalFilename (resourceName), fileName);
    int size = -1;
    EXPECT_NE (catalogue.lookup (resourceName, size), nullptr);
    EXPECT_GT (size, 0);
    EXPECT_STREQ (catalogue.originalFilename ("Jovel_Hosk__GilroyBold_otf"), "Jovel Hosk - Gilroy-Bold.otf");

    for (const auto* name : catalogue.foreign)
    {
        size = -1;
        EXPECT_EQ (catalogue.lookup (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (catalogue.originalFilename (name), nullptr) << name;
    }
    EXPECT_EQ (catalogue.lookup ("", size), nullptr);
    EXPECT_EQ (catalogue.lookup (nullptr, size), nullptr);
}

TEST_P (SingleProductCatalogue, SharedPicturesAndCopiedDocumentsAreKorvoProsBytes)
{
    const auto& catalogue = GetParam();
    EXPECT_EQ (
        expectSharedPicturesAreKorvoPros (catalogue.lookup, catalogue.pictures(), juce::File (KORVO_PRO_ASSET_DIR)),
        catalogue.sharedPictures);

    const juce::File proFolder (KORVO_PRO_ASSET_DIR);
    for (const auto* font : fontFiles)
    {
        EXPECT_GT (resourceBytes (catalogue.lookup, font).getSize(), 10000u) << font;
        EXPECT_EQ (resourceBytes (catalogue.lookup, font), fileBytes (proFolder.getChildFile (font))) << font;
    }

    for (const auto& [ours, pros] : catalogue.copiedDocuments)
    {
        const auto original = fileBytes (proDocumentFolder().getChildFile (pros + ".xml"));
        ASSERT_GT (original.getSize(), 0u) << pros;
        EXPECT_EQ (resourceBytes (catalogue.lookup, ours + ".xml"), original) << ours;
    }
}

TEST_P (SingleProductCatalogue, EveryDocumentFitsTheGraphAndNoneOfKorvoProsIsFound)
{
    const auto& catalogue = GetParam();
    auto product = catalogue.make();
    const auto report = checkBackgroundDocuments (*product, catalogue.documentTags);
    EXPECT_EQ (report.documentsChecked, catalogue.documents);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");

    // Under Korvo Pro's names, the documents it copies are not there.
    for (const auto& [ours, pros] : catalogue.copiedDocuments)
    {
        EXPECT_NE (product->getBackgroundPresetXml (ours), nullptr) << ours;
        EXPECT_EQ (product->getBackgroundPresetXml (pros), nullptr) << pros;
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SingleProductCatalogue, ::testing::ValuesIn (everySingleProduct()),
                          [] (const ::testing::TestParamInfo<Catalogue>& info)
                          { return std::string (info.param.name); });

} // namespace single_product_catalogue_tests

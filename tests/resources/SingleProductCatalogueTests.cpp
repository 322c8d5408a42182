// What every single-module product's asset catalogue must hold, as a table over the products: its
// fonts, documents and each picture at both densities with its size, looked up by their names and no
// other product's; the sprite-sheet table in the pictures' order; the fonts, pictures and documents it
// copies from Korvo Pro byte for byte; and documents that fit its graph.

#include "KorvoCompAssets.h"
#include "KorvoMaxAssets.h"
#include "KorvoModAssets.h"
#include "KorvoSatAssets.h"
#include "KorvoToneAssets.h"
#include "KorvoTransientAssets.h"
#include "products/comp/CompTestSupport.h"
#include "products/max/MaxTestSupport.h"
#include "products/mod/ModTestSupport.h"
#include "products/sat/SatTestSupport.h"
#include "products/tone/ToneTestSupport.h"
#include "products/transient/TransientTestSupport.h"
#include "resources/SingleProductPictures.h"
#include "support/BackgroundDocumentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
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

std::vector<std::pair<juce::String, juce::String>> modeDocuments (const char* product, const char* proPrefix,
                                                                  std::initializer_list<const char*> modes)
{
    std::vector<std::pair<juce::String, juce::String>> documents;
    for (const auto* mode : modes)
        documents.emplace_back (juce::String (product) + "_" + mode, juce::String (proPrefix) + mode);
    documents.emplace_back (juce::String (product) + "_Global_onLoad", "KorvoPro_Global_onLoad");
    return documents;
}

const Catalogue catalogues[] = {
    {"Comp",
     KorvoCompAssets::getNamedResource,
     compPictures,
     getKorvoCompSpriteSheets,
     KorvoCompAssets::namedResourceListSize,
     63,
     49,
     35,
     // Its mode documents are Korvo Pro's cut short: the product's own tests check them.
     modeDocuments ("KorvoComp", "", {}),
     [] { return makeComp(); },
     {{"KorvoComp_Global", "Global"}, {"KorvoComp_", "Dynamics"}},
     7,
     KorvoCompAssets::getNamedResourceOriginalFilename,
     {"KorvoComp_OptoX_xml", "KorvoComp_OptoX.xml"},
     {"KorvoPro_Dyn_OptoX_xml", "tonebackground_png", "probackground_png"}},
    {"Max",
     KorvoMaxAssets::getNamedResource,
     maxPictures,
     getKorvoMaxSpriteSheets,
     KorvoMaxAssets::namedResourceListSize,
     63,
     47,
     38,
     modeDocuments ("KorvoMax", "KorvoPro_Max_",
                    {"OTT", "Massive", "Tight", "Open", "Crush", "Clip_Off", "Clip_Soft", "Clip_Hard"}),
     [] { return makeMax(); },
     {{"KorvoMax_Global", "Global"}, {"KorvoMax_", "Max"}},
     9,
     KorvoMaxAssets::getNamedResourceOriginalFilename,
     {"KorvoMax_Clip_Soft_xml", "KorvoMax_Clip_Soft.xml"},
     {"KorvoPro_Max_OTT_xml", "tonebackground_png", "probackground_png"}},
    {"Mod",
     KorvoModAssets::getNamedResource,
     modPictures,
     getKorvoModSpriteSheets,
     KorvoModAssets::namedResourceListSize,
     61,
     47,
     35,
     modeDocuments ("KorvoMod", "KorvoPro_Mod_", {"JChorus", "Doubler", "Thick", "Phaser", "Retro"}),
     [] { return makeMod(); },
     {{"KorvoMod_Global", "Global"}, {"KorvoMod_", "Sfx"}},
     6,
     KorvoModAssets::getNamedResourceOriginalFilename,
     {"KorvoMod_JChorus_xml", "KorvoMod_JChorus.xml"},
     {"KorvoPro_Mod_JChorus_xml", "modbackground_png_", "probackground_png"}},
    {"Sat",
     KorvoSatAssets::getNamedResource,
     satPictures,
     getKorvoSatSpriteSheets,
     KorvoSatAssets::namedResourceListSize,
     61,
     50,
     33,
     modeDocuments ("KorvoSat", "KorvoPro_Sat_", {"NStrip", "AStrip", "2Tape", "Cassette", "BusSat", "Drive"}),
     [] { return makeSat(); },
     {{"KorvoSat_Global", "Global"}, {"KorvoSat_", "Saturate"}},
     7,
     KorvoSatAssets::getNamedResourceOriginalFilename,
     {"KorvoSat_2Tape_xml", "KorvoSat_2Tape.xml"},
     {"KorvoPro_Sat_NStrip_xml", "KorvoTone_Clean_xml", "probackground_png"}},
    {"Tone",
     KorvoToneAssets::getNamedResource,
     tonePictures,
     getKorvoToneSpriteSheets,
     KorvoToneAssets::namedResourceListSize,
     74,
     55,
     56,
     modeDocuments ("KorvoTone", "KorvoPro_Tone_", {"Clean", "Present", "Warm", "Blue", "Tube", "Clarity"}),
     [] { return makeTone(); },
     {{"KorvoTone_Global", "Global"}, {"KorvoTone_", "Tone"}},
     7,
     KorvoToneAssets::getNamedResourceOriginalFilename,
     {"KorvoTone_Clean_xml", "KorvoTone_Clean.xml"},
     {"KorvoPro_Tone_Clean_xml", "satbackground_png", "probackground_png"}},
    {"Transient",
     KorvoTransientAssets::getNamedResource,
     transientPictures,
     getKorvoTransientSpriteSheets,
     KorvoTransientAssets::namedResourceListSize,
     49,
     33,
     32,
     // Its shaper document is its own: the product's own tests check it against Korvo Pro's.
     modeDocuments ("KorvoTransient", "", {}),
     [] { return makeTransient(); },
     {{"KorvoTransient_Global", "Global"}, {"KorvoTransient.xml", "Dynamics"}},
     2,
     KorvoTransientAssets::getNamedResourceOriginalFilename,
     {"KorvoTransient_xml", "KorvoTransient.xml"},
     {"KorvoPro_Dyn_OptoX_xml", "tonebackground_png", "probackground_png"}},
};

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

INSTANTIATE_TEST_SUITE_P (Products, SingleProductCatalogue, ::testing::ValuesIn (catalogues),
                          [] (const ::testing::TestParamInfo<Catalogue>& info)
                          { return std::string ("Korvo") + info.param.name; });

} // namespace single_product_catalogue_tests

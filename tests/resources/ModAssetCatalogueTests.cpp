// Korvo Mod's asset catalogue beyond what every product's holds: the look-ups, its fonts, and the
// background drawn from the file of the display's density.

#include "KorvoModAssets.h"
#include "products/mod/ModTestSupport.h"
#include "resources/CatalogueTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace mod_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
const char* const fonts[] = {"Jovel Hosk - Gilroy-Bold.otf", "Jovel Hosk - Gilroy-SemiBold.otf",
                             "Jovel Hosk - Gilroy-Medium.otf", "Jovel Hosk - Gilroy-MediumItalic.otf",
                             "Jovel Hosk - Gilroy-Regular.otf"};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoModAssets::getNamedResource, fileName);
}
} // namespace

TEST (ModAssetCatalogue, HoldsKorvoProsFontsAndNoOtherProductsNames)
{
    EXPECT_STREQ (KorvoModAssets::getNamedResourceOriginalFilename ("KorvoMod_JChorus_xml"), "KorvoMod_JChorus.xml");
    EXPECT_STREQ (KorvoModAssets::getNamedResourceOriginalFilename ("Jovel_Hosk__GilroyBold_otf"),
                  "Jovel Hosk - Gilroy-Bold.otf");

    // Its fonts are Korvo Pro's.
    const juce::File proFolder (KORVO_PRO_ASSET_DIR);
    for (const auto* font : fonts)
    {
        EXPECT_GT (resource (font).getSize(), 10000u) << font;
        EXPECT_EQ (resource (font), fileBytes (proFolder.getChildFile (font))) << font;
    }

    int size = -1;
    EXPECT_EQ (KorvoModAssets::getNamedResource ("KorvoPro_Mod_JChorus_xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (KorvoModAssets::getNamedResource ("modbackground_png_", size), nullptr);
    EXPECT_EQ (KorvoModAssets::getNamedResourceOriginalFilename ("probackground_png"), nullptr);
}

TEST (ModAssetCatalogue, TheRegistryDrawsTheBackgroundFromTheFileOfTheDisplaysDensity)
{
    GraphicsResource::setSource ({getKorvoModCatalogue(), getKorvoModSpriteSheets()});
    auto& registry = *GraphicsResource::getInstance();

    for (const auto& [scale, size] :
         {std::pair{1.0f, juce::Point<int> (900, 400)}, std::pair{2.0f, juce::Point<int> (1800, 800)}})
    {
        juce::Image target (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto& background = registry.getImage (g, "mod-background");
        EXPECT_EQ (juce::Point<int> (background.getWidth(), background.getHeight()), size) << "at scale " << scale;
    }
}

} // namespace mod_asset_catalogue_tests

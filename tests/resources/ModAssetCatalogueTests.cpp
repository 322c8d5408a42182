// Korvo Mod's asset catalogue beyond what every product's holds: the background drawn from the file of
// the display's density.

#include "KorvoModAssets.h"
#include "products/mod/ModTestSupport.h"
#include "resources/CatalogueTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace mod_asset_catalogue_tests
{

using namespace testing_support;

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

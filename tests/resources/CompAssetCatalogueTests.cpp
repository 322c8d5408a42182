// Korvo Comp's documents: Korvo Pro's Dynamics documents cut before the transient stage, which Korvo
// Comp does not have (what every product's catalogue holds is checked over all of them).

#include "KorvoCompAssets.h"
#include "products/comp/CompTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"
#include "support/FakeCatalogue.h"

#include <gtest/gtest.h>

namespace comp_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (&KorvoCompAssets::getNamedResource, fileName);
}

juce::File proDocument (const juce::String& name) { return proDocumentFolder().getChildFile (name); }
} // namespace

TEST (CompAssetCatalogue, KnowsNoDocumentOrPictureOfAnotherProduct)
{
    int size = 0;
    EXPECT_EQ (KorvoCompAssets::getNamedResource ("KorvoPro_Dyn_OptoX_xml", size), nullptr);
    EXPECT_EQ (KorvoCompAssets::getNamedResource ("tonebackground_png", size), nullptr);
}

TEST (CompAssetCatalogue, EachModeDocumentIsKorvoProsCutBeforeTheTransientStage)
{
    for (const auto* mode : compModeKeys)
    {
        SCOPED_TRACE (mode);
        const auto original = proDocument (juce::String ("KorvoPro_Dyn_") + mode + ".xml").loadFileAsString();
        const auto cut = original.indexOf ("  <Processor name=\"TransientModule.graph\">");
        ASSERT_GT (cut, 0);

        // Byte for byte the original up to its transient stage, then the root's end.
        const auto expected = original.substring (0, cut) + "</BackgroundPreset>\n";
        const auto document = resource (juce::String ("KorvoComp_") + mode + ".xml");
        EXPECT_EQ (document.toString(), expected);

        // Fifteen elements ending with "sidechainGRMeter", 85 settings.
        const auto xml = juce::parseXML (document.toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("tag"), "Dynamics");
        EXPECT_EQ (xml->getNumChildElements(), 15);
        EXPECT_EQ (xml->getChildElement (14)->getStringAttribute ("name"), "sidechainGRMeter");
        int settings = 0;
        for (auto* element : xml->getChildIterator())
            settings += element->getNumChildElements();
        EXPECT_EQ (settings, 85);
    }
}

TEST (CompAssetCatalogue, AFullCopyOfKorvoProsDocumentWouldNotFitTheGraph)
{
    const std::vector<ExpectedDocumentTag> tags{{"KorvoComp_Global", "Global"}, {"KorvoComp_", "Dynamics"}};

    // Korvo Pro's whole document names the three transient nodes, which the loader would skip
    // without a word: the check is what finds them.
    const FakeCatalogue fullCopy ({
        {"KorvoComp_OptoX.xml", proDocument ("KorvoPro_Dyn_OptoX.xml").loadFileAsString().toStdString()},
        {"KorvoComp_Global_onLoad.xml", proDocument ("KorvoPro_Global_onLoad.xml").loadFileAsString().toStdString()},
    });
    auto withFullCopy = std::make_unique<CompProcessor> (fullCopy.get());
    withFullCopy->init();
    const auto flagged = checkBackgroundDocuments (*withFullCopy, tags);
    EXPECT_EQ (flagged.documentsChecked, 2);
    for (const auto* node : {"TransientModule.graph", "transientShaper", "transientDisplayParams"})
        EXPECT_TRUE (flagged.problems.joinIntoString ("\n").contains (node)) << node;
}

} // namespace comp_asset_catalogue_tests

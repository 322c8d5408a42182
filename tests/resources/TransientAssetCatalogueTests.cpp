// Korvo Transient's asset catalogue: its 49 pictures at both densities with their sizes and grids, the
// 33-row sprite-sheet table, the pictures and the start-up document it shares with Korvo Pro byte for
// byte, its own shaper document, and the look-ups that find nothing of another product.

#include "KorvoTransientAssets.h"
#include "products/transient/TransientTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace transient_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures with a grid, in the order of the sprite-sheet table; then the tooltips, drawn whole;
// then the six the catalogue carries for the editor template but nothing here draws.
const CataloguePicture transientPictures[] = {
    {"transient-background", 789, 400, 1, 1, false},
    {"transient-credit-screen", 789, 400, 1, 1, false},
    {"plugin-logo-transient", 208, 270, 1, 6, false},
    {"undo-button", 41, 160, 1, 4, true},
    {"redo-button", 41, 160, 1, 4, true},
    {"prev-preset-button", 43, 126, 1, 3, true},
    {"next-preset-button", 42, 126, 1, 3, true},
    {"save-button", 40, 160, 1, 4, true},
    {"tooltip-button", 40, 240, 1, 6, true},
    {"bypass-button", 82, 240, 1, 6, true},
    {"trim", 84, 2688, 4, 128, false},
    {"knob-bipolar", 320, 20480, 2, 128, false},
    {"tweak-knob", 100, 6400, 2, 128, false},
    {"ind-pdf-button", 80, 135, 1, 3, false},
    {"ind-update-button", 79, 183, 1, 3, false},
    {"ind-support-button", 60, 138, 1, 3, false},
    {"gui-size-xs", 13, 48, 1, 3, true},
    {"gui-size-s", 7, 48, 1, 3, true},
    {"gui-size-default", 44, 48, 1, 3, true},
    {"gui-size-l", 6, 48, 1, 3, true},
    {"gui-size-xl", 12, 48, 1, 3, true},
    {"close-button", 17, 51, 1, 3, true},
    {"delete-button", 118, 126, 1, 3, true},
    {"cancel-button", 123, 126, 1, 3, true},
    {"preset-collapse", 12, 72, 1, 6, true},
    {"trash-button", 25, 84, 1, 3, true},
    {"ind-transient-bypass-overlay", 688, 296, 1, 1, false},
    {"transient-glare", 686, 297, 1, 1, false},
    {"value-editor", 51, 32, 1, 1, true},
    {"illegal-character-error", 264, 15, 1, 1, true},
    {"save-new-button", 118, 168, 1, 4, true},
    {"overwrite-button", 118, 168, 1, 4, true},
    {"overwrite-tooltip", 275, 83, 1, 1, true},
    // Tooltips.
    {"tooltip-bypass", 222, 81, 0, 0, true},
    {"tooltip-preset", 284, 117, 0, 0, true},
    {"tooltip-toggle", 280, 100, 0, 0, true},
    {"tooltip-save-new", 257, 81, 0, 0, true},
    {"tooltip-history", 224, 81, 0, 0, true},
    {"tooltip-input", 357, 82, 0, 0, true},
    {"tooltip-output", 268, 82, 0, 0, true},
    {"tooltip-transient-amount", 280, 102, 0, 0, false},
    {"tooltip-transient-shape", 282, 97, 0, 0, false},
    {"tooltip-transient-meter", 299, 97, 0, 0, false},
    // Carried, never drawn.
    {"value-editor-flip", 51, 32, 0, 0, true},
    {"value-editor-large", 63, 32, 0, 0, true},
    {"knob", 320, 20480, 2, 128, false, true},
    {"mode-selector", 4, 24, 0, 0, true},
    {"ind-prev-mode", 9, 54, 0, 0, false},
    {"ind-next-mode", 9, 54, 0, 0, false},
};

const char* const fontFiles[] = {"Jovel Hosk - Gilroy-Bold.otf", "Jovel Hosk - Gilroy-Medium.otf",
                                 "Jovel Hosk - Gilroy-MediumItalic.otf", "Jovel Hosk - Gilroy-Regular.otf",
                                 "Jovel Hosk - Gilroy-SemiBold.otf"};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoTransientAssets::getNamedResource, fileName);
}
} // namespace

TEST (TransientAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (KorvoTransientAssets::getNamedResource, transientPictures,
                                  getKorvoTransientSpriteSheets());
    EXPECT_EQ (std::count_if (std::begin (transientPictures), std::end (transientPictures),
                              [] (const CataloguePicture& picture)
                              { return picture.columns != 0 && !picture.carriedOnly; }),
               33);
    EXPECT_EQ (std::size (transientPictures), 49u);
}

TEST (TransientAssetCatalogue, HoldsTheFontsTwoDocumentsAndThePicturesAndNothingElse)
{
    juce::StringArray expected (fontFiles, static_cast<int> (std::size (fontFiles)));
    expected.addArray ({"KorvoTransient_Global_onLoad.xml", "KorvoTransient.xml"});
    for (const auto& picture : transientPictures)
    {
        expected.addArray (pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows));
    }

    juce::StringArray catalogued;
    for (int i = 0; i < KorvoTransientAssets::namedResourceListSize; ++i)
        catalogued.add (KorvoTransientAssets::originalFilenames[i]);

    expected.sort (false);
    catalogued.sort (false);
    EXPECT_EQ (catalogued, expected);
    for (const auto* font : fontFiles)
        EXPECT_GT (resource (font).getSize(), 10000u) << font;
}

TEST (TransientAssetCatalogue, SharedPicturesAndTheStartUpDocumentAreKorvoProsBytesAndKnobIsKnobBipolar)
{
    EXPECT_EQ (expectSharedPicturesAreKorvoPros (KorvoTransientAssets::getNamedResource, transientPictures,
                                                 juce::File (KORVO_PRO_ASSET_DIR)),
               32);

    // "knob" is never drawn, "knob-bipolar" is: packed alike, they are one file the binary holds once.
    for (const auto* density : {"", "@2x"})
    {
        const auto name = [density] (const char* key)
        { return resourceNameOf (juce::String (key) + density + ".frames"); };
        int knobSize = 0, bipolarSize = 0;
        const auto* knob = KorvoTransientAssets::getNamedResource (name ("knob").toRawUTF8(), knobSize);
        const auto* bipolar = KorvoTransientAssets::getNamedResource (name ("knob-bipolar").toRawUTF8(), bipolarSize);
        ASSERT_NE (bipolar, nullptr) << density;
        EXPECT_EQ (knob, bipolar) << density;
        EXPECT_EQ (knobSize, bipolarSize) << density;
    }

    EXPECT_EQ (resource ("KorvoTransient_Global_onLoad.xml"),
               fileBytes (proDocumentFolder().getChildFile ("KorvoPro_Global_onLoad.xml")));
}

TEST (TransientAssetCatalogue, TheShaperDocumentCarriesKorvoProsTransientSectionsAsNumbers)
{
    // Section by section, parameter by parameter: the same IDs in the same order, the same values and
    // mapper settings read as numbers ("16.00000" is "16"), in every Dynamics document of Korvo Pro.
    const auto ours =
        juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (resource ("KorvoTransient.xml").getData()),
                                                static_cast<int> (resource ("KorvoTransient.xml").getSize())));
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (ours->getStringAttribute ("tag"), "Dynamics");

    const auto numbersOf = [] (const juce::XmlElement& section)
    {
        juce::StringArray lines;
        for (auto* parameter : section.getChildWithTagNameIterator ("Parameter"))
        {
            auto line = parameter->getStringAttribute ("id");
            if (auto* mapper = parameter->getChildByName ("ConfigurableParamMapper"))
            {
                line << " <- " << mapper->getStringAttribute ("sourceId");
                for (const auto* attribute : {"min", "max", "skew", "symmetricSkew"})
                    line << " " << juce::String (mapper->getStringAttribute (attribute).getDoubleValue(), 10);
            }
            else
            {
                line << " = " << juce::String (parameter->getStringAttribute ("value").getDoubleValue(), 10);
            }
            lines.add (line);
        }
        return lines.joinIntoString ("\n");
    };
    const auto sectionOf = [] (const juce::XmlElement& document, const char* node)
    { return document.getChildByAttribute ("name", node); };

    int compared = 0;
    for (const auto& file : proDocumentFolder().findChildFiles (juce::File::findFiles, false, "KorvoPro_Dyn_*.xml"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto theirs = juce::parseXML (file);
        ASSERT_NE (theirs, nullptr);
        for (const auto* node : {"TransientModule.graph", "transientShaper"})
        {
            ASSERT_NE (sectionOf (*theirs, node), nullptr) << node;
            ASSERT_NE (sectionOf (*ours, node), nullptr) << node;
            EXPECT_EQ (numbersOf (*sectionOf (*ours, node)), numbersOf (*sectionOf (*theirs, node))) << node;
        }
        ++compared;
    }
    EXPECT_EQ (compared, 6);
    EXPECT_EQ (sectionOf (*ours, "transientShaper")->getNumChildElements(), 10);
}

TEST (TransientAssetCatalogue, IndexesExactlyItsTwoDocumentsWhichFitTheGraph)
{
    auto transient = makeTransient();
    EXPECT_EQ (transient->getNumBackgroundPresets(), 2);
    EXPECT_NE (transient->getBackgroundPresetXml ("KorvoTransient"), nullptr);
    EXPECT_NE (transient->getBackgroundPresetXml ("KorvoTransient_Global_onLoad"), nullptr);

    // Mode documents of the other products, and Korvo Pro's own start-up document.
    for (const auto* name : {"KorvoPro_Dyn_FET", "KorvoPro_Global_onLoad", "KorvoTone_Clean", "KorvoComp_FET",
                             "KorvoSat_Drive", "KorvoMod_Doubler", "KorvoMax_OTT", "KorvoPro_Tone_Clean"})
    {
        EXPECT_EQ (transient->getBackgroundPresetXml (name), nullptr) << name;
        int size = -1;
        EXPECT_EQ (KorvoTransientAssets::getNamedResource ((juce::String (name) + "_xml").toRawUTF8(), size), nullptr)
            << name;
    }

    const auto report = checkBackgroundDocuments (
        *transient, {{"KorvoTransient_Global", "Global"}, {"KorvoTransient.xml", "Dynamics"}});
    EXPECT_EQ (report.documentsChecked, 2);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");
}

} // namespace transient_asset_catalogue_tests

// Korvo Transient's asset catalogue beyond what every product's holds: exactly its files, one file for
// two knobs, its own shaper document, and the look-ups that find nothing of another product.

#include "KorvoTransientAssets.h"
#include "products/SingleProductRows.h"
#include "products/transient/TransientTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace transient_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// Each name appears both in the expected catalogue list and in the size check at the end of the
// first test.
const char* const fontFiles[] = {"Jovel Hosk - Gilroy-Bold.otf", "Jovel Hosk - Gilroy-Medium.otf",
                                 "Jovel Hosk - Gilroy-MediumItalic.otf", "Jovel Hosk - Gilroy-Regular.otf",
                                 "Jovel Hosk - Gilroy-SemiBold.otf"};

// Returns a catalogued file's bytes by its original file name, looked up through this product's
// getNamedResource.
juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoTransientAssets::getNamedResource, fileName);
}
} // namespace

// The catalogue must hold the five fonts, the two XML documents, and every file that
// pictureFilesOf derives from each picture of the product's row. No name may be missing and no
// name may be extra.
TEST (TransientAssetCatalogue, HoldsTheFontsTwoDocumentsAndThePicturesAndNothingElse)
{
    juce::StringArray expected (fontFiles, static_cast<int> (std::size (fontFiles)));
    expected.addArray ({"KorvoTransient_Global_onLoad.xml", "KorvoTransient.xml"});
    for (const auto& picture : KorvoTransientRow::cataloguePictures())
    {
        expected.addArray (pictureFilesOf (picture.name, picture.width, picture.height, picture.columns, picture.rows));
    }

    juce::StringArray catalogued;
    for (int i = 0; i < KorvoTransientAssets::namedResourceListSize; ++i)
        catalogued.add (KorvoTransientAssets::originalFilenames[i]);

    // Both lists are sorted case-sensitively, so their order does not matter but their contents
    // do; a duplicate name in either list still makes them differ.
    expected.sort (false);
    catalogued.sort (false);
    EXPECT_EQ (catalogued, expected);
    // Each font must be larger than 10000 bytes, so a catalogued font that is empty or cut short
    // fails here.
    for (const auto* font : fontFiles)
        EXPECT_GT (resource (font).getSize(), 10000u) << font;
}

TEST (TransientAssetCatalogue, KnobIsKnobBipolar)
{
    // "knob" is never drawn, "knob-bipolar" is: packed alike, they are one file the binary holds once.
    for (const auto* density : {"", "@2x"})
    {
        const auto name = [density] (const char* key)
        { return resourceNameOf (juce::String (key) + density + ".frames"); };
        int knobSize = 0, bipolarSize = 0;
        const auto* knob = KorvoTransientAssets::getNamedResource (name ("knob").toRawUTF8(), knobSize);
        const auto* bipolar = KorvoTransientAssets::getNamedResource (name ("knob-bipolar").toRawUTF8(), bipolarSize);
        // Only the bipolar lookup has to succeed. Equal pointers and equal sizes then show that
        // "knob" resolves to the very same bytes.
        ASSERT_NE (bipolar, nullptr) << density;
        EXPECT_EQ (knob, bipolar) << density;
        EXPECT_EQ (knobSize, bipolarSize) << density;
    }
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

    // Reduces a section to one line per Parameter child, in document order. A parameter with a
    // mapper gives its id, its source, and min, max, skew and symmetricSkew; any other gives its
    // id and value. Every number is parsed and reprinted, so texts that differ only in their zeros
    // compare equal, and a missing attribute reads as 0.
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
    // Returns the first child whose name attribute matches, or nullptr.
    const auto sectionOf = [] (const juce::XmlElement& document, const char* node)
    { return document.getChildByAttribute ("name", node); };

    int compared = 0;
    // Searches only the top level of the folder, not its subfolders.
    for (const auto& file : proDocumentFolder().findChildFiles (juce::File::findFiles, false, "KorvoPro_Dyn_*.xml"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto theirs = juce::parseXML (file);
        ASSERT_NE (theirs, nullptr);
        for (const auto* node : {"TransientModule.graph", "transientShaper"})
        {
            // Both sections must be present in both documents before they are compared. Otherwise
            // the test stops at the first one that is absent.
            ASSERT_NE (sectionOf (*theirs, node), nullptr) << node;
            ASSERT_NE (sectionOf (*ours, node), nullptr) << node;
            EXPECT_EQ (numbersOf (*sectionOf (*ours, node)), numbersOf (*sectionOf (*theirs, node))) << node;
        }
        ++compared;
    }
    // Exactly six documents must be compared; otherwise an empty folder would pass the loop
    // without checking anything.
    EXPECT_EQ (compared, 6);
    // Pins the shaper section's size, independent of the comparison above.
    EXPECT_EQ (sectionOf (*ours, "transientShaper")->getNumChildElements(), 10);
}

TEST (TransientAssetCatalogue, IndexesExactlyItsTwoDocumentsAndNoneOfAnotherProduct)
{
    // Looks up the product's two documents by name without the extension.
    auto transient = makeTransient();
    EXPECT_NE (transient->getBackgroundPresetXml ("KorvoTransient"), nullptr);
    EXPECT_NE (transient->getBackgroundPresetXml ("KorvoTransient_Global_onLoad"), nullptr);

    // Background presets of the other products, and Korvo Pro's own start-up document.
    for (const auto* name : {"KorvoPro_Dyn_FET", "KorvoPro_Global_onLoad", "KorvoTone_Clean", "KorvoComp_FET",
                             "KorvoSat_Drive", "KorvoMod_Doubler", "KorvoMax_OTT", "KorvoPro_Tone_Clean"})
    {
        // Both lookups must find nothing: the preset lookup by name, and the raw resource named
        // with the "_xml" suffix.
        EXPECT_EQ (transient->getBackgroundPresetXml (name), nullptr) << name;
        // The size is never checked; only the returned pointer matters.
        int size = -1;
        EXPECT_EQ (KorvoTransientAssets::getNamedResource ((juce::String (name) + "_xml").toRawUTF8(), size), nullptr)
            << name;
    }
}

} // namespace transient_asset_catalogue_tests

// The pictures the single-module products share with Korvo Pro: one file serves every product that
// shows it, so none of them may name a product, and each catalogue's copy is Korvo Pro's file byte for
// byte.

#include "KorvoMaxAssets.h"
#include "KorvoModAssets.h"
#include "KorvoSatAssets.h"
#include "KorvoToneAssets.h"
#include "resources/CatalogueTestSupport.h"
#include "tools/pictures/PictureTable.h"

#include <gtest/gtest.h>

#include <map>

namespace shared_picture_tests
{

using namespace testing_support;

namespace
{
struct Catalogue
{
    const char* product;
    // What the catalogue embeds: its files' names and each file's bytes. The build draws a picture once
    // and embeds it from wherever it was drawn, so the product's own asset folder does not hold them all.
    const char* const* originalFilenames;
    int count;
    NamedResourceLookup lookup;
    const char* ownTable;                    // the pictures it draws itself; the others are shared
    std::vector<const char*> sharedExamples; // pictures it must share, so the check has something to see
};

#define KORVO_CATALOGUE(ns) ns::originalFilenames, ns::namedResourceListSize, ns::getNamedResource

const Catalogue catalogues[] = {
    {"Korvo Tone", KORVO_CATALOGUE (KorvoToneAssets), KORVO_TONE_PICTURE_TABLE, {"tooltip-bypass", "tooltip-history"}},
    {"Korvo Sat", KORVO_CATALOGUE (KorvoSatAssets), KORVO_SAT_PICTURE_TABLE, {"tooltip-input", "tooltip-output"}},
    {"Korvo Mod", KORVO_CATALOGUE (KorvoModAssets), KORVO_MOD_PICTURE_TABLE, {"tooltip-input", "tooltip-output"}},
    {"Korvo Max", KORVO_CATALOGUE (KorvoMaxAssets), KORVO_MAX_PICTURE_TABLE, {"tooltip-input", "tooltip-max-char"}},
};

#undef KORVO_CATALOGUE

/** What the picture's row makes it show of a product: a product name in its texts, or a logo or
    wordmark, which carries one. Empty when nothing. */
juce::String productNamedBy (const pictures::Picture& picture)
{
    for (const auto* key : {"title", "text", "badge"})
        if (picture.params.text (key).containsIgnoreCase ("Korvo"))
            return juce::String (key) + " \"" + picture.params.text (key) + "\"";

    if (picture.params.text ("style") == "logo")
        return "a logo";

    for (const auto& element : picture.elements)
    {
        if (element.kind == "wordmark")
            return "a wordmark";
        if (element.params.text ("text").containsIgnoreCase ("Korvo"))
            return "a label \"" + element.params.text ("text") + "\"";
    }
    return {};
}
} // namespace

TEST (SharedPictures, NoSharedPictureNamesAProductAndEveryCopyIsKorvoProsFile)
{
    std::map<juce::String, pictures::Picture> proRows;
    for (auto& picture : pictures::readTable (juce::File (KORVO_PRO_PICTURE_TABLE)))
        proRows[picture.name] = picture;
    const juce::File proFolder (KORVO_PRO_ASSET_DIR);

    for (const auto& catalogue : catalogues)
    {
        SCOPED_TRACE (catalogue.product);
        juce::StringArray own;
        for (const auto& picture : pictures::readTable (juce::File (catalogue.ownTable)))
            own.add (picture.name);

        juce::StringArray shared;
        for (int i = 0; i < catalogue.count; ++i)
        {
            // A picture's 1x file: its PNG, or its strip packed.
            const juce::String file (catalogue.originalFilenames[i]);
            const bool picture = file.endsWith (".png") || file.endsWith (".frames");
            const auto name = file.upToLastOccurrenceOf (".", false, false);
            if (picture && !name.endsWith ("@2x") && !own.contains (name))
                shared.add (name);
        }

        for (const auto* example : catalogue.sharedExamples)
            EXPECT_TRUE (shared.contains (example)) << example;

        for (const auto& name : shared)
        {
            const auto row = proRows.find (name);
            ASSERT_NE (row, proRows.end()) << name << " is in no table";
            EXPECT_EQ (productNamedBy (row->second), "") << name << " names a product";

            for (const auto* density : {"", "@2x"})
            {
                auto file = name + density + ".png";
                if (resourceBytes (catalogue.lookup, file).isEmpty())
                    file = name + density + ".frames";
                const auto proFile = fileBytes (proFolder.getChildFile (file));
                ASSERT_GT (proFile.getSize(), 0u) << file;
                EXPECT_EQ (resourceBytes (catalogue.lookup, file), proFile) << file;
            }
        }
    }
}

} // namespace shared_picture_tests

// The pictures the single-module products share with Korvo Pro: one file serves every product that
// shows it, so none of them may name a product, and each catalogue's copy is Korvo Pro's file byte for
// byte.

#include "resources/CatalogueTestSupport.h"
#include "tools/pictures/PictureTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_support;

namespace
{
struct Catalogue
{
    const char* product;
    const char* assetFolder;                 // every picture the catalogue embeds, as drawn
    const char* ownTable;                    // the pictures it draws itself; the others are shared
    std::vector<const char*> sharedExamples; // pictures it must share, so the check has something to see
};

const Catalogue catalogues[] = {
    {"Korvo Tone", KORVO_TONE_ASSET_DIR, KORVO_TONE_PICTURE_TABLE, {"tooltip-bypass", "tooltip-history"}},
    {"Korvo Sat", KORVO_SAT_ASSET_DIR, KORVO_SAT_PICTURE_TABLE, {"tooltip-input", "tooltip-output"}},
    {"Korvo Mod", KORVO_MOD_ASSET_DIR, KORVO_MOD_PICTURE_TABLE, {"tooltip-input", "tooltip-output"}},
    {"Korvo Max", KORVO_MAX_ASSET_DIR, KORVO_MAX_PICTURE_TABLE, {"tooltip-input", "tooltip-max-char"}},
};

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
        for (const auto& file :
             juce::File (catalogue.assetFolder).findChildFiles (juce::File::findFiles, false, "*.png"))
            if (!file.getFileNameWithoutExtension().endsWith ("@2x") &&
                !own.contains (file.getFileNameWithoutExtension()))
                shared.add (file.getFileNameWithoutExtension());

        for (const auto* example : catalogue.sharedExamples)
            EXPECT_TRUE (shared.contains (example)) << example;

        for (const auto& name : shared)
        {
            const auto row = proRows.find (name);
            ASSERT_NE (row, proRows.end()) << name << " is in no table";
            EXPECT_EQ (productNamedBy (row->second), "") << name << " names a product";

            for (const auto* suffix : {".png", "@2x.png"})
            {
                const auto proFile = fileBytes (proFolder.getChildFile (name + suffix));
                ASSERT_GT (proFile.getSize(), 0u) << name << suffix;
                EXPECT_EQ (fileBytes (juce::File (catalogue.assetFolder).getChildFile (name + suffix)), proFile)
                    << name << suffix;
            }
        }
    }
}

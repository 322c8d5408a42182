// Korvo Sat's asset catalogue: every picture at both densities with its size and grid, the sprite-sheet
// table, the pictures and documents it shares with Korvo Pro byte for byte, and the documents against
// the graph.

#include "KorvoSatAssets.h"
#include "products/sat/SatTestSupport.h"
#include "resources/CatalogueTestSupport.h"
#include "support/BackgroundDocumentCheck.h"
#include "support/GraphDump.h"

#include <gtest/gtest.h>

namespace sat_asset_catalogue_tests
{

using namespace testing_support;

namespace
{
// The pictures, in the order of the sprite-sheet table where they have a grid.
const CataloguePicture satPictures[] = {
    {"sat-background", 900, 400, 1, 1, false},
    {"sat-credit-screen", 900, 400, 1, 1, false},
    {"sat-glow", 155, 143, 1, 1, false},
    {"plugin-logo-sat", 166, 270, 1, 6, false},
    {"undo-button", 41, 160, 1, 4, true},
    {"redo-button", 41, 160, 1, 4, true},
    {"prev-preset-button", 43, 126, 1, 3, true},
    {"next-preset-button", 42, 126, 1, 3, true},
    {"save-button", 40, 160, 1, 4, true},
    {"tooltip-button", 40, 240, 1, 6, true},
    {"bypass-button", 82, 240, 1, 6, true},
    {"trim", 84, 2688, 4, 128, false},
    {"ind-prev-mode", 9, 54, 1, 3, false},
    {"ind-next-mode", 9, 54, 1, 3, false},
    {"mode-selector", 4, 24, 1, 6, true},
    {"ind-sat-icon-01", 110, 220, 1, 2, false},
    {"ind-sat-icon-02", 110, 220, 1, 2, false},
    {"ind-sat-icon-03", 110, 220, 1, 2, false},
    {"ind-sat-icon-04", 110, 220, 1, 2, false},
    {"ind-sat-icon-05", 110, 220, 1, 2, false},
    {"ind-sat-icon-06", 110, 220, 1, 2, false},
    {"ind-sat-mode-01", 134, 44, 1, 2, false},
    {"ind-sat-mode-02", 134, 44, 1, 2, false},
    {"ind-sat-mode-03", 134, 44, 1, 2, false},
    {"ind-sat-mode-04", 134, 44, 1, 2, false},
    {"ind-sat-mode-05", 134, 44, 1, 2, false},
    {"ind-sat-mode-06", 134, 44, 1, 2, false},
    {"sat-char-slider", 45, 14080, 1, 128, false},
    {"pro-sat-slider", 300, 32000, 2, 128, true},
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
    {"ind-sat-bypass-overlay", 655, 296, 1, 1, false},
    {"sat-glare", 655, 313, 1, 1, false},
    {"value-editor", 51, 32, 1, 1, true},
    {"value-editor-flip", 51, 32, 1, 1, true},
    {"illegal-character-error", 264, 15, 1, 1, true},
    {"save-new-button", 118, 168, 1, 4, true},
    {"overwrite-button", 118, 168, 1, 4, true},
    {"overwrite-tooltip", 275, 83, 1, 1, true},
    // Drawn whole.
    {"ind-tooltip-sat-amount", 353, 102, 0, 0, false},
    {"tooltip-bypass", 222, 81, 0, 0, true},
    {"tooltip-history", 224, 81, 0, 0, true},
    {"tooltip-ind-sat-character", 326, 79, 0, 0, false},
    {"tooltip-ind-sat-meters", 344, 79, 0, 0, false},
    {"tooltip-input", 357, 82, 0, 0, true},
    {"tooltip-output", 268, 82, 0, 0, true},
    {"tooltip-preset", 284, 117, 0, 0, true},
    {"tooltip-sat-mode-select", 354, 83, 0, 0, true},
    {"tooltip-save-new", 257, 81, 0, 0, true},
    {"tooltip-toggle", 280, 100, 0, 0, true},
};

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoSatAssets::getNamedResource, fileName);
}

kwfx::Processor& nodeNamed (DulpAudioProcessor& processor, const juce::String& name)
{
    for (auto* child : processor.getRootGraph().getChildren())
        if (child->getName() == name)
            return *child;
    jassertfalse;
    return processor.getRootGraph();
}

juce::String treeOf (kwfx::Processor& node) { return describeNodeTree (node).joinIntoString ("\n"); }
} // namespace

TEST (SatAssetCatalogue, EveryPictureAtBothDensitiesWithItsSizeGridAndTheSpriteTableInItsOrder)
{
    expectPicturesAndSpriteTable (KorvoSatAssets::getNamedResource, satPictures, getKorvoSatSpriteSheets());

    // Every frame is whole at both densities.
    for (const auto& picture : satPictures)
        if (picture.columns > 0)
            EXPECT_TRUE (picture.width % picture.columns == 0 && picture.height % picture.rows == 0) << picture.name;
    EXPECT_EQ (std::size (satPictures), 61u);

    // No picture of Korvo Pro's panel or of another product came along.
    for (const auto* other : {"pro-background", "value-editor-large", "tone-background", "pro-sat-icon-01"})
        for (const auto* form : {".png", ".frames"})
            EXPECT_EQ (resource (juce::String (other) + form).getSize(), 0u) << other << form;
}

TEST (SatAssetCatalogue, SharedPicturesAndEveryDocumentAreKorvoProsBytes)
{
    EXPECT_EQ (expectSharedPicturesAreKorvoPros (KorvoSatAssets::getNamedResource, satPictures,
                                                 juce::File (KORVO_PRO_ASSET_DIR)),
               33);

    // The documents: each mode's and the start-up one, under Korvo Sat's names, and no other.
    const auto proDocuments = proDocumentFolder();
    for (const auto* mode : satModeDocuments)
    {
        const auto original = fileBytes (proDocuments.getChildFile (juce::String ("KorvoPro_Sat_") + mode + ".xml"));
        ASSERT_GT (original.getSize(), 0u) << mode;
        EXPECT_EQ (resource (juce::String ("KorvoSat_") + mode + ".xml"), original) << mode;
    }
    EXPECT_EQ (resource ("KorvoSat_Global_onLoad.xml"),
               fileBytes (proDocuments.getChildFile ("KorvoPro_Global_onLoad.xml")));

    auto sat = makeSat();
    EXPECT_NE (sat->getBackgroundPresetXml ("KorvoSat_2Tape"), nullptr);
    EXPECT_EQ (sat->getBackgroundPresetXml ("KorvoPro_Sat_2Tape"), nullptr);
    EXPECT_EQ (sat->getBackgroundPresetXml ("KorvoTone_Clean"), nullptr);
}

TEST (SatAssetCatalogue, EveryDocumentFitsTheGraphAndReachesOnlyItsOwnNodes)
{
    auto sat = makeSat();
    const auto report = checkBackgroundDocuments (*sat, {{"KorvoSat_Global", "Global"}, {"KorvoSat_", "Saturate"}});
    EXPECT_EQ (report.documentsChecked, 7);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");

    // "Cassette" changes Saturate nodes only; the start-up document only the two shell meters.
    const auto shellOf = [&]
    {
        juce::String text;
        for (const auto* name : {"inputGain", "inputMeter", "outputGain", "outputMeter"})
            text << treeOf (nodeNamed (*sat, name)) << "\n";
        return text;
    };
    const auto shellBefore = shellOf();
    const auto moduleBefore = treeOf (*sat->saturateModule.graph);
    sat->loadBackgroundPreset ("KorvoSat_Cassette", {});
    EXPECT_NE (treeOf (*sat->saturateModule.graph), moduleBefore);
    EXPECT_EQ (shellOf(), shellBefore);

    // Meter settings the start-up document puts back, and nothing else.
    const auto moduleNow = treeOf (*sat->saturateModule.graph);
    for (auto* meter : {sat->inputMeter, sat->outputMeter})
        for (auto* parameter : meter->getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
                withID->paramID == "attack" || withID->paramID == "release" || withID->paramID == "min")
                parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    ASSERT_NE (shellOf(), shellBefore);
    sat->loadBackgroundPreset ("KorvoSat_Global_onLoad", {});
    EXPECT_EQ (shellOf(), shellBefore);
    EXPECT_EQ (treeOf (*sat->saturateModule.graph), moduleNow);
}

} // namespace sat_asset_catalogue_tests

// Korvo Sat's asset catalogue beyond what every product's holds: whole frames, nothing of another
// product, and documents that reach only their own nodes.

#include "KorvoSatAssets.h"
#include "products/SingleProductRows.h"
#include "products/sat/SatTestSupport.h"
#include "support/GraphDump.h"

#include <gtest/gtest.h>

namespace sat_asset_catalogue_tests
{

using namespace testing_support;

namespace
{

juce::MemoryBlock resource (const juce::String& fileName)
{
    return resourceBytes (KorvoSatAssets::getNamedResource, fileName);
}

juce::String treeOf (kwfx::Processor& node) { return describeNodeTree (node).joinIntoString ("\n"); }
} // namespace

TEST (SatAssetCatalogue, EveryFrameIsWholeAtBothDensitiesAndNoPictureOfAnotherProductCameAlong)
{
    for (const auto& picture : KorvoSatRow::cataloguePictures())
        if (picture.columns > 0)
            EXPECT_TRUE (picture.width % picture.columns == 0 && picture.height % picture.rows == 0) << picture.name;

    // No picture of Korvo Pro's panel or of another product came along.
    for (const auto* other : {"pro-background", "value-editor-large", "tone-background", "pro-sat-icon-01"})
        for (const auto* form : {".png", ".frames"})
            EXPECT_EQ (resource (juce::String (other) + form).getSize(), 0u) << other << form;
}

TEST (SatAssetCatalogue, KnowsNoOtherProductsDocumentAndADocumentReachesOnlyItsOwnNodes)
{
    auto sat = makeSat();
    EXPECT_EQ (sat->getBackgroundPresetXml ("KorvoTone_Clean"), nullptr);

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

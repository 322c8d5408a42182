// Every background preset Korvo Pro embeds must address nodes and parameters that exist in its
// graph, under the right tag, with texts its parameters read as values inside their ranges. The
// check grows with the catalogue: each module's mode documents are covered as they land.

#include "products/pro/TelvarPluginProcessor.h"
#include "support/BackgroundDocumentCheck.h"
#include "support/FakeCatalogue.h"

#include <gtest/gtest.h>

namespace pro_background_document_tests
{

using namespace testing_support;

namespace
{
// A document's file name prefix picks the tag its root must carry. A file whose name starts with
// none of these is reported as having no expected tag.
const std::vector<ExpectedDocumentTag> korvoProTags{
    {"KorvoPro_Sat_", "Saturate"}, {"KorvoPro_Dyn_", "Dynamics"}, {"KorvoPro_Tone_", "Tone"},
    {"KorvoPro_Mod_", "Sfx"},      {"KorvoPro_Max_", "Max"},      {"KorvoPro_Global_", "Global"},
};
} // namespace

TEST (ProBackgroundDocuments, EveryEmbeddedDocumentFitsTheGraph)
{
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();

    // No catalogue is passed here, so the check covers the documents the processor embeds.
    const auto report = checkBackgroundDocuments (*pro, korvoProTags);
    // At least one document must be checked, so an empty catalogue cannot pass with an empty
    // problem list.
    EXPECT_GE (report.documentsChecked, 1);
    EXPECT_TRUE (report.problems.isEmpty()) << report.problems.joinIntoString ("\n");
}

TEST (ProBackgroundDocuments, CheckFindsEachKindOfFault)
{
    struct Case
    {
        const char* fileName;
        std::string xml;
        // A null entry marks a document that must produce no problem at all.
        const char* problem; // expected start of the one line reported, after the file name
    };

    // This wraps the given parameter elements in a well-formed Global document that addresses the
    // inputMeter node, so each case below differs only in its parameters.
    const auto meter = [] (const std::string& parameters)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackgroundPreset tag=\"Global\"><Processor "
               "name=\"inputMeter\">" +
               parameters + "</Processor></BackgroundPreset>";
    };

    // Apart from the first, each case carries one fault. release passes at 500 in the first case
    // but reads above at 501, and the mapper's max passes at +24.00 but reads above at +30.00.
    const Case cases[] = {
        {"KorvoPro_Global_ok.xml",
         meter ("<Parameter id=\"min\" value=\"-&#8734;\"/><Parameter id=\"calcMode\" value=\"RMS\"/>"
                "<Parameter id=\"show6dB\" value=\"Off\"/><Parameter id=\"release\" value=\"500\"/>"
                "<Parameter id=\"max\"><ConfigurableParamMapper sourceId=\"paramComp\" min=\"-12.00\" max=\"+24.00\" "
                "skew=\"1\" symmetricSkew=\"0\"/></Parameter>"),
         nullptr},
        {"KorvoPro_Global_broken.xml", "<?xml version=\"1.0\"?><BackgroundPreset tag=\"Global\"><Processor",
         "does not parse"},
        {"KorvoPro_Global_root.xml", "<?xml version=\"1.0\"?><Preset tag=\"Global\"/>", "root is Preset"},
        {"KorvoPro_Sat_tag.xml", "<?xml version=\"1.0\"?><BackgroundPreset tag=\"Sat\"/>", "tag \"Sat\""},
        {"Unknown_prefix.xml", "<?xml version=\"1.0\"?><BackgroundPreset tag=\"Global\"/>", "no expected tag"},
        {"KorvoPro_Mod_node.xml",
         "<?xml version=\"1.0\"?><BackgroundPreset tag=\"Sfx\"><Processor name=\"inputMeter\"/></BackgroundPreset>",
         "no node \"inputMeter\" carries the tag \"Sfx\""},
        {"KorvoPro_Global_id.xml", meter ("<Parameter id=\"releaseTime\" value=\"5\"/>"),
         "node \"inputMeter\" has no parameter \"releaseTime\""},
        {"KorvoPro_Global_above.xml", meter ("<Parameter id=\"release\" value=\"501\"/>"),
         "inputMeter.release value \"501\" reads above"},
        {"KorvoPro_Global_below.xml", meter ("<Parameter id=\"rmsWindow\" value=\"0.05\"/>"),
         "inputMeter.rmsWindow value \"0.05\" reads below"},
        {"KorvoPro_Global_choice.xml", meter ("<Parameter id=\"calcMode\" value=\"Pek\"/>"),
         "inputMeter.calcMode value \"Pek\" is not one of its choices"},
        {"KorvoPro_Global_switch.xml", meter ("<Parameter id=\"show6dB\" value=\"Of\"/>"),
         "inputMeter.show6dB value \"Of\" is not a switch text"},
        {"KorvoPro_Global_missing.xml", meter ("<Parameter id=\"hold\"/>"), "inputMeter.hold has no value"},
        {"KorvoPro_Global_mapper.xml",
         meter ("<Parameter id=\"max\"><ConfigurableParamMapper sourceId=\"paramComp\" min=\"-12.00\" "
                "max=\"+30.00\" skew=\"1\"/></Parameter>"),
         "inputMeter.max max \"+30.00\" reads above"},
        {"KorvoPro_Global_unmappable.xml",
         meter ("<Parameter id=\"max\"><ConfigurableParamMapper sourceId=\"paramToneLPF\" min=\"-12.00\" "
                "max=\"0.00\" skew=\"1\"/></Parameter>"),
         "inputMeter.max sourceId \"paramToneLPF\": "},
        {"KorvoPro_Global_syntax.xml",
         meter ("<Parameter id=\"max\"><ConfigurableParamMapper sourceId=\"paramComp *\" min=\"-12.00\" "
                "max=\"0.00\" skew=\"1\"/></Parameter>"),
         "inputMeter.max sourceId \"paramComp *\": "},
    };

    for (const auto& c : cases)
    {
        // Each case gets a catalogue holding only its own file, plus a processor built on that
        // catalogue, so exactly one document is checked per case.
        const FakeCatalogue catalogue ({{c.fileName, c.xml}});
        auto pro = std::make_unique<TelvarPluginProcessor> (catalogue.get());
        pro->init();

        const auto report = checkBackgroundDocuments (*pro, korvoProTags);
        EXPECT_EQ (report.documentsChecked, 1) << c.fileName;

        if (c.problem == nullptr)
        {
            EXPECT_TRUE (report.problems.isEmpty()) << c.fileName << ": " << report.problems.joinIntoString ("\n");
            continue;
        }

        // This is an ASSERT, not an EXPECT, because problems[0] is read below. A failure here ends
        // the whole test, not just this case.
        ASSERT_EQ (report.problems.size(), 1) << c.fileName << ": " << report.problems.joinIntoString ("\n");
        // The match is a prefix: file name, ": ", then the expected start. The two sourceId cases
        // stop at ": ", which leaves the rest of their message unchecked.
        EXPECT_TRUE (report.problems[0].startsWith (juce::String (c.fileName) + ": " + c.problem))
            << report.problems[0];
    }
}

} // namespace pro_background_document_tests

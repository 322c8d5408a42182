// Damaged host states and preset files fed to Korvo Pro: seeded mutations of a real saved state, in
// the binary host chunk and as preset files. Whatever arrives, nothing crashes, every parameter stays
// a finite value in range, and a document that is refused leaves every parameter as it was.
//
// CI runs a few hundred mutations; KORVO_LONG_RUNS=<n> runs n times as many.

#include "framework/LoadPresetAction.h"
#include "framework/PresetDirectoryWatcher.h"
#include "framework/PresetManager.h"
#include "products/pro/ProTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/IsolatedFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace pro_fuzz_tests
{

using namespace testing_support;

namespace
{
constexpr int mutationsPerRun = 300;

int longRunScale()
{
    if (const auto* text = std::getenv ("KORVO_LONG_RUNS"))
        return std::max (1, std::atoi (text));
    return 1;
}

std::vector<float> valuesOf (const juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A saved state away from the defaults, as XML text. */
juce::String savedStateText (TelvarPluginProcessor& pro, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* parameter : pro.getParameters())
        if (random.nextBool())
            parameter->setValueNotifyingHost (random.nextFloat());
    drainMessages();
    return pro.getStateXml (DulpAudioProcessor::hostState)->toString();
}

/** Texts a damaged or hand-edited file puts where a number belongs. */
const char* const strangeValues[] = {"nan",    "NaN", "inf",  "-inf",         "1e39", "-1e39",
                                     "",       "abc", "0x10", "1e-45",        "-0",   "99999",
                                     "-99999", "1e",  "--1",  "3.4028236e38", " 5 ",  "1,5"};

enum class Damage
{
    valueReplaced, // well formed; one value replaced by a strange text
    idChanged,     // well formed; one PARAM names another or an unknown parameter
    duplicated,    // well formed; one PARAM appears twice with different values
    rootCutOff,    // cut before the root's end tag: refused
    bytesFlipped,  // anything may happen
    garbageInserted,
    numKinds
};

/** One seeded mutation of a state document's text; says whether the result must be refused. */
juce::String mutate (const juce::String& text, juce::Random& random, bool& mustBeRefused)
{
    mustBeRefused = false;
    const auto kind = static_cast<Damage> (random.nextInt (static_cast<int> (Damage::numKinds)));
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return text;

    const auto params = [&]
    {
        juce::Array<juce::XmlElement*> found;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            found.add (child);
        return found;
    }();
    auto* victim = params[random.nextInt (params.size())];

    switch (kind)
    {
    case Damage::valueReplaced:
        victim->setAttribute ("value", strangeValues[random.nextInt (static_cast<int> (std::size (strangeValues)))]);
        return xml->toString();
    case Damage::idChanged:
        victim->setAttribute ("id", random.nextBool()
                                        ? params[random.nextInt (params.size())]->getStringAttribute ("id")
                                        : juce::String ("paramUnknown"));
        return xml->toString();
    case Damage::duplicated:
    {
        auto* copy = new juce::XmlElement (*victim);
        copy->setAttribute ("value", random.nextFloat() * 4.0f - 2.0f);
        xml->addChildElement (copy);
        return xml->toString();
    }
    case Damage::rootCutOff:
    {
        mustBeRefused = true;
        const auto rootEnd = text.lastIndexOf ("</");
        return text.substring (0, random.nextInt (juce::jmax (1, rootEnd)));
    }
    case Damage::bytesFlipped:
    {
        auto utf8 = text.toStdString();
        for (int flips = 1 + random.nextInt (8); --flips >= 0;)
            utf8[static_cast<size_t> (random.nextInt (static_cast<int> (utf8.size())))] ^=
                static_cast<char> (1 + random.nextInt (255));
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }
    case Damage::garbageInserted:
    case Damage::numKinds:
    default:
    {
        const char* const garbage[] = {"<", ">", "<PARAM", "\"", "&", "&#0;", "<!--", "]]>", "<?xml?>", "\xff"};
        return text.substring (0, random.nextInt (text.length())) +
               garbage[random.nextInt (static_cast<int> (std::size (garbage)))] +
               text.substring (random.nextInt (text.length()));
    }
    }
}

/** The shapes of documents built to crash, hang or mislead the parser, each spliced into a real
    state: a document type before the root, a reference in the first value, or a body inserted
    before the first parameter. Every one is refused, and every run tries them all first. */
struct HostileShape
{
    const char* why;
    juce::String documentType, firstValue, body;
};

std::vector<HostileShape> hostileShapes()
{
    constexpr int deep = 100000;
    const auto repeated = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };

    juce::String laughs = "<!DOCTYPE Dulp [<!ENTITY a \"ha\">";
    for (char name = 'b'; name <= 'j'; ++name)
    {
        const char previous[] = {'&', static_cast<char> (name - 1), ';', 0};
        laughs << "<!ENTITY " << juce::String::charToString (name) << " \"" << repeated (previous, 10) << "\">";
    }
    laughs << "]>";

    return {
        {"an entity that refers to itself", R"(<!DOCTYPE Dulp [<!ENTITY e "&xe;">]>)", "&e;", {}},
        {"closing tags in the document type, a deep body",
         "<!DOCTYPE Dulp [" + repeated ("</a>", deep) + "]>",
         {},
         repeated ("<a>", deep) + repeated ("</a>", deep)},
        {"closing tags in an entity, a deep body",
         "<!DOCTYPE Dulp [<!ENTITY z \"" + repeated ("</a>", deep) + "\">]>",
         {},
         repeated ("<a>", deep) + repeated ("</a>", deep)},
        {"a billion laughs", laughs, "&j;", {}},
        {"a SYSTEM entity", R"(<!DOCTYPE Dulp [<!ENTITY x SYSTEM "file:///etc/passwd">]>)", "&x;", {}},
        {"a parameter entity", R"(<!DOCTYPE Dulp [<!ENTITY % p "<!ENTITY e '1'>"> %p;]>)", "&e;", {}},
        {"a character reference to half a surrogate pair", {}, "&#xD800;", {}},
        {"an undeclared entity", {}, "&e;", {}},
        {"a deep body", {}, {}, repeated ("<a>", deep) + repeated ("</a>", deep)},
        {"tags that hide their end in a comment", {}, {}, repeated ("<a <!-- /> --> >", deep)},
        {"elements behind a quote outside an attribute", {}, {}, "<a '" + repeated ("<b>", deep) + "'>"},
    };
}

juce::String withHostileShape (const juce::String& text, const HostileShape& shape)
{
    const auto declarationEnd = text.startsWith ("<?") ? text.indexOf ("?>") + 2 : 0;
    auto result = text.substring (0, declarationEnd) + shape.documentType + text.substring (declarationEnd);

    if (shape.firstValue.isNotEmpty())
    {
        const auto value = result.indexOf ("value=\"") + 7;
        result = result.substring (0, value) + shape.firstValue + result.substring (result.indexOfChar (value, '"'));
    }

    const auto firstParameter = result.indexOf ("<PARAM");
    return result.substring (0, firstParameter) + shape.body + result.substring (firstParameter);
}

/** The host chunk format: the magic "VC2!", the text length, the UTF-8 text and a terminating zero. */
juce::MemoryBlock hostChunk (const juce::String& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8() + 1));
    out << text;
    out.writeByte (0);
    return chunk;
}
} // namespace

TEST (ProFuzz, DamagedHostStatesNeverCrashOrLeaveNonFiniteParameters)
{
    const FreshFolders folders;
    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    pro->prepareToPlay (48000.0, 512);
    const auto original = savedStateText (*pro, 3);

    juce::Random random (1717);
    const auto count = mutationsPerRun * longRunScale();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (const auto& shape : hostileShapes())
    {
        const auto chunk = hostChunk (withHostileShape (original, shape));
        const auto before = valuesOf (*pro);
        pro->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        ASSERT_TRUE (allParametersSane (*pro)) << shape.why;
        ASSERT_EQ (valuesOf (*pro), before) << shape.why << ": not refused";
    }

    for (int run = 0; run < count; ++run)
    {
        bool mustBeRefused = false;
        const auto damaged = mutate (original, random, mustBeRefused);
        auto chunk = hostChunk (damaged);

        // Now and then the chunk itself is cut or its header damaged: refused as well.
        if (random.nextInt (8) == 0)
        {
            chunk.setSize (static_cast<size_t> (random.nextInt (9)));
            mustBeRefused = true;
        }
        else if (random.nextInt (8) == 0)
        {
            static_cast<char*> (chunk.getData())[random.nextInt (4)] ^= 0x20;
            mustBeRefused = true;
        }

        const auto before = valuesOf (*pro);
        pro->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        ASSERT_TRUE (allParametersSane (*pro)) << "mutation " << run << ":\n" << damaged;
        if (mustBeRefused)
            ASSERT_EQ (valuesOf (*pro), before) << "refused mutation " << run << " changed the state:\n" << damaged;

        // The instance still plays.
        block.clear();
        block.setSample (0, 0, 0.5f);
        pro->processBlock (block, midi);
        ASSERT_TRUE (allFinite (block)) << "mutation " << run;

        if (run % 16 == 15)
            drainMessages();
    }
}

TEST (ProFuzz, DamagedPresetFilesAreLoadedSafelyOrRefusedWithoutChangingAnything)
{
    const FreshFolders folders;
    const auto count = mutationsPerRun / 3 * longRunScale();

    // The preset files exist before the instance scans its folders.
    juce::String original;
    {
        TelvarPluginProcessor source;
        source.init();
        original = savedStateText (source, 4);
    }

    juce::Random random (2017);
    std::vector<bool> mustBeRefused;
    std::vector<juce::String> texts;

    // The hostile shapes come first, then the random mutations.
    for (const auto& shape : hostileShapes())
    {
        texts.push_back (withHostileShape (original, shape));
        mustBeRefused.push_back (true);
    }

    while (static_cast<int> (texts.size()) < count + static_cast<int> (hostileShapes().size()))
    {
        bool refused = false;
        texts.push_back (mutate (original, random, refused));
        mustBeRefused.push_back (refused);
    }

    const auto factory = PresetManager::getLibraryPresetDir ("Korvo Pro");
    ASSERT_TRUE (factory.createDirectory());
    for (size_t run = 0; run < texts.size(); ++run)
        ASSERT_TRUE (factory.getChildFile ("Fuzz" + juce::String (run) + PresetManager::fileExtension)
                         .replaceWithText (texts[run]));

    auto pro = std::make_unique<TelvarPluginProcessor>();
    pro->init();
    drainMessages();
    ASSERT_EQ (pro->getProductOptions().pluginName, "Korvo Pro");

    for (int run = 0; run < static_cast<int> (texts.size()); ++run)
    {
        const auto info = pro->getPresetManager()->findPreset ({}, "Fuzz" + juce::String (run));
        ASSERT_NE (info.id, 0) << run;

        const auto before = valuesOf (*pro);
        bool refused = false;
        try
        {
            LoadPresetAction (UndoableActionTarget (pro.get()), info.id).perform (pro.get());
        }
        catch (const PresetException&)
        {
            refused = true;
        }

        ASSERT_TRUE (allParametersSane (*pro)) << "preset " << run << ":\n" << texts[static_cast<size_t> (run)];
        if (mustBeRefused[static_cast<size_t> (run)])
            EXPECT_TRUE (refused) << "preset " << run << " must be refused, yet loaded:\n"
                                  << texts[static_cast<size_t> (run)].substring (0, 300);
        if (refused)
            ASSERT_EQ (valuesOf (*pro), before) << "refused preset " << run << " changed the state";

        if (run % 16 == 15)
            drainMessages();
    }
}

} // namespace pro_fuzz_tests

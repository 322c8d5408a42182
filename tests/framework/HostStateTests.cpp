/*
 * Tests how the processor saves and restores its host state, a chunk of a magic number, a
 * little-endian text length, a one-line UTF-8 XML document and a trailing zero byte. The helpers
 * build, read and apply such chunks by hand. The tests check the exact layout and parameter order,
 * byte-identical round trips, partial and malformed documents, kept unknown entries and root
 * names, and preset selection through a PRESET element. They also cover random corruption, with
 * audio processed on the damaged state, and the XmlInput checks for nesting depth, broken UTF-8
 * and processing instructions. Each test builds a fresh product, so nothing carries from one test
 * to the next.
 */
#include "bridge/ValidUtf8.h"
#include "framework/StateTestProduct.h"
#include "framework/XmlInput.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace host_state_tests
{

using namespace testing_support;

namespace
{
/** The host chunk as the library lays it out: magic "VC2!", the text length (little-endian), the text
    and a zero byte. Built by hand so the tests do not trust the code they check. */
juce::MemoryBlock makeChunk (const juce::String& text, juce::uint32 magic = 0x21324356,
                             std::optional<juce::uint32> length = {})
{
    // writeInt stores its value little-endian, the order the first test reads back with
    // ByteOrder::littleEndianInt.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (magic));
    // The optional length lets a test write a header that disagrees with the text, such as 0,
    // 0x80000001 or 100000 in UnusableChunksAreIgnored; the cast to int keeps the bit pattern
    // unchanged.
    out.writeInt (static_cast<int> (length.value_or (static_cast<juce::uint32> (text.getNumBytesAsUTF8()))));
    // The count is in UTF-8 bytes, not characters, so a two-byte character adds 2 to the stored
    // length.
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The zero byte is not counted in the length, which is why every reader here takes 8 header
    // bytes off the front and subtracts 9 in all.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Returns the processor's current host chunk, for byte comparisons and for documentOf.
juce::MemoryBlock stateOf (StateTestProduct& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& chunk)
{
    // Skips the 8 header bytes and leaves out the trailing zero; callers pass chunks from
    // getStateInformation, so both are taken to be there.
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                                   static_cast<int> (chunk.getSize()) - 9));
}

void apply (StateTestProduct& p, const juce::String& text)
{
    // Always writes a correct header, so only the document text differs between cases.
    const auto chunk = makeChunk (text);
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}

/** Plain values compare within a relative 1e-5: they pass through float normalisation. */
void expectPlain (StateTestProduct& p, const std::map<juce::String, float>& expected, const char* why)
{
    // For example, an expected 1000 allows ±0.01, while any value of magnitude below 1 allows
    // ±1e-5 because of the max with 1.
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (p.plain (id), value, 1e-5f * std::max (1.0f, std::abs (value))) << id << ": " << why;
}

void expectEveryParamHasAValue (const juce::XmlElement& xml, const char* why)
{
    // Only PARAM children are checked; the PRESET element has no value attribute and is skipped.
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id") << ": " << why;
}

void expectAllParametersFinite (StateTestProduct& p)
{
    for (auto* parameter : p.getParameters())
    {
        // getValue is the normalised value, so a usable parameter lies in 0 to 1; NaN fails
        // isfinite, and the ASSERT stops at the first bad one.
        const auto value = parameter->getValue();
        ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (100);
    }
}
} // namespace

//==============================================================================
TEST (HostState, ChunkIsTheLibraryBinaryXmlWithOneParamPerParameterAndThePresetLast)
{
    // Every test that saves or reads presets creates this before the product.
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    const auto chunk = stateOf (*p);
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto size = chunk.getSize();

    // More than 9 bytes means at least one byte of text, and it keeps the reads at bytes + 4 and
    // size - 1 inside the block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The stored length must equal exactly the bytes between header and zero byte, with no
    // padding.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (size - 9));
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?>)")) << text;
    // containsAnyOf takes its argument as a set of characters, so a lone CR or a lone LF fails the
    // check.
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "the document is on one line";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Dulp");

    // Ascending parameter ID by character code: upper case first, so the module switch precedes globalEnable.
    struct Expected
    {
        const char* id;
        double plain;
    };
    // 'D' has a lower character code than 'g', so DynamicsEnable sorts first; the plain values are
    // the defaults of a new product.
    const Expected params[] = {{"DynamicsEnable", 1.0}, {"globalEnable", 1.0}, {"paramFreq", 1000.0},
                               {"paramGain", 0.0},      {"paramLowCut", 0.0},  {"paramMix", 50.0},
                               {"paramMode", 1.0}};

    // The extra child is the PRESET element, which must come after every PARAM.
    ASSERT_EQ (xml->getNumChildElements(), static_cast<int> (std::size (params)) + 1);

    for (size_t i = 0; i < std::size (params); ++i)
    {
        const auto* child = xml->getChildElement (static_cast<int> (i));
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), params[i].id);
        // Stored values are plain, not normalised; the relative tolerance allows ±1 for paramFreq
        // at 1000.
        EXPECT_NEAR (child->getDoubleAttribute ("value"), params[i].plain, 1e-3 * std::max (1.0, params[i].plain))
            << params[i].id;
    }

    const auto* preset = xml->getChildElement (static_cast<int> (std::size (params)));
    EXPECT_EQ (preset->getTagName(), "PRESET");
    EXPECT_EQ (preset->getStringAttribute ("group"), "Factory Presets");
    EXPECT_EQ (preset->getStringAttribute ("name"), "Default");
    EXPECT_EQ (preset->getStringAttribute ("modified"), "0");
}

TEST (HostState, GetSetGetRoundTripIsByteIdentical)
{
    ScopedPresetFolders folders;
    auto original = makeStateProduct();
    // Several kinds of parameter are moved away from their defaults so the round trip cannot pass
    // on default values alone.
    original->setPlain ("paramGain", -7.5f);
    original->setPlain ("paramFreq", 2500.0f);
    original->setPlain ("paramMode", 2.0f);
    original->setPlain ("DynamicsEnable", 0.0f);
    original->presets().savePreset ("Round Trip");
    original->setPlain ("paramMix", 12.5f);

    const auto first = stateOf (*original);

    auto restored = makeStateProduct();
    restored->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    // A new instance restored from the chunk must write back the same bytes, order and number
    // formatting included.
    EXPECT_EQ (stateOf (*restored), first) << "a new instance";

    // Restoring onto the instance that wrote the chunk must not change its next save either.
    original->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    EXPECT_EQ (stateOf (*original), first) << "the same instance";

    EXPECT_EQ (restored->presets().getCurrentPreset().name, "Round Trip");
    EXPECT_TRUE (restored->presets().isModified());
}

TEST (HostState, OldAndPartialDocumentsApplyWhatTheyHoldAndKeepTheRest)
{
    struct Case
    {
        const char* document;
        std::map<juce::String, float> expected;
        const char* why;
    };

    // Before each document: paramGain 6, paramMix 80, paramMode 2.
    const Case cases[] = {
        {R"(<Dulp><PARAM id="paramMix" value="25"/></Dulp>)",
         {{"paramMix", 25.0f}, {"paramGain", 6.0f}, {"paramMode", 2.0f}},
         "a parameter missing from the document keeps its value"},
        {R"(<Dulp><PARAM id="paramGain"/><PARAM id="paramMix" value="10"/></Dulp>)",
         {{"paramGain", 0.0f}, {"paramMix", 10.0f}, {"paramMode", 2.0f}},
         "a PARAM without a value sets the default"},
        {R"(<Dulp><PARAM id="paramGain" value="nan"/><PARAM id="paramMix" value="1e999"/><PARAM id="paramMode" value="abc"/></Dulp>)",
         {{"paramGain", 6.0f}, {"paramMix", 80.0f}, {"paramMode", 2.0f}},
         "a value that is not a finite number is ignored"},
        {R"(<Dulp><PARAM id="paramGain" value="."/><PARAM id="paramMix" value="-"/><PARAM id="paramMode" value="e5"/></Dulp>)",
         {{"paramGain", 6.0f}, {"paramMix", 80.0f}, {"paramMode", 2.0f}},
         "a value that holds no number is ignored, not read as 0"},
        {R"(<Dulp><PARAM id="paramGain" value="1.5x"/><PARAM id="paramMix" value="1.2.3"/></Dulp>)",
         {{"paramGain", 6.0f}, {"paramMix", 80.0f}},
         "a stored value is a number alone"},
        {R"(<Dulp><PARAM id="paramGain" value=" -3,5 "/></Dulp>)",
         {{"paramGain", -3.5f}, {"paramMix", 80.0f}},
         "a decimal comma is read as a point, as everywhere"},
        {R"(<Dulp><PARAM id="paramGain" value="1000"/><PARAM id="paramMix" value="-5"/></Dulp>)",
         {{"paramGain", 24.0f}, {"paramMix", 0.0f}},
         "values beyond the range are limited to it"},
        {R"(<Dulp><PARAM id="paramFreq" value="1e30"/><PARAM id="paramMix" value="-1e30"/></Dulp>)",
         {{"paramFreq", 20000.0f}, {"paramMix", 0.0f}},
         "values far beyond the range are limited to it"},
        {R"(<Dulp><PARAM id="paramMode" value="0.6"/><PARAM id="paramLowCut" value="0.7"/></Dulp>)",
         {{"paramMode", 1.0f}, {"paramLowCut", 1.0f}},
         "values between a choice's or a switch's steps take the nearest step"},
        {R"(<Dulp/>)",
         {{"paramGain", 6.0f}, {"paramMix", 80.0f}, {"paramMode", 2.0f}},
         "no PARAM at all changes nothing"},
        {R"(<OtherRoot><PARAM id="paramGain" value="-3"/></OtherRoot>)",
         {{"paramGain", -3.0f}, {"paramMix", 80.0f}},
         "another root name is applied the same way"},
    };

    // Each case gets new folders and a new product, so what one document applied cannot carry into
    // the next case.
    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        auto p = makeStateProduct();
        // These three values are what each case's expected map shows for the parameters its
        // document leaves alone or gives no usable value.
        p->setPlain ("paramGain", 6.0f);
        p->setPlain ("paramMix", 80.0f);
        p->setPlain ("paramMode", 2.0f);

        // Restored twice, as a host does that restores a session and then the same state again:
        // the second restore moves no parameter, and its save must still hold what they took.
        for (const auto restore : {"first restore", "second restore"})
        {
            // The case reason and the restore pass are joined so a failure shows both.
            const auto why = juce::String (c.why) + ", " + restore;
            apply (*p, c.document);
            expectPlain (*p, c.expected, why.toRawUTF8());
            expectAllParametersFinite (*p);

            // hostState is the flavour with the PRESET element, the same one getStateInformation
            // writes.
            const auto saved = p->getStateXml (DulpAudioProcessor::hostState);
            expectEveryParamHasAValue (*saved, why.toRawUTF8());
            // Only IDs found in the save are compared; getChildByAttribute returns null for the
            // others and they are skipped.
            for (const auto& [id, value] : c.expected)
                if (const auto* param = saved->getChildByAttribute ("id", id))
                    EXPECT_NEAR (param->getDoubleAttribute ("value"), value, 1e-5 * std::max (1.0f, std::abs (value)))
                        << id << ": " << why << ": the save holds another value than the parameter";

            // A second save is the same document: what was completed stays complete.
            EXPECT_TRUE (saved->isEquivalentTo (p->getStateXml (DulpAudioProcessor::hostState).get(), false)) << why;
        }
    }
}

TEST (HostState, DocumentOrderUnknownParamsAndRootNameAreKeptForTheNextSave)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    // The root name, an unknown parameter and a non-ascending order all differ from what the
    // product writes itself.
    apply (
        *p,
        R"(<Older><PARAM id="paramMode" value="0"/><PARAM id="paramRemoved" value="0.25"/><PARAM id="paramGain" value="3"/></Older>)");

    const auto saved = p->getStateXml (DulpAudioProcessor::hostState);
    // The root name read in is kept instead of being replaced by the product's own.
    EXPECT_EQ (saved->getTagName(), "Older");

    juce::StringArray ids;
    for (auto* child : saved->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));

    // The document's own order first, then the parameters it lacked in ascending ID order.
    EXPECT_EQ (ids.joinIntoString (","),
               "paramMode,paramRemoved,paramGain,DynamicsEnable,globalEnable,paramFreq,paramLowCut,paramMix");
    // Compared as text: the unknown entry's value is copied as it stood, not parsed and written
    // again.
    EXPECT_EQ (saved->getChildByAttribute ("id", "paramRemoved")->getStringAttribute ("value"), "0.25");
    expectEveryParamHasAValue (*saved, "completed document");
}

TEST (HostState, PresetElementSelectsTheNamedPresetWithItsModifiedFlag)
{
    struct Case
    {
        // Appended after the PARAM elements; an empty string means the document has no PRESET.
        const char* presetElement;
        const char* expectedPreset;
        bool expectedModified;
        const char* why;
    };

    // Before each: the user preset "Mine" is current and unmodified; "Other" exists too.
    const Case cases[] = {
        {"", "Mine", true, "no PRESET: the current preset stays, the moved parameter marks it modified"},
        {R"(<PRESET group="User Presets" name="Other" modified="0"/>)", "Other", false, "named preset, not modified"},
        {R"(<PRESET group="User Presets" name="Other" modified="1"/>)", "Other", true, "named preset, modified"},
        {R"(<PRESET group="User Presets" name="Other"/>)", "Other", true, "no modified attribute counts as modified"},
        {R"(<PRESET group="" name="OTHER" modified="no"/>)", "Other", false,
         "empty group matches any, names ignore case"},
        {R"(<preset group="user presets" name="other" modified=" yes"/>)", "Other", true, "tag and group ignore case"},
        {R"(<PRESET group="Factory Presets" name="Default" modified="0"/>)", "Default", false, "the built-in preset"},
        {R"(<PRESET group="User Presets" name="Gone" modified="0"/>)", "Mine", true, "a preset that no longer exists"},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        auto p = makeStateProduct();
        // Saving "Mine" last leaves it current and unmodified, the starting point every case
        // assumes.
        p->presets().savePreset ("Other");
        p->presets().savePreset ("Mine");

        // Every document moves paramGain to 5, so where no preset is selected the current one must
        // turn modified.
        apply (*p, juce::String (R"(<Dulp><PARAM id="paramGain" value="5"/>)") + c.presetElement + "</Dulp>");

        EXPECT_NEAR (p->plain ("paramGain"), 5.0f, 1e-5f) << c.why;
        EXPECT_EQ (p->presets().getCurrentPreset().name, c.expectedPreset) << c.why;
        EXPECT_EQ (p->presets().isModified(), c.expectedModified) << c.why;

        const auto saved = p->getStateXml (DulpAudioProcessor::hostState);
        const auto* preset = saved->getChildByName ("PRESET");
        ASSERT_NE (preset, nullptr);
        // getChildByName finds the first PRESET; that it is also the last child shows there is
        // one, at the end.
        EXPECT_EQ (preset, saved->getChildElement (saved->getNumChildElements() - 1)) << "written once, last";
        EXPECT_EQ (preset->getStringAttribute ("name"), c.expectedPreset) << c.why;
        // However the flag was spelled in the document ("no", " yes" or missing), it is written
        // back as "1" or "0".
        EXPECT_EQ (preset->getStringAttribute ("modified"), c.expectedModified ? "1" : "0") << c.why;
    }
}

TEST (HostState, UnusableChunksAreIgnored)
{
    const auto valid =
        juce::String (R"(<?xml version="1.0" encoding="UTF-8"?><Dulp><PARAM id="paramGain" value="9"/></Dulp>)");
    // On its own this chunk sets paramGain to 9; each case below damages it or replaces it.
    const auto validChunk = makeChunk (valid);

    struct Case
    {
        juce::MemoryBlock chunk;
        const char* why;
    };

    // The big-endian case writes the magic bytes in reverse order, and 0x80000001 read as a signed
    // int is negative.
    const Case cases[] = {
        {juce::MemoryBlock (validChunk.getData(), 8), "exactly the 8 header bytes"},
        {makeChunk (valid, 0x56433221), "magic number in big-endian order"},
        {makeChunk (valid, 0x21324356, 0u), "text length 0"},
        {makeChunk (valid, 0x21324356, 0x80000001u), "text length that is negative as a signed number"},
        {makeChunk ("this is not XML"), "text that is not XML"},
        {makeChunk (valid.substring (0, valid.length() / 2)), "truncated text"},
        {makeChunk ("<Dulp>" + juce::String::repeatedString ("<a>", 200000)), "nesting deep enough to exhaust a stack"},
        {juce::MemoryBlock(), "empty"},
    };

    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->setPlain ("paramGain", 2.0f);
    // The state before any bad chunk, with paramGain at 2, against which each case is compared.
    const auto before = stateOf (*p);

    for (const auto& c : cases)
    {
        p->setStateInformation (c.chunk.getData(), static_cast<int> (c.chunk.getSize()));
        // Compared as parsed documents, so any change to a parameter or to the PRESET element
        // after a refused chunk fails the case.
        EXPECT_EQ (documentOf (stateOf (*p))->toString(), documentOf (before)->toString()) << c.why;
    }

    // A stored length beyond the chunk reads what is there.
    const auto overlong = makeChunk (valid, 0x21324356, 100000u);
    // The header claims 100000 bytes but far fewer follow; the document that is present is still
    // applied and sets paramGain to 9.
    p->setStateInformation (overlong.getData(), static_cast<int> (overlong.getSize()));
    EXPECT_NEAR (p->plain ("paramGain"), 9.0f, 1e-5f);
}

TEST (HostState, CorruptedAndTruncatedChunksNeverCrashOrLeaveAParameterNonFinite)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->setPlain ("paramGain", -12.0f);
    p->setPlain ("paramFreq", 440.0f);
    const auto base = stateOf (*p);

    // Non-finite and out-of-float-range numbers, a hex form, an empty value, bytes that are not
    // UTF-8, a character reference to NUL, and a quote and '<' that break the attribute.
    const juce::StringArray poison{"nan", "-inf", "1e39", "-1e400", "0x7f", "", "\xff\xfe", "&#0;", "\"", "<"};
    // A fixed seed makes each run damage the chunk the same way, so a failure can be repeated.
    juce::Random random (20240605);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Prepared once so processBlock can run on the damaged state inside the loop.
    p->prepareToPlay (48000.0, 64);

    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock chunk (base);
        auto* bytes = static_cast<char*> (chunk.getData());

        // The remainder rotates through four kinds of damage, each used 750 times in 3000
        // iterations.
        switch (iteration % 4)
        {
        case 0: // flip a few bytes anywhere, the header included
            // nextInt with a range excludes its end, so 1 to 8 bytes change, possibly in the magic
            // or length.
            for (int i = random.nextInt ({1, 9}); --i >= 0;)
                bytes[random.nextInt (static_cast<int> (chunk.getSize()))] = static_cast<char> (random.nextInt (256));
            break;
        case 1: // truncate
            // The new size is below the full size, from 0 upward, so every truncation drops at
            // least the zero byte.
            chunk.setSize (static_cast<size_t> (random.nextInt (static_cast<int> (chunk.getSize()))));
            break;
        case 2: // poison one value in the text
        {
            // In this case the chunk is still an unchanged copy of base, so the text sits between
            // header and zero byte.
            auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (chunk.getSize()) - 9);
            // The search starts at a random position, so a later value may be picked; past the
            // last one nothing is found and the text stays as it is.
            const auto at = text.indexOf (random.nextInt ({0, text.length()}), "value=\"");
            if (at >= 0)
            {
                const auto end = text.indexOfChar (at + 7, '"');
                // at + 7 skips the characters value=" and the section runs to the closing quote,
                // so only the value is replaced.
                text = text.replaceSection (at + 7, end - (at + 7), poison[random.nextInt (poison.size())]);
            }
            // Wrapped again with a correct header, so only the poisoned value is wrong.
            chunk = makeChunk (text);
            break;
        }
        default: // insert random bytes into the text
        {
            juce::MemoryBlock noise;
            for (int i = random.nextInt ({1, 16}); --i >= 0;)
            {
                const auto byte = static_cast<char> (random.nextInt (256));
                noise.append (&byte, 1);
            }
            chunk.insert (noise.getData(), noise.getSize(),
                          static_cast<size_t> (random.nextInt ({8, static_cast<int> (chunk.getSize())})));
            break;
        }
        }

        p->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        // Checked after every restore, whether the chunk was refused or applied.
        expectAllParametersFinite (*p);

        // Audio runs on every 50th iteration only, 60 times in all, on new random samples in -1 to
        // 1.
        if (iteration % 50 == 0)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            p->processBlock (buffer, midi);
            // ASSERT stops the test at the first non-finite sample, before later iterations build
            // on it.
            ASSERT_TRUE (allFinite (buffer));
        }
    }
}

TEST (HostState, PresetFileFlavourHasNoPresetElementAndIgnoresOne)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->presets().savePreset ("Current");

    // The preset-file flavour holds only PARAM elements, one for each parameter.
    const auto xml = p->getStateXml (DulpAudioProcessor::presetFile);
    EXPECT_EQ (xml->getChildByName ("PRESET"), nullptr);
    EXPECT_EQ (xml->getNumChildElements(), p->getParameters().size());

    const auto document = juce::parseXML (
        R"(<Dulp><PARAM id="paramMix" value="5"/><PRESET group="Factory Presets" name="Default" modified="0"/></Dulp>)");
    // The PRESET element in this document is skipped in the presetFile flavour, while paramMix is
    // still applied.
    p->setStateXml (*document, DulpAudioProcessor::presetFile);
    EXPECT_NEAR (p->plain ("paramMix"), 5.0f, 1e-5f);
    EXPECT_EQ (p->presets().getCurrentPreset().name, "Current") << "a preset file does not select a preset";
}

TEST (XmlInput, NestingDepthCountsTheElementsTheParserWillOpen)
{
    struct Case
    {
        juce::String text;
        int limit;
        bool refused;
        const char* why;
    };

    // The limit counts elements open at once: with 2, a self-closing third element passes but an
    // opened third one is refused.
    const Case cases[] = {
        {"<a><b><c/></b></a>", 2, false, "a self-closing element does not stay open"},
        {"<a><b><c></c></b></a>", 2, true, "three open elements"},
        {"<a x='>'><b y=\"/>\"></b></a>", 2, false, "quoted '>' and '/>' are part of the attribute"},
        {"<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1, false, "comments and CDATA hold no elements"},
        {"<?xml version=\"1.0\"?><!-- <b><c> --><a/>", 1, false, "declaration and comment before the root"},
        {"<a></a><b><c><d>", 1, false, "the parser stops when the root closes"},
        {"<a>" + juce::String::repeatedString ("<b>", 70), XmlInput::maxNestingDepth, true,
         "an unclosed deep document"},
        {"<a>" + juce::String::repeatedString ("<b/>", 500) + "</a>", XmlInput::maxNestingDepth, false,
         "many siblings are shallow"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlInput::findReasonToRefuse (c.text, c.limit).isNotEmpty(), c.refused) << c.why;
}

TEST (XmlInput, BytesThatAreNotUtf8BecomeOneReplacementCharacterPerBrokenSequenceAndValidTextStays)
{
    // Each broken sequence becomes U+FFFD as the Unicode standard recommends: as many bytes as
    // could still start a valid sequence, or the one byte that cannot.
    struct Case
    {
        std::string input, expected;
        const char* why;
    };
    // The UTF-8 bytes of U+FFFD, against which each expected output is built.
    const std::string fffd = "\xef\xbf\xbd";

    // A sequence cut short, as before the '<', gives one replacement; overlong, surrogate and
    // past-U+10FFFF forms give one per byte.
    const Case cases[] = {
        {"<a b=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9a\xf4\x8f\xbf\xbf\"/>",
         "<a b=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9a\xf4\x8f\xbf\xbf\"/>",
         "valid text of one to four bytes a character"},
        {"a\xa2\xbc\xbe", "a" + fffd + fffd + fffd, "stray continuation bytes, which the parser reads as '\"<>'"},
        {"\xc0\xa2\xc1\xbc", fffd + fffd + fffd + fffd, "two-byte overlong forms of '\"' and '<'"},
        {"\xe0\x80\xa6", fffd + fffd + fffd, "a three-byte overlong form of '&'"},
        {"\xf0\x80\x80\xa6", fffd + fffd + fffd + fffd, "a four-byte overlong form of '&'"},
        {"\xed\xa0\x80", fffd + fffd + fffd, "half a surrogate pair"},
        {"\xf4\x90\x80\x80\xf8\x88\x80\x80\x80", juce::String::repeatedString (fffd.c_str(), 9).toStdString(),
         "code points past U+10FFFF"},
        {"\xe2\x82<\xf0\x9f\x8e", fffd + "<" + fffd, "sequences cut short, one of them at the end"},
        {"\xc3\xa9\xa9x", "\xc3\xa9" + fffd + "x", "a valid character followed by a stray byte"},
    };

    for (const auto& c : cases)
    {
        const auto input = juce::String::fromUTF8 (c.input.data(), static_cast<int> (c.input.size()));
        // Compared as raw bytes, so the output must be valid UTF-8 byte for byte.
        EXPECT_EQ (std::string (withValidUtf8 (input).toRawUTF8()), c.expected) << c.why;
    }
}

TEST (HostState, SwitchSetBetweenOffAndOnHoldsExactlyOffOrOnAndRestoresAsTheHostReadsIt)
{
    // A host hands a switch any normalised value; the switch counts as on from one half.
    struct Case
    {
        float hostValue, expected;
    };
    // The edges around one half: 0.4999 must stay off and 0.5 must turn on.
    const Case cases[] = {{0.0f, 0.0f}, {0.3f, 0.0f}, {0.4999f, 0.0f}, {0.5f, 1.0f}, {0.7f, 1.0f}, {1.0f, 1.0f}};

    for (const auto& c : cases)
    {
        auto p = makeStateProduct();
        auto& enable = static_cast<juce::AudioProcessorParameter&> (*p->getGlobalEnable());

        // As the VST3 and LV2 wrappers do: set the raw value, then tell the listeners.
        enable.setValue (c.hostValue);
        enable.sendValueChangedMessageToListeners (c.hostValue);
        // Exact comparison: the stored normalised value must be exactly 0 or 1, never the host's
        // value in between.
        EXPECT_EQ (enable.getValue(), c.expected) << c.hostValue;
        EXPECT_EQ (p->getGlobalEnable()->get(), c.expected == 1.0f) << c.hostValue;

        juce::MemoryBlock state;
        p->getStateInformation (state);
        auto restored = makeStateProduct();
        // Starting the restored product at the opposite state makes the restore have to move the
        // switch.
        restored->getGlobalEnable()->setValueNotifyingHost (1.0f - c.expected);
        restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*restored->getGlobalEnable()).getValue(),
                   enable.getValue())
            << c.hostValue;
    }
}

TEST (HostState, ProcessingInstructionInsideAnElementIsRefusedInsteadOfHangingTheParser)
{
    // The library's parser skips "<?...?>" inside an element as white space, then rolls back to
    // before it when text follows, and loops there for ever. A damaged preset or state must be
    // refused instead; one in the prolog stays fine.
    struct Case
    {
        const char* text;
        bool parses;
    };
    // The first two place a processing instruction inside an element with text after it, so they
    // must be refused; the third has it in the prolog and must parse.
    const Case cases[] = {
        {"<a><b/><?xml?>744808197\"/></a>", false},
        {"<a><?pi?>text</a>", false},
        {"<?xml version=\"1.0\"?><a><b/></a>", true},
    };

    for (const auto& c : cases)
    {
        bool parsed = false;
        juce::String error;
        // The parse runs under runWithWatchdog, whose result must be true; the ASSERT ends the
        // test at once otherwise.
        ASSERT_TRUE (runWithWatchdog ([&] { parsed = XmlInput::parseDocument (c.text, error) != nullptr; })) << c.text;
        // error is shown on failure to say why a document was refused.
        EXPECT_EQ (parsed, c.parses) << c.text << ": " << error;
    }
}

} // namespace host_state_tests

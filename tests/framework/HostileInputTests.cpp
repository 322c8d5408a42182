/*
 * Feeds the state reader and the preset manager documents, folders and file names built to crash,
 * hang or bloat them, then checks what comes out. A document reaches the product two ways: as a
 * host chunk through setStateInformation, and as a preset file loaded by a LoadPresetAction
 * through a TargetedUndoManager. Most cases run both ways. Each test works in fresh folders from
 * ScopedPresetFolders and makes its product with makeStateProduct. After changing files on disk it
 * calls PresetDirectoryWatcher::getInstance()->update() before reading the preset list, and it
 * judges results by the next save's text (stateText) or by listings of the folders (listTree).
 */
#include "framework/LoadPresetAction.h"
#include "framework/StandaloneSettings.h"
#include "framework/StateReader.h"
#include "framework/StateTestProduct.h"
#include "framework/TargetedUndoManager.h"
#include "framework/XmlInput.h"
#include "support/AllocationCounter.h"
#include "support/HostileStates.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostile_input_tests
{

// What a user may download, or a damaged session may hand the plug-in: documents built to crash,
// hang or bloat it, preset folders whose links lead elsewhere, and names that pass for others.

using namespace testing_support;

namespace
{
/** The stack some hosts give the worker threads that restore a state. */
constexpr size_t smallStackBytes = 256 * 1024;

/** Runs the work on a thread with a small stack and waits for it; a stack overflow ends the
    program, so the test fails instead of passing. */
void runOnSmallStack (std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    // At 262,144 bytes, a reader that used even one stack frame per nested element would overflow
    // on the 100,000-deep cases, since that leaves under 3 bytes per level.
    pthread_attr_setstacksize (&attributes, smallStackBytes);

    pthread_t thread;
    // The thread body is a lambda without captures, so it converts to the plain function pointer
    // that pthread_create takes. The job is the address of work, which stays alive because this
    // function waits for the thread before it returns.
    const auto started = pthread_create (
        &thread, &attributes,
        [] (void* job) -> void*
        {
            (*static_cast<std::function<void()>*> (job))();
            return nullptr;
        },
        &work);
    // Destroying the attributes once the call has returned does not touch the thread already
    // started.
    pthread_attr_destroy (&attributes);
    // ASSERT_EQ returns from this function on failure, so when no thread started, nothing is
    // joined and the work never runs.
    ASSERT_EQ (started, 0);

    // Made after the thread has started and held across the join, so it covers the time spent
    // waiting for the work.
    const ScopedWatchdog watchdog ("a hostile document on a worker thread");
    // Once the join returns, everything the work wrote, such as the visit count, can be read by
    // the caller.
    pthread_join (thread, nullptr);
}

// For example, repeated ("<a>", 3) gives "<a><a><a>"; the deep cases pass 100,000 here for nesting
// and 65,536 for long names.
juce::String repeated (const char* text, int times) { return juce::String::repeatedString (text, times); }

/** `count` elements made by `element` (given its index) inside a root, with the gain at 9 first. */
juce::String manyElements (int count, std::function<juce::String (int)> element)
{
    juce::MemoryOutputStream out;
    // The known gain element comes before any filler, so an applied case shows as the gain reading
    // 9 whatever becomes of the elements after it.
    out << "<Dulp><PARAM id=\"paramGain\" value=\"9\"/>";
    for (int i = 0; i < count; ++i)
        out << element (i);
    out << "</Dulp>";
    return out.toString();
}

/** `count` attributes of few distinct names (a1 to a9, repeated), as the parser keeps them all. */
juce::String manyAttributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " a" << (i % 9 + 1) << "=\"" << i << "\"";
    return out.toString();
}

// The one known parameter the documents set. A load counts as applied when paramGain reads 9 after
// starting from another value.
const juce::String gainAtNine = R"(<PARAM id="paramGain" value="9"/>)";
constexpr int deep = 100000;

/** A text of these bytes as they are, UTF-8 or not, as a host's state reaches the plug-in. */
juce::String bytes (const std::string& raw)
{
    // The byte count is passed, so the text is taken whole, even past a NUL byte.
    return juce::String::fromUTF8 (raw.data(), static_cast<int> (raw.size()));
}

/** An upper bound of the elements a text can hold: each needs a '<'. */
size_t elementsIn (const juce::String& text)
{
    size_t count = 0;
    // end points one past the last UTF-8 byte, so the scan covers the whole text without relying
    // on a terminator.
    const auto* end = text.toRawUTF8() + text.getNumBytesAsUTF8();
    // memchr finds the next '<' from p, and ++p steps past it, so each '<' counts once.
    // "<a><b/></a>" gives 3. Closing tags and any '<' inside comments or values count too, which
    // keeps this an upper bound.
    for (auto* p = text.toRawUTF8();
         (p = static_cast<const char*> (std::memchr (p, '<', static_cast<size_t> (end - p)))) != nullptr; ++p)
        ++count;
    return count;
}

// getValue gives the normalised value, so every parameter must end finite and within 0 to 1
// whatever the document held; a NaN fails std::isfinite.
void expectEveryParameterFiniteAndInRange (StateTestProduct& p, const char* why)
{
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
            << parameter->getName (100) << ": " << why;
    }
}

// The next save's text as a host would get it: the chunk's first 8 bytes are skipped and its last
// byte is left out, so a chunk of 100 bytes yields 91 bytes of text.
juce::String stateText (StateTestProduct& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                   static_cast<int> (chunk.getSize()) - 9);
}
} // namespace

//==============================================================================
TEST (HostileInput, DocumentsBuiltToCrashHangOrBloatAreRefusedOrAppliedSafelyOnASmallStack)
{
    // A document, the reason it is hostile, and whether it must be applied (the gain ends at 9 and
    // the save stays within the kept-unknown limit) or refused (the save text is exactly as it was
    // before the load).
    struct Case
    {
        const char* why;
        juce::String text;
        bool applied;
    };

    // Entity a is "ha", and each of b to j holds ten references to the one before it. So b expands
    // to 10 copies of "ha", c to 100, and j to 1,000,000,000: about two billion characters from a
    // few hundred bytes.
    juce::String billionLaughs = "<!DOCTYPE Dulp [<!ENTITY a \"ha\">";
    for (char name = 'b'; name <= 'j'; ++name)
    {
        // For name 'c' this builds "&b;", a NUL-terminated reference to the entity declared one
        // step earlier.
        const char previous[] = {'&', static_cast<char> (name - 1), ';', 0};
        billionLaughs << "<!ENTITY " << juce::String::charToString (name) << " \"" << repeated (previous, 10) << "\">";
    }
    // Only the gain's value refers to &j;, so reading that one attribute would mean expanding the
    // whole chain.
    billionLaughs << "]><Dulp><PARAM id=\"paramGain\" value=\"&j;\"/></Dulp>";

    // Each call gives a distinct id (unknown0, unknown1 and so on), so the filler elements are not
    // duplicates of one another.
    const auto unknownParameter = [] (int i) { return "<PARAM id=\"unknown" + juce::String (i) + "\" value=\"1\"/>"; };

    // The cases marked true are hostile only in size or shape and must still set the gain to 9.
    // Among them are text after the root has closed, nesting inside a comment or CDATA, and stray
    // bytes in a value. By contrast, the 50 MB case is 1,700,000 copies of a 31-byte element,
    // about 52,700,000 bytes, and must be refused.
    const Case cases[] = {
        {"an ordinary document", "<Dulp>" + gainAtNine + "</Dulp>", true},
        {"an entity that refers to itself",
         R"(<!DOCTYPE Dulp [<!ENTITY e "&xe;">]><Dulp><PARAM id="paramSaturation" value="&e;"/></Dulp>)", false},
        {"closing tags in the document type, then a deep body",
         "<!DOCTYPE Dulp [" + repeated ("</a>", deep) + "]><Dulp>" + repeated ("<a>", deep) + repeated ("</a>", deep) +
             gainAtNine + "</Dulp>",
         false},
        {"closing tags in an entity's value, then a deep body",
         "<!DOCTYPE Dulp [<!ENTITY z \"" + repeated ("</a>", deep) + "\">]><Dulp>" + repeated ("<a>", deep) +
             repeated ("</a>", deep) + gainAtNine + "</Dulp>",
         false},
        {"a billion laughs", billionLaughs, false},
        {"a SYSTEM document type", "<!DOCTYPE Dulp SYSTEM \"/etc/passwd\"><Dulp>" + gainAtNine + "</Dulp>", false},
        {"a SYSTEM entity",
         R"(<!DOCTYPE Dulp [<!ENTITY x SYSTEM "file:///etc/passwd">]><Dulp><PARAM id="paramGain" value="&x;"/></Dulp>)",
         false},
        {"a parameter entity",
         R"(<!DOCTYPE Dulp [<!ENTITY % p "<!ENTITY e '9'>"> %p;]><Dulp><PARAM id="paramGain" value="&e;"/></Dulp>)",
         false},
        {"an entity declared without a document type", "<!ENTITY e \"9\"><Dulp>" + gainAtNine + "</Dulp>", false},
        {"an undeclared entity", R"(<Dulp><PARAM id="paramGain" value="&e;"/></Dulp>)", false},
        {"a character reference to nothing", R"(<Dulp><PARAM id="paramGain" value="&#0;"/></Dulp>)", false},
        {"a character reference to half a surrogate pair", R"(<Dulp><PARAM id="paramGain" value="&#xD800;"/></Dulp>)",
         false},
        {"a character reference beyond Unicode", R"(<Dulp><PARAM id="paramGain" value="&#x110000;"/></Dulp>)", false},
        {"a character reference too long", R"(<Dulp><PARAM id="paramGain" value="&#99999999999;"/></Dulp>)", false},
        {"a character reference that is not a number", R"(<Dulp><PARAM id="paramGain" value="&#xZZ;"/></Dulp>)", false},
        {"a character reference without its end",
         "<Dulp><PARAM id=\"paramGain\" value=\"&#57\"/>" + repeated ("<a>", deep) + "</Dulp>", false},
        {"a character reference to a digit", R"(<Dulp><PARAM id="paramGain" value="&#57;"/></Dulp>)", true},
        {"elements nested 100,000 deep", "<Dulp>" + gainAtNine + repeated ("<a>", deep), false},
        {"nested elements whose attributes hold '>'", "<Dulp>" + gainAtNine + repeated ("<a x='>'>", deep), false},
        {"nested elements whose tags hide their '>' in a comment",
         "<Dulp>" + gainAtNine + repeated ("<a <!-- /> --> >", deep) + "</Dulp>", false},
        {"nested elements behind a quote outside an attribute",
         "<Dulp>" + gainAtNine + "<a '" + repeated ("<b>", deep) + "'></Dulp>", false},
        {"closing tags before the root, then a deep body",
         repeated ("</a>", deep) + "<Dulp>" + gainAtNine + repeated ("<a>", deep), false},
        {"a processing instruction inside an element",
         "<Dulp>" + gainAtNine + "<?pi?>" + repeated ("<a>", deep) + "</Dulp>", false},
        {"a deep body after the root has closed", "<Dulp>" + gainAtNine + "</Dulp>" + repeated ("<a>", deep) + ">",
         true},
        {"deep nesting inside a comment", "<Dulp><!--" + repeated ("<a>", deep) + "-->" + gainAtNine + "</Dulp>", true},
        {"deep nesting inside CDATA", "<Dulp><![CDATA[" + repeated ("<a>", deep) + "]]>" + gainAtNine + "</Dulp>",
         true},
        {"100,000 distinct tag names", manyElements (100000, [] (int i) { return "<t" + juce::String (i) + "/>"; }),
         false},
        {"a 50 MB document of unknown parameters",
         "<Dulp>" + gainAtNine + repeated (R"(<PARAM id="unknown" value="1"/>)", 1700000) + "</Dulp>", false},
        {"2 MB of unknown parameters", manyElements (65000, unknownParameter), true},
        {"2 MB of one known parameter repeated",
         manyElements (65000, [] (int) { return juce::String (R"(<PARAM id="paramGain" value="-5"/>)"); }), true},
        {"100,000 attributes on the root", "<Dulp " + manyAttributes (100000) + ">" + gainAtNine + "</Dulp>", false},
        {"one attribute more than an element may carry",
         "<Dulp>" + gainAtNine + "<LATER " + manyAttributes (XmlInput::maxAttributesPerElement + 1) + "/></Dulp>",
         false},
        {"200 unknown elements with as many attributes as allowed, twice what may be kept",
         manyElements (200, [] (int) { return "<LATER " + manyAttributes (XmlInput::maxAttributesPerElement) + "/>"; }),
         true},
        {"a binary attribute that claims 2 GB",
         R"(<Dulp><PARAM id="paramGain" value="9" base64:blob="2000000000.AAAA"/></Dulp>)", false},
        {"a binary attribute on the root that claims a negative size",
         R"(<Dulp base64:blob="-1.A">)" + gainAtNine + "</Dulp>", false},
        {"a root tag of 64 KB", "<" + repeated ("D", 65536) + ">" + gainAtNine + "</" + repeated ("D", 65536) + ">",
         false},
        {"an attribute name of 64 KB", "<Dulp>" + gainAtNine + "<LATER " + repeated ("a", 65536) + "=\"1\"/></Dulp>",
         false},
        // As random changes to a saved state made it: the value ends in stray bytes.
        {"stray bytes read as '&' in a parameter's value",
         "<Dulp>" + gainAtNine + bytes ("<PARAM id=\"paramMix\" value=\"0\xbb\x87\xa6\"/>") + "</Dulp>", true},
    };

    // The root given an attribute of bytes that are not UTF-8, which the library's decoder reads as
    // other characters. A file's reader turns stray bytes into Windows-1252 characters, but takes
    // overlong forms as they are.
    std::vector<Case> allCases (std::begin (cases), std::end (cases));
    // Every shape from hostile_states is added as an applied case: the ordinary document with one
    // odd root attribute, which must not stop the gain from being read.
    for (const auto& shape : hostile_states::shapes())
        allCases.push_back ({shape.what,
                             bytes (hostile_states::withRootAttribute (
                                 ("<Dulp>" + gainAtNine + "</Dulp>").toStdString(), shape.attribute)),
                             true});

    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    // One undo manager serves every case; each preset-file load goes through it as a
    // LoadPresetAction.
    TargetedUndoManager undo (p.get());
    const auto presetFile = folders.userDir().getChildFile ("Hostile" + PresetManager::fileExtension);
    // A placeholder, so a preset of this name exists when the folder is scanned. Each case later
    // overwrites its bytes, and the load reads them under the same id.
    presetFile.replaceWithText ("<Dulp/>");
    PresetDirectoryWatcher::getInstance()->update();
    const auto presetId = p->presets().findPreset ({}, "Hostile").id;
    // An id of 0 means the scan did not find the file, in which case every preset-file pass would
    // test nothing.
    ASSERT_NE (presetId, 0);

    for (const auto& c : allCases)
    {
        // Every document goes once as a host chunk and once as a preset file's bytes, since the
        // two paths read text by different means.
        for (const auto throughPresetFile : {false, true})
        {
            const auto path = juce::String (c.why) + (throughPresetFile ? ", as a preset file" : ", as a host state");
            // Resetting to -12 before each load means an applied document visibly moves the gain
            // to 9 and a refused one leaves it at -12, so no case can pass on the previous case's
            // result.
            p->setPlain ("paramGain", -12.0f);
            // Taken after the reset, so a refused load must leave the save unchanged, byte for
            // byte.
            const auto before = stateText (*p);

            // Only the host path needs a chunk; hostChunkOf wraps the text as a host's saved state
            // would arrive.
            const auto chunk = throughPresetFile ? juce::MemoryBlock() : hostChunkOf (c.text);
            if (throughPresetFile)
                // Its bytes as they are: the library writes a text that is not UTF-8 only as far
                // as what it decodes counts.
                ASSERT_TRUE (presetFile.replaceWithData (c.text.toRawUTF8(), std::strlen (c.text.toRawUTF8())));

            // Written on the worker thread and read after runOnSmallStack has joined it.
            std::size_t visits = 0;
            runOnSmallStack (
                [&]
                {
                    // The counter is kept per thread, so it is read on the worker before and after
                    // the load; the test's own thread would see none of the load's visits.
                    const auto start = StateReader::elementsVisitedOnThisThread();

                    if (!throughPresetFile)
                        p->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                    else
                        try
                        {
                            // The undo manager is handed the new action and runs it; a refused
                            // file throws PresetException out of perform.
                            undo.perform (new LoadPresetAction (undo.target, presetId));
                        }
                        catch (const PresetException&)
                        {
                            // A refused file is reported to the user; the test looks at the state.
                        }

                    visits = StateReader::elementsVisitedOnThisThread() - start;
                });

            expectEveryParameterFiniteAndInRange (*p, path.toRawUTF8());
            // Each '<' may account for at most two visits, plus 64 for fixed work. The billion
            // laughs document holds 14 '<', so its load may visit at most 92 elements, however
            // much its entities would expand.
            EXPECT_LE (visits, 2 * elementsIn (c.text) + 64)
                << path << ": the load's work grows faster than the document";

            if (c.applied)
            {
                EXPECT_NEAR (p->plain ("paramGain"), 9.0f, 1e-5f) << path;
                // An applied document may add to the next save at most maxKeptUnknownBytes of
                // unknown content, with 4,096 bytes left for the known parameters and the root;
                // the 2 MB filler cases depend on this cap.
                EXPECT_LT (stateText (*p).getNumBytesAsUTF8(), StateReader::maxKeptUnknownBytes + 4096)
                    << path << ": the next save carries what the document held beyond the limits";
            }
            else
            {
                // A refused document must leave the whole save as it was, not only the parameters,
                // so none of its content may be kept for later.
                EXPECT_EQ (stateText (*p), before) << path << ": a refused document changed the state";
            }
        }
    }
}

// Unknown content is kept for later saves, but both the number of kept elements and their total
// bytes are capped, and no unknown element is read as a parameter even when it carries a
// parameter's id.
TEST (HostileInput, UnknownElementsAreKeptUpToTheirLimitsAndNeverTakeAParameterOver)
{
    ScopedPresetFolders folders;
    auto p = makeStateProduct();

    // Twice the count allowed; the first ones are kept, in order.
    const auto many = manyElements (2 * StateReader::maxKeptUnknownElements,
                                    [] (int i) { return "<PARAM id=\"later" + juce::String (i) + "\" value=\"1\"/>"; });
    // setStateXml with hostState reads an already parsed document as a host state is read, without
    // the chunk wrapper.
    p->setStateXml (*juce::parseXML (many), DulpAudioProcessor::hostState);
    auto saved = juce::parseXML (stateText (*p));
    EXPECT_NE (saved->getChildByAttribute ("id", "later0"), nullptr);
    // With a limit of N, later0 through later(N-1) survive and laterN, the first one past the
    // limit, is gone: the earliest elements are the ones kept, with none skipped in between.
    EXPECT_NE (saved->getChildByAttribute ("id", "later" + juce::String (StateReader::maxKeptUnknownElements - 1)),
               nullptr);
    EXPECT_EQ (saved->getChildByAttribute ("id", "later" + juce::String (StateReader::maxKeptUnknownElements)),
               nullptr);

    // One element larger than all that may be kept is dropped; a small one after it stays.
    const auto huge = "<Dulp><LATER text=\"" + repeated ("x", static_cast<int> (StateReader::maxKeptUnknownBytes)) +
                      "\"/><LATER text=\"small\"/>" + gainAtNine + "</Dulp>";
    // The first LATER holds maxKeptUnknownBytes of text plus its markup, so it cannot fit even
    // alone; the small element behind it must still be kept.
    p->setStateXml (*juce::parseXML (huge), DulpAudioProcessor::hostState);
    saved = juce::parseXML (stateText (*p));
    // One child per parameter plus two, so the huge element is absent and nothing else was added.
    EXPECT_EQ (saved->getNumChildElements(), p->getParameters().size() + 2) << "the small one and the preset";
    EXPECT_EQ (saved->getChildByName ("LATER")->getStringAttribute ("text"), "small");

    // An element of another type that carries a parameter's ID would be bound to the parameter in
    // place of its PARAM.
    const auto impostor = R"(<Dulp><OTHER id="paramGain" value="nan"/><PARAM id="paramGain" value="7"/></Dulp>)";
    // OTHER comes first with the same id and a NaN value, so a reader that matched on the id alone
    // would reach it before the PARAM.
    p->setStateXml (*juce::parseXML (impostor), DulpAudioProcessor::hostState);
    // The gain takes the PARAM's 7, so the NaN never reached the parameter.
    EXPECT_NEAR (p->plain ("paramGain"), 7.0f, 1e-5f);
    // The impostor is not kept as unknown content either.
    EXPECT_EQ (juce::parseXML (stateText (*p))->getChildByName ("OTHER"), nullptr);
}

/** The saved state's elements, each on a line of its own, sorted, without the PRESET element that
    names the current preset: two states hold the same when these are equal, whatever their order. */
juce::String elementsOf (const juce::String& state)
{
    const auto xml = juce::parseXML (state);
    // An unparsable state gives empty text, which compares equal only to another unparsable state.
    if (xml == nullptr)
        return {};

    juce::StringArray lines;
    // The root is represented by its tag name alone, so root attributes take no part in the
    // comparison.
    lines.add (xml->getTagName());
    for (auto* child : xml->getChildIterator())
        if (!child->hasTagName ("PRESET"))
            lines.add (child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    // Sorting makes the result independent of the order the children were saved in; false asks for
    // a case-sensitive sort.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// Oddly written values and extra content must not make the next save grow beyond a fresh save plus
// the unknown-content allowance, and whatever is kept must come back unchanged from a reload.
TEST (HostileInput, ALaterSaveIsNoLargerThanAFreshOnePlusWhatUnknownElementsMayKeep)
{
    struct Case
    {
        const char* why;
        juce::String text;
        bool keepsUnknown; // else the save equals a fresh one's
    };

    // Wraps a value's text in a one-parameter document, so the first four cases differ only in how
    // 9 is written.
    const auto wide = [] (const juce::String& value)
    { return "<Dulp><PARAM id=\"paramGain\" value=\"" + value + "\"/></Dulp>"; };

    // The 20,000-character spellings must read as 9 yet leave a save equal to a fresh one. The
    // note attribute and the 2,000 children hang off a known PARAM, so none of them may be carried
    // into the save.
    const Case cases[] = {
        {"a value written with 20,000 leading zeros", wide (repeated ("0", 20000) + "9"), false},
        {"a value written with 20,000 trailing zeros", wide ("9." + repeated ("0", 20000)), false},
        {"a value written with a long exponent", wide ("9e" + repeated ("0", 20000)), false},
        {"a value written with a sign and spaces", wide ("  +9.0  "), false},
        {"a parameter carrying a 100 KB attribute",
         R"(<Dulp><PARAM id="paramGain" value="9" note=")" + repeated ("x", 100000) + "\"/></Dulp>", false},
        {"a parameter carrying 2,000 children",
         R"(<Dulp><PARAM id="paramGain" value="9">)" + repeated ("<CHILD text=\"0123456789\"/>", 2000) +
             "</PARAM></Dulp>",
         false},
        {"a later version's 1 MB of unknown elements",
         manyElements (30000, [] (int i) { return "<LATER id=\"later" + juce::String (i) + "\" value=\"1\"/>"; }),
         true},
        {"a root with as many 1 KB attributes as allowed",
         "<Dulp" +
             []
             {
                 juce::String attributes;
                 // Exactly maxAttributesPerElement attributes of about 1,030 bytes each: the root
                 // is not refused, and the save must still fit the bound checked below.
                 for (int i = 0; i < XmlInput::maxAttributesPerElement; ++i)
                     attributes << " a" << i << "=\"" << repeated ("v", 1024) << "\"";
                 return attributes;
             }() +
             ">" + gainAtNine + "</Dulp>",
         true},
        // Each replaced byte is saved as "&#65533;", 8 bytes.
        {"a root attribute of 22,000 bytes that are not UTF-8",
         bytes ("<Dulp junk=\"" + std::string (22000, '\xff') + "\">") + gainAtNine + "</Dulp>", true},
        {"a later version's element holding 22,000 bytes that are not UTF-8",
         "<Dulp>" + gainAtNine + bytes ("<LATER text=\"" + std::string (22000, '\xbc') + "\"/>") + "</Dulp>", true},
    };

    for (const auto& c : cases)
    {
        for (const auto throughPresetFile : {false, true})
        {
            const auto path = juce::String (c.why) + (throughPresetFile ? ", as a preset file" : ", as a host state");
            // Fresh folders for each pass, so a preset file written in one pass cannot be seen in
            // the next.
            ScopedPresetFolders folders;

            // The value the document holds is the one the parameter has already: nothing moves,
            // so only what the state keeps of the text can make the save grow.
            auto fresh = makeStateProduct();
            fresh->setPlain ("paramGain", 9.0f);
            auto p = makeStateProduct();
            p->setPlain ("paramGain", 9.0f);

            if (throughPresetFile)
            {
                // Its bytes as they are.
                ASSERT_TRUE (folders.userDir()
                                 .getChildFile ("Wide" + PresetManager::fileExtension)
                                 .replaceWithData (c.text.toRawUTF8(), std::strlen (c.text.toRawUTF8())));
                // Rescans so the file just written is listed before findPreset looks it up by
                // name.
                PresetDirectoryWatcher::getInstance()->update();
                TargetedUndoManager undo (p.get());
                // Not wrapped in try: every document here must also load from a file, so a
                // PresetException fails the test.
                undo.perform (new LoadPresetAction (undo.target, p->presets().findPreset ({}, "Wide").id));
            }
            else
            {
                const auto chunk = hostChunkOf (c.text);
                p->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            }

            // Both the old value and the document's value are 9, so any other reading means the
            // load moved the gain.
            EXPECT_NEAR (p->plain ("paramGain"), 9.0f, 1e-5f) << path;
            const auto saved = stateText (*p);
            // A product that loaded nothing, with the same gain, is the yardstick for the save.
            const auto expected = stateText (*fresh);

            // The bound is a fresh save plus maxKeptUnknownBytes plus 8 bytes for each element
            // that may be kept. Kept whole, the 22,000 replaced bytes of the last two cases would
            // need 176,000 bytes in the save, so they must be cut to fit the bound as written out.
            if (c.keepsUnknown)
            {
                // The whole save, the root's attributes included, as the host keeps it.
                EXPECT_LE (saved.getNumBytesAsUTF8(), expected.getNumBytesAsUTF8() + StateReader::maxKeptUnknownBytes +
                                                          static_cast<size_t> (StateReader::maxKeptUnknownElements) * 8)
                    << path;

                // What is kept is kept again as it is: every later save is the same.
                auto again = makeStateProduct();
                // Feeding the save back in as a host state shows that what was kept is not
                // re-encoded or trimmed again on a second load.
                const auto chunk = hostChunkOf (saved);
                again->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                EXPECT_EQ (stateText (*again), saved) << path << ": a second save differs";
            }
            else
            {
                // Sorted element sets are compared instead of raw text, so child order and the
                // PRESET element do not matter, but any attribute or child taken from the document
                // does.
                EXPECT_EQ (elementsOf (saved), elementsOf (expected))
                    << path << ": the save keeps the text that came in";
            }
        }
    }
}

//==============================================================================
namespace
{
/** Every file and link below a folder, with what it holds, one line each: two listings are equal
    when nothing below the folder changed. Links are listed, not followed. */
juce::String listTree (const juce::File& folder)
{
    juce::StringArray lines;

    // true makes the walk recursive, and findFilesAndDirectories lists folders too, so even an
    // added empty folder changes the listing.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        // Relative paths keep the temporary root's own location out of the listing.
        auto line = file.getRelativePathFrom (folder);

        // A link shows its target, so repointing a link counts as a change. A file shows its whole
        // contents, so rewriting it counts even at the same path. A folder shows only its path.
        if (file.isSymbolicLink())
            line << " -> " << file.getNativeLinkedTarget();
        else if (!entry.isDirectory())
            line << ": " << file.loadFileAsString();

        lines.add (line);
    }

    // The walk's order is not fixed, so lines are sorted before two listings are compared.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// Only user presets are taken, kept in the order getPresets gives them, so comparing against an
// expected list also checks that order.
juce::StringArray userPresetNames (PresetManager& presets)
{
    juce::StringArray names;
    for (const auto& info : presets.getPresets())
        if (info.isUserPreset)
            names.add (info.name);
    return names;
}

// How the user folder is prepared: the first three layouts plant a symbolic link, and the last
// removes write permission.
enum Layout
{
    linkedFolder,
    linkedFile,
    linkToAParent,
    readOnlyFolder
};

// Run in this order by checkEveryOperation; their numbers, 0 for scan up to 4 for renameOutside,
// appear in failure messages.
enum Operation
{
    scan,
    save,
    overwrite,
    remove,
    renameOutside
};

struct LayoutCase
{
    Layout layout;
    const char* why;
    juce::StringArray listed; // the user presets a scan shows
};

/** Sets the layout up in fresh folders, runs each operation on it, and checks that nothing outside
    the user folder (nor inside it, when it is read only) changed. */
void checkEveryOperation (const LayoutCase& c)
{
    // Each operation starts from freshly made folders, so one operation's effects cannot hide, or
    // cause, a failure in the next.
    for (const auto operation : {scan, save, overwrite, remove, renameOutside})
    {
        const auto why = juce::String (c.why) + ", operation " + juce::String (static_cast<int> (operation));
        ScopedPresetFolders folders;
        const auto outside = folders.root.getChildFile ("outside");
        // The outside folder holds a valid preset and a plain file; any write through a link would
        // change one of them or add a file beside them.
        ScopedPresetFolders::write (outside.getChildFile ("victim.Dulppr"), "<Dulp>" + gainAtNine + "</Dulp>");
        ScopedPresetFolders::write (outside.getChildFile ("notes.txt"), "keep");
        const auto user = folders.userDir();

        switch (c.layout)
        {
        case linkedFolder:
            // Puts a link named linked in the user folder pointing at the outside folder, so the
            // outside preset is reachable through the user folder.
            outside.createSymbolicLink (user.getChildFile ("linked"), true);
            break;
        case linkedFile:
            // A preset name in the user folder that is a link to the outside file; the expected
            // listing shows it is still offered as victim.
            outside.getChildFile ("victim.Dulppr").createSymbolicLink (user.getChildFile ("victim.Dulppr"), true);
            break;
        case linkToAParent:
            // Links the temporary root, which holds the user folder itself, so following it would
            // lead back into the user folder and out to the outside folder.
            folders.root.createSymbolicLink (user.getChildFile ("up"), true);
            break;
        case readOnlyFolder:
            // The preset is written before write permission is removed, so a scan lists it and
            // remove and overwrite have a file to try.
            ScopedPresetFolders::write (user.getChildFile ("mine.Dulppr"), "<Dulp/>");
            user.setReadOnly (true);
            break;
        }

        // Both listings are taken before the product exists, so anything it does when it is made
        // also counts as a change.
        const auto outsideBefore = listTree (outside);
        const auto userBefore = listTree (user);
        auto p = makeStateProduct();
        auto& presets = p->presets();
        PresetDirectoryWatcher::getInstance()->update();
        EXPECT_EQ (userPresetNames (presets), c.listed) << why;

        // Some layouts are expected to refuse, so only PresetException is swallowed; any other
        // exception still fails the test.
        const auto attempt = [&] (std::function<void()> action)
        {
            try
            {
                action();
            }
            catch (const PresetException&)
            {
                // Refused: reported to the user, nothing written.
            }
        };

        switch (operation)
        {
        case scan:
            break;
        case save:
            // Saves under the outside file's name; in the linkedFile layout that name is the link
            // in the user folder.
            attempt ([&] { presets.savePreset ("victim"); });
            break;
        case overwrite:
            // The first save creates or meets the file, and the second, after the gain moves to 3,
            // must overwrite it with different content.
            attempt ([&] { presets.savePreset ("victim"); });
            p->setPlain ("paramGain", 3.0f);
            attempt ([&] { presets.savePreset ("victim"); });
            break;
        case remove:
            // Every user preset is offered for deletion, including one reached through a link,
            // whose target outside must survive.
            for (const auto& info : presets.getPresets())
                if (info.isUserPreset)
                    attempt ([&] { presets.deleteUserPreset (info.id); });
            break;
        case renameOutside:
            // The test itself changes the outside folder here, so the outside listing would
            // differ; continue skips the checks that compare it.
            outside.getChildFile ("victim.Dulppr").moveFileTo (outside.getChildFile ("moved.Dulppr"));
            PresetDirectoryWatcher::getInstance()->update();
            // Renaming a file outside must not make a preset appear under the new name in the user
            // list.
            EXPECT_EQ (userPresetNames (presets).contains ("moved"), false) << why;
            continue;
        }

        // Rescans after the operation, so anything it wrote is seen before the trees are compared.
        PresetDirectoryWatcher::getInstance()->update();
        EXPECT_EQ (listTree (outside), outsideBefore) << why << ": something outside the user folder changed";

        // Only the read-only folder must stay wholly as it was; in the other layouts, saving into
        // the user folder is allowed.
        if (c.layout == readOnlyFolder)
            EXPECT_EQ (listTree (user), userBefore) << why << ": the read-only user folder changed";

        // Every user preset that is not itself a link must lie inside the user folder, so nothing
        // reached through a folder link is listed.
        for (const auto& info : presets.getPresets())
            if (info.isUserPreset && !juce::File (info.filePath).isSymbolicLink())
                EXPECT_TRUE (PresetDirectoryWatcher::isInsideFolder (juce::File (info.filePath), user))
                    << why << ": " << info.filePath;
    }
}
} // namespace

TEST (HostileInput, NoPresetOperationChangesAnythingOutsideThePresetFoldersThroughALink)
{
    const LayoutCase layouts[] = {
        {linkedFolder, "a folder in the user folder that links to another folder", {}},
        {linkedFile, "a preset in the user folder that links to a file elsewhere", {"victim"}},
        {linkToAParent, "a folder in the user folder that links to a folder above it", {}},
    };

    for (const auto& c : layouts)
        checkEveryOperation (c);
}

// Kept apart from the link layouts so that it alone is skipped when running as the superuser.
TEST (HostileInput, AUserFolderWithoutWritePermissionIsLeftAsItIs)
{
    // The superuser writes into any folder: there would be nothing to refuse.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as the superuser";

    // A scan still lists mine, which was written before the folder lost write permission.
    checkEveryOperation ({readOnlyFolder, "a user folder without write permission", {"mine"}});
}

// Odd entries in the user folder must not block a read, must not be listed, and must not send the
// next save out of the folder or leave a temporary file behind.
TEST (HostileInput, EntriesPlantedInTheUserFolderNeitherHangALoadNorLeadASaveOutside)
{
    enum Entry
    {
        danglingLinkAtTheOldTemporaryName,
        danglingLinkAtThePresetsName,
        fifo,
        linkToAnEndlessDevice,
        folderWithThePresetExtension,
        presetTurnedIntoAFifoAfterTheScan,
    };

    struct Case
    {
        Entry entry;
        const char* why;
        juce::StringArray listed; // the user presets a scan shows
    };

    // Only the last case lists a preset, since its file was a plain preset when the scan ran.
    const Case cases[] = {
        {danglingLinkAtTheOldTemporaryName, "a dangling link named as the temporary file once was", {}},
        {danglingLinkAtThePresetsName, "a dangling link named as the preset saved", {}},
        {fifo, "a FIFO named as a preset", {}},
        {linkToAnEndlessDevice, "a link to an endless device named as a preset", {}},
        {folderWithThePresetExtension, "a folder named as a preset", {}},
        {presetTurnedIntoAFifoAfterTheScan, "a preset replaced by a FIFO after the scan", {"late"}},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        const auto outside = folders.root.getChildFile ("outside");
        ScopedPresetFolders::write (outside.getChildFile ("notes.txt"), "keep");
        const auto user = folders.userDir();
        // Never created, so every link to it dangles; a save that followed such a link would
        // create it.
        const auto target = outside.getChildFile ("planted.Dulppr");

        switch (c.entry)
        {
        case danglingLinkAtTheOldTemporaryName:
            // A link named .preset.saving that points outside: a save that wrote its temporary
            // file under that name would create the target.
            ASSERT_TRUE (target.createSymbolicLink (user.getChildFile (".preset.saving"), true));
            break;
        case danglingLinkAtThePresetsName:
            // The name the save will use is already a link, which the save must replace instead of
            // writing through it.
            ASSERT_TRUE (target.createSymbolicLink (user.getChildFile ("victim.Dulppr"), true));
            break;
        case fifo:
            // A FIFO with no writer makes an ordinary open for reading wait for one, which is what
            // the watchdog below would catch.
            ASSERT_EQ (::mkfifo (user.getChildFile ("pipe.Dulppr").getFullPathName().toRawUTF8(), 0600), 0);
            break;
        case linkToAnEndlessDevice:
            // A link to /dev/zero, which never ends, so a read without a size limit would go on
            // for ever.
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (user.getChildFile ("zero.Dulppr"), true));
            break;
        case folderWithThePresetExtension:
            // A folder whose name ends in the preset extension, which must not be read as a file.
            ASSERT_TRUE (user.getChildFile ("folder.Dulppr").createDirectory());
            break;
        case presetTurnedIntoAFifoAfterTheScan:
            // A real preset at scan time; it becomes a FIFO only after the product has listed it.
            ScopedPresetFolders::write (user.getChildFile ("late.Dulppr"), "<Dulp>" + gainAtNine + "</Dulp>");
            break;
        }

        const auto outsideBefore = listTree (outside);
        // No rescan is called before the listing check, so the product's own scan when it is made
        // is what sees the planted entries.
        auto p = makeStateProduct();
        TargetedUndoManager undo (p.get());
        EXPECT_EQ (userPresetNames (p->presets()), c.listed) << c.why;

        {
            // Every load and read returns at once: nothing waits for a writer or reads for ever.
            const ScopedWatchdog watchdog (c.why);

            if (c.entry == presetTurnedIntoAFifoAfterTheScan)
            {
                const auto late = user.getChildFile ("late.Dulppr");
                ASSERT_TRUE (late.deleteFile());
                // The path keeps the id the scan gave it but is now a FIFO.
                ASSERT_EQ (::mkfifo (late.getFullPathName().toRawUTF8(), 0600), 0);
                // The load must fail with PresetException instead of waiting for a writer.
                EXPECT_THROW (
                    undo.perform (new LoadPresetAction (undo.target, p->presets().findPreset ({}, "late").id)),
                    PresetException)
                    << c.why;
            }

            // Every entry named with the preset extension, whatever its kind, must be refused by
            // readDocument; none of the planted entries is a readable document.
            for (const auto& entry : user.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            {
                juce::String error;
                if (entry.getFileName().endsWith (PresetManager::fileExtension))
                    EXPECT_EQ (XmlInput::readDocument (entry, error), nullptr) << c.why;
            }
        }

        // A distinct value of 3 shows that the saved file comes from this save and not from any
        // planted entry.
        p->setPlain ("paramGain", 3.0f);
        // The save must succeed in every case, including when the preset's own name is a dangling
        // link.
        EXPECT_NO_THROW (p->presets().savePreset ("victim")) << c.why;
        // The link target still not existing proves the save followed no link, under either name.
        EXPECT_FALSE (target.exists()) << c.why << ": the save created a file outside the user folder";
        EXPECT_EQ (listTree (outside), outsideBefore) << c.why << ": something outside the user folder changed";

        const auto saved = user.getChildFile ("victim.Dulppr");
        // A real file at the preset's own path, not a link.
        EXPECT_TRUE (saved.existsAsFile() && !saved.isSymbolicLink()) << c.why;
        EXPECT_NEAR (juce::parseXML (saved.loadFileAsString())
                         ->getChildByAttribute ("id", "paramGain")
                         ->getDoubleAttribute ("value"),
                     3.0, 1e-5)
            << c.why;

        // The pattern matches names starting with .saving-, so any match is a temporary file the
        // save left behind.
        for (const auto& entry : user.findChildFiles (juce::File::findFiles, false, ".saving-*"))
            ADD_FAILURE() << c.why << ": a temporary file is left: " << entry.getFileName();
    }
}

// Names holding invisible or control characters are listed with each such character spelled as
// <U+XXXX>, so look-alike presets differ in the list, while the shown name still leads back to the
// original file.
TEST (HostileInput, FilesWhoseNamesHideCharactersAreListedWithThemMadeVisible)
{
    struct Case
    {
        const char* why;
        juce::String onDisk; // a file name without the extension, or a factory folder's name
        juce::String shown;
    };

    const Case cases[] = {
        {"a right-to-left override",
         juce::String::fromUTF8 ("evil\xe2\x80\xae"
                                 "osla.txt"),
         "evil<U+202E>osla.txt"},
        {"a zero-width space",
         juce::String::fromUTF8 ("Warm\xe2\x80\x8b"
                                 "Bus"),
         "Warm<U+200B>Bus"},
        {"a byte order mark", juce::String::fromUTF8 ("\xef\xbb\xbfWarm"), "<U+FEFF>Warm"},
        {"a control character",
         "Warm\x01"
         "Bus",
         "Warm<U+0001>Bus"},
        {"a newline", "Warm\nBus", "Warm<U+000A>Bus"},
        {"an escape sequence", "\x1b[31mRed", "<U+001B>[31mRed"},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        // The same hidden name is used for a user file and for a factory folder, so both preset
        // names and group names are checked.
        const auto userFile =
            ScopedPresetFolders::write (folders.userDir().getChildFile (c.onDisk + PresetManager::fileExtension),
                                        "<Dulp>" + gainAtNine + "</Dulp>");
        ScopedPresetFolders::write (folders.factoryDir().getChildFile (c.onDisk).getChildFile ("Kick.Dulppr"),
                                    "<Dulp/>");
        ASSERT_TRUE (userFile.existsAsFile()) << c.why;

        auto p = makeStateProduct();
        TargetedUndoManager undo (p.get());

        // Looked up by its shown name in the user group; the path must be that of the file with
        // the hidden name.
        const auto user = p->presets().findPreset (PresetManager::userGroup, c.shown);
        EXPECT_EQ (user.filePath, userFile.getFullPathName())
            << c.why << ": the user file is listed under its visible name";
        EXPECT_NE (p->presets().findPreset (c.shown, "Kick").id, 0)
            << c.why << ": the factory folder is a visible group";

        // visibleName must leave every listed name and group unchanged, so nothing in the list
        // still holds a character it would replace.
        for (const auto& info : p->presets().getPresets())
            for (const auto& text : {info.name, info.group})
                EXPECT_EQ (text, PresetManager::visibleName (text)) << c.why << ": a listed name hides a character";

        // It loads, and saving it again writes the same file, not a second one.
        p->setPlain ("paramGain", 0.0f);
        // The gain was set to 0 first, so reaching 9 proves the file with the hidden name is the
        // one loaded.
        undo.perform (new LoadPresetAction (undo.target, user.id));
        EXPECT_NEAR (p->plain ("paramGain"), 9.0f, 1e-5f) << c.why;
        p->setPlain ("paramGain", 4.0f);
        // Saving under the shown name must write back to the file with the hidden name: one file
        // stays in the folder, and it now holds 4.0.
        p->presets().savePreset (c.shown);
        EXPECT_EQ (folders.userDir().getNumberOfChildFiles (juce::File::findFiles), 1) << c.why;
        EXPECT_TRUE (userFile.loadFileAsString().contains ("value=\"4.0\"")) << c.why;
    }
}

//==============================================================================
TEST (HostileInput, NamesThatPassForOthersAreRefusedAndNormalisedNamesAreOnePreset)
{
    // Names with direction marks, invisible characters, controls, or nothing but spaces are
    // refused, a name that fills the file-name limit exactly is allowed, and names that look the
    // same once normalised are one preset.
    struct Case
    {
        juce::String name;
        bool valid;
        const char* why;
    };

    // maxFileNameBytes minus the extension's length, so name and extension fill the file name
    // exactly; one more 'n' goes past the limit.
    const auto longest = repeated ("n", PresetManager::maxFileNameBytes - PresetManager::fileExtension.length());

    const Case cases[] = {
        {"Warm Bus", true, "a plain name"},
        {juce::String::fromUTF8 ("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"), true, "letters beyond ASCII"},
        {juce::String::fromUTF8 ("evil\xe2\x80\xaeosla.txt"), false, "a right-to-left override"},
        {juce::String::fromUTF8 ("a\xe2\x80\x8f"
                                 "b"),
         false, "a right-to-left mark"},
        {juce::String::fromUTF8 ("iso\xe2\x81\xa6late"), false, "a direction isolate"},
        {juce::String::fromUTF8 ("a\xc2\x85"
                                 "b"),
         false, "a C1 control (next line)"},
        {juce::String::fromUTF8 ("a\xc2\x9b"
                                 "b"),
         false, "a C1 control (control sequence introducer)"},
        {juce::String::fromUTF8 ("Warm\xe2\x80\x8b"
                                 "Bus"),
         false, "a zero-width space"},
        {juce::String::fromUTF8 ("Warm\xe2\x80\x8d"
                                 "Bus"),
         false, "a zero-width joiner"},
        {juce::String::fromUTF8 ("\xef\xbb\xbfWarm"), false, "a byte order mark"},
        {juce::String::fromUTF8 ("soft\xc2\xad"
                                 "hyphen"),
         false, "a soft hyphen"},
        {"tab\there", false, "a C0 control"},
        {"   ", false, "spaces only"},
        {juce::String::fromUTF8 ("\xe3\x80\x80\xc2\xa0\xe2\x80\xaf"), false,
         "ideographic, no-break and narrow no-break spaces only"},
        {juce::String::fromUTF8 ("\xe2\x80\x83\xe1\x9a\x80\xe2\x81\x9f"), false,
         "an em space, the Ogham space mark and the mathematical space only"},
        {" Warm Bus ", true, "spaces around a name"},
        {longest, true, "the longest name whose file name fits"},
        {longest + "n", false, "one byte longer than fits"},
        {repeated ("n", 241), true, "a name as long as the temporary file could not be once"},
    };

    ScopedPresetFolders folders;
    auto p = makeStateProduct();

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetManager::isValidPresetName (c.name), c.valid) << c.why;

        if (!c.valid)
        {
            // A refused name must also be refused by savePreset itself, not only by
            // isValidPresetName.
            EXPECT_THROW (p->presets().savePreset (c.name), PresetException) << c.why;
            continue;
        }

        EXPECT_NO_THROW (p->presets().savePreset (c.name)) << c.why;
        // The current preset keeps exactly the given name, so " Warm Bus " keeps its outer spaces.
        EXPECT_EQ (p->presets().getCurrentPreset().name, c.name) << c.why;
    }

    // Composed and decomposed forms look the same: one file, one entry, found by either.
    const auto composed = juce::String::fromUTF8 ("Caf\xc3\xa9");
    const auto decomposed = juce::String::fromUTF8 ("Cafe\xcc\x81");
    // The two forms must differ as strings, or the rest of the test would show nothing.
    ASSERT_NE (composed, decomposed);
    // The decomposed form is saved first and the composed one after a gain change, so the second
    // save meets a file that only normalisation marks as the same.
    p->presets().savePreset (decomposed);
    p->setPlain ("paramGain", 4.0f);
    p->presets().savePreset (composed);
    PresetDirectoryWatcher::getInstance()->update();

    int entries = 0;
    for (const auto& info : p->presets().getPresets())
        entries += PresetManager::normalisedName (info.name) == composed ? 1 : 0;
    EXPECT_EQ (entries, 1) << "two entries that look the same";
    int files = 0;
    // Not recursive: this counts every file in the user folder whose normalised name matches,
    // files from the earlier cases included.
    for (const auto& file : folders.userDir().findChildFiles (juce::File::findFiles, false))
        files += PresetManager::normalisedName (file.getFileNameWithoutExtension()) == composed ? 1 : 0;
    EXPECT_EQ (files, 1) << "two files that look the same";
    // Either spelling finds the same preset id.
    EXPECT_EQ (p->presets().findPreset ({}, decomposed).id, p->presets().findPreset ({}, composed).id);

    // Files made outside the plug-in in both forms still show as one entry, and the other takes
    // its place when its file goes away.
    folders.userDir()
        .getChildFile (juce::String::fromUTF8 ("Ol\xc3\xa9") + PresetManager::fileExtension)
        .replaceWithText ("<Dulp/>");
    // Both spellings are written straight to disk, so two files exist before the scan.
    folders.userDir()
        .getChildFile (juce::String::fromUTF8 ("Ole\xcc\x81") + PresetManager::fileExtension)
        .replaceWithText ("<Dulp/>");
    PresetDirectoryWatcher::getInstance()->update();
    const auto ole = juce::String::fromUTF8 ("Ol\xc3\xa9");
    const auto countOle = [&]
    {
        int n = 0;
        for (const auto& info : p->presets().getPresets())
            n += PresetManager::normalisedName (info.name) == ole ? 1 : 0;
        return n;
    };
    EXPECT_EQ (countOle(), 1);
    // Deletes whichever of the two files the single entry points to.
    ASSERT_TRUE (juce::File (p->presets().findPreset ({}, ole).filePath).deleteFile());
    PresetDirectoryWatcher::getInstance()->update();
    // After the rescan the remaining file takes over the entry, so the preset does not vanish
    // while a file for it still exists.
    EXPECT_EQ (countOle(), 1) << "the other file's entry appears";
}

//==============================================================================
namespace
{
/** A path below a folder whose last name is given as bytes, UTF-8 or not: such names are made and
    read with the system's calls, as JUCE cannot walk them. */
std::string rawPath (const juce::File& parent, const std::string& name)
{
    // Joins the parent's path and the name with '/', keeping the name's bytes as they are.
    return std::string (parent.getFullPathName().toRawUTF8()) + "/" + name;
}

// Fails when the path already exists; new folders get 0755 permissions.
bool makeRawFolder (const std::string& path) { return ::mkdir (path.c_str(), 0755) == 0; }

bool writeRawFile (const std::string& path, const std::string& contents)
{
    auto* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const auto written = std::fwrite (contents.data(), 1, contents.size(), file) == contents.size();
    // fclose runs even after a short write, so the file is never left open; the result is true
    // only when every byte was written and the close succeeded.
    return std::fclose (file) == 0 && written;
}

bool existsRaw (const std::string& path)
{
    struct stat status;
    // stat follows links and accepts any kind of entry, so this only tells that something is still
    // at the path.
    return ::stat (path.c_str(), &status) == 0;
}

// Group and name joined by '/', in the manager's order, which the expected lists below rely on.
juce::StringArray listedPresets (PresetManager& presets)
{
    juce::StringArray listed;
    for (const auto& info : presets.getPresets())
        listed.add (info.group + "/" + info.name);
    return listed;
}
} // namespace

// Entries whose names are not UTF-8 are planted in the user folder, a factory group and the
// factory root. They must be left out of the list and never touched, while the plain presets load,
// save and delete as usual.
TEST (HostileInput, FilesAndFoldersWhoseNamesAreNotUtf8AreLeftOutAndEveryOtherPresetWorks)
{
    // Such names come from archives unpacked with another encoding and from old disks.
    struct Case
    {
        const char* why;
        std::string name;
    };

    const Case cases[] = {
        {"the bytes FF FE at the start", "\xff\xfe-odd"},
        {"an overlong '<' in the middle", "mid\xc0\xbc"
                                          "dle"},
        {"a lone continuation byte at the end", "end\x80"},
        {"a letter in Latin-1", "caf\xe9"},
    };

    for (const auto& c : cases)
    {
        // Each odd name is planted once as a folder holding a preset, and once as a preset file.
        for (const auto asFolder : {true, false})
        {
            const auto why = juce::String (c.why) + (asFolder ? ", a folder" : ", a file");
            ScopedPresetFolders folders;
            const auto user = folders.userDir();
            const auto drums = folders.factoryDir().getChildFile ("Drums");
            const auto plain =
                ScopedPresetFolders::write (user.getChildFile ("Plain.Dulppr"), "<Dulp>" + gainAtNine + "</Dulp>");
            ScopedPresetFolders::write (drums.getChildFile ("Kick.Dulppr"), "<Dulp/>");

            std::vector<std::string> planted;
            for (const auto& parent : {user, drums, folders.factoryDir()})
            {
                // As a folder the name is used bare and holds in.<extension>; as a file it gets
                // the preset extension.
                const auto path = rawPath (parent, asFolder ? c.name : c.name + ".Dulppr");
                if (asFolder)
                {
                    ASSERT_TRUE (makeRawFolder (path)) << why;
                    ASSERT_TRUE (writeRawFile (path + "/in.Dulppr", "<Dulp/>")) << why;
                    planted.push_back (path + "/in.Dulppr");
                }
                else
                {
                    ASSERT_TRUE (writeRawFile (path, "<Dulp/>")) << why;
                    planted.push_back (path);
                }
            }

            auto p = makeStateProduct();
            auto& presets = p->presets();
            // Exactly these three entries in this order; a planted name, or the preset inside a
            // planted folder, would change the list.
            EXPECT_EQ (listedPresets (presets),
                       juce::StringArray ("Factory Presets/Default", "User Presets/Plain", "Drums/Kick"))
                << why;

            // Loading, saving and deleting the others work as ever.
            TargetedUndoManager undo (p.get());
            undo.perform (new LoadPresetAction (undo.target, presets.findPreset ({}, "Plain").id));
            EXPECT_NEAR (p->plain ("paramGain"), 9.0f, 1e-5f) << why;
            EXPECT_NO_THROW (presets.savePreset ("Saved")) << why;
            // Deleting by id must remove Plain's file and nothing planted around it.
            EXPECT_NO_THROW (presets.deleteUserPreset (presets.findPreset ({}, "Plain").id)) << why;
            PresetDirectoryWatcher::getInstance()->update();
            EXPECT_FALSE (plain.exists()) << why;
            EXPECT_EQ (listedPresets (presets),
                       juce::StringArray ("Factory Presets/Default", "User Presets/Saved", "Drums/Kick"))
                << why;

            // Every planted file must still exist after the load, the save and the delete.
            for (const auto& path : planted)
                EXPECT_TRUE (existsRaw (path)) << why << ": an entry left out was touched";
        }
    }
}

// With a home folder, or a data folder below it, whose path is not UTF-8, user presets are
// unavailable, and with an odd home the settings are too. Nothing is read from the odd folder,
// written into it, or put somewhere else instead.
TEST (HostileInput, AHomeOrDataFolderWhosePathIsNotUtf8LeavesUserPresetsAndSettingsUnavailable)
{
    struct Case
    {
        const char* why;
        bool oddHome, oddData;
    };

    const Case cases[] = {
        {"a home folder in Latin-1, the XDG variables unset", true, false},
        {"a data folder in Latin-1 below a plain home folder", false, true},
    };

    for (const auto& c : cases)
    {
        ScopedPresetFolders folders;
        // A folder whose name ends in a byte that is not UTF-8, made with the system call since
        // JUCE cannot create it.
        const auto odd = rawPath (folders.root, "jos\xe9");
        const auto home = folders.root.getChildFile ("home");
        ASSERT_TRUE (makeRawFolder (odd) && home.createDirectory()) << c.why;

        // A preset where the user folder would be: nothing below the odd folder is read.
        std::string below = odd;
        // Creates the user preset folder's path below the odd folder one level at a time; below
        // ends as that folder's full path.
        for (const char* name : {".local", "share", "Tesk Audio", StateTestProduct::productName, "User Presets"})
            ASSERT_TRUE (makeRawFolder (below += std::string ("/") + name)) << c.why;
        // A preset where the product would look if it decoded the odd path; listing or changing it
        // would show that the path was used.
        ASSERT_TRUE (writeRawFile (below + "/Mine.Dulppr", "<Dulp/>")) << c.why;

        ScopedEnvironment env;
        // With an odd home, HOME is the odd folder itself; otherwise it is a plain home folder.
        env.set ("HOME", c.oddHome ? odd : std::string (home.getFullPathName().toRawUTF8()));
        // Only the odd-data case sets XDG_DATA_HOME. In the odd-home case it is unset, so the data
        // folder falls back to HOME's .local/share, which is odd as well.
        env.set ("XDG_DATA_HOME", c.oddData ? std::optional<std::string> (odd + "/.local/share") : std::nullopt);
        env.set ("XDG_CONFIG_HOME", std::nullopt);
        PlatformFolders::overrideRoots (std::nullopt);

        auto p = makeStateProduct();
        auto& presets = p->presets();
        // Only the factory default is listed: the preset below the odd folder is never read.
        EXPECT_EQ (listedPresets (presets), juce::StringArray ("Factory Presets/Default")) << c.why;
        // A save has no folder to go to, so it throws, and the current preset stays Default.
        EXPECT_THROW (presets.savePreset ("Mine"), PresetException) << c.why;
        EXPECT_EQ (presets.getCurrentPreset().name, "Default") << c.why;

        // The settings live below the home folder: unavailable with it, never put elsewhere.
        EXPECT_EQ (PlatformFolders::getUserSettingsFolder ("Korvo Pro") == juce::File(), c.oddHome) << c.why;
        // All three settings lookups give an empty File exactly when the home folder is odd; with
        // only the data folder odd, the settings keep their place below the plain home folder.
        EXPECT_EQ (StandaloneSettings::getFile ("Korvo Pro") == juce::File(), c.oddHome) << c.why;
        EXPECT_EQ (StandaloneSettings::getFormerFile ("Korvo Pro") == juce::File(), c.oddHome) << c.why;
        // A path built on an empty home would start at the file-system root; no folder may be made
        // there.
        EXPECT_FALSE (juce::File ("/Tesk Audio").exists()) << c.why;

        std::vector<std::string> entries;
        if (auto* folder = ::opendir (below.c_str()))
        {
            // Names beginning with '.' are skipped, which also drops the . and .. entries.
            while (const auto* entry = ::readdir (folder))
                if (entry->d_name[0] != '.')
                    entries.push_back (entry->d_name);
            ::closedir (folder);
        }
        // The odd user folder still holds only the planted preset: nothing was added, removed or
        // renamed there.
        EXPECT_EQ (entries, std::vector<std::string>{"Mine.Dulppr"}) << c.why;
    }
}

// A preset file's bytes must be read as a host state's are: each byte or run that is not UTF-8
// becomes U+FFFD, valid sequences stay, and a leading byte order mark is dropped.
TEST (HostileInput, APresetFileReadsItsBytesAsAHostStateDoes)
{
    // A file's text was once decoded as Windows-1252 whole when one byte was not UTF-8.
    struct Case
    {
        const char* why;
        std::string note;
        juce::String read;
    };

    const auto replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    const auto cafe = juce::String::fromUTF8 ("caf\xc3\xa9");

    // One replacement for the stray byte, two for the two-byte overlong form, and one for a
    // three-byte sequence cut short after its second byte.
    const Case cases[] = {
        {"accented letters and one stray byte", "caf\xc3\xa9 \xff", cafe + " " + replacement},
        {"accented letters and an overlong form", "caf\xc3\xa9\xc0\xbc", cafe + replacement + replacement},
        {"accented letters and a sequence cut short", "caf\xc3\xa9\xe2\x82", cafe + replacement},
        {"accented letters alone", "caf\xc3\xa9", cafe},
    };

    ScopedPresetFolders folders;
    const auto file = folders.userDir().getChildFile ("Odd.Dulppr");

    for (const auto& c : cases)
    {
        // The note attribute carries the odd bytes, and the gain element keeps the document valid
        // otherwise.
        const auto document = "<Dulp note=\"" + c.note + "\">" + gainAtNine.toStdString() + "</Dulp>";

        for (const auto byteOrderMark : {false, true})
        {
            const auto why = juce::String (c.why) + (byteOrderMark ? ", after a byte order mark" : "");
            // The byte order mark goes in front of the raw bytes, so the note must read the same
            // with it and without it.
            const auto onDisk = (byteOrderMark ? "\xef\xbb\xbf" : "") + document;
            ASSERT_TRUE (file.replaceWithData (onDisk.data(), onDisk.size()));

            juce::String error;
            const auto fromFile = XmlInput::readDocument (file, error);
            ASSERT_NE (fromFile, nullptr) << why << ": " << error;
            EXPECT_EQ (fromFile->getStringAttribute ("note"), c.read) << why;
        }

        // A host state keeps the root's attribute for the next save.
        auto p = makeStateProduct();
        // bytes() decodes the same document through JUCE before it is wrapped as a chunk; the
        // root's note must come out of the next save with the same replacements the file reading
        // gave.
        const auto chunk = hostChunkOf (bytes (document));
        p->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        EXPECT_EQ (juce::parseXML (stateText (*p))->getStringAttribute ("note"), c.read) << c.why;
    }
}

// A state whose raw bytes fit the document limit but whose repaired text would not must be refused
// before that repaired text is built.
TEST (HostileInput, AStateTooLargeOnceRepairedIsRefusedBeforeItsRepairIsBuilt)
{
    // Each byte becomes a U+FFFD of three: the text would be 48 MiB.
    ScopedPresetFolders folders;
    auto p = makeStateProduct();
    p->setPlain ("paramGain", -12.0f);
    const auto before = stateText (*p);

    // maxDocumentBytes less 64 bytes of 0xFF inside an attribute, so the raw chunk is under the
    // limit and only the repaired size exceeds it.
    const auto text =
        "<Dulp note=\"" + std::string (static_cast<size_t> (XmlInput::maxDocumentBytes) - 64, '\xff') + "\"/>";
    // chunkOf wraps the raw bytes directly, so nothing decodes them before the reader does.
    const auto chunk = hostile_states::chunkOf (text);

    std::size_t allocated = 0;
    {
        // Only allocations made during setStateInformation are counted; counting stops when this
        // scope ends.
        const ScopedAllocationCounter counter;
        p->setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
        allocated = counter.bytesAllocated();
    }

    // The refused state must leave the save as it was before the load.
    EXPECT_EQ (stateText (*p), before) << "the state was not refused";
    // Allocating less than the chunk's own size shows that the refusal made no full copy or repair
    // of the text.
    EXPECT_LT (allocated, chunk.size()) << "the refusal allocated more than the state's own size";
}
} // namespace hostile_input_tests

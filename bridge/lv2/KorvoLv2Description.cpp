// The LV2 description of every product, as JUCE's wrapper writes it and then mended.
//
// JUCE 7.0.5 bridge: the description the wrapper writes gives a choice parameter's range and
// default in plain units but its scale points normalised, and writes names and labels without
// escaping them (a label with a double quote makes the file unreadable). It files every effect as
// a bare lv2:Plugin, and gives the sidechain's ports no lv2:isSideChain, so hosts count them as
// main inputs and offer no key input, and names them "Audio In 3" and "Audio In 4" where the VST3
// build names their bus "Sidechain". After JUCE has written the files, the writer below rewrites
// those parts from the processor and the product's class; the build fails when JUCE's text is not
// what it expects.

#undef lv2_descriptor
#undef lv2ui_descriptor

#include "bridge/lv2/KorvoLv2Description.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#ifndef KORVO_LV2_CLASS
#error "korvo_add_product gives every LV2 target its LV2 plugin class (empty for none)"
#endif

namespace KorvoLv2
{
namespace
{
/** Turtle's escapes for a quoted string. */
juce::String escapeTurtle (const juce::String& text)
{
    juce::String result;
    for (auto c : text)
    {
        switch (c)
        {
        case '\\':
            result << "\\\\";
            break;
        case '"':
            result << "\\\"";
            break;
        case '\n':
            result << "\\n";
            break;
        case '\r':
            result << "\\r";
            break;
        case '\t':
            result << "\\t";
            break;
        default:
            result << juce::String::charToString (c);
        }
    }
    return result;
}

/** A number as a Turtle literal: integers keep a decimal point so every value reads as a number. */
juce::String turtleNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", value);
    juce::String s (text);
    if (!s.containsAnyOf (".eE"))
        s << ".0";
    return s;
}

/** Walks through JUCE's text expecting exactly what it wrote; any difference is an error. */
class Cursor
{
public:
    explicit Cursor (const juce::String& textIn) : text (textIn) {}

    bool find (const juce::String& marker)
    {
        const auto at = text.indexOf (position, marker);
        if (at < 0)
            return false;
        position = at;
        return true;
    }

    bool expect (const juce::String& literal)
    {
        if (text.substring (position, position + literal.length()) != literal)
            return false;
        position += literal.length();
        return true;
    }

    bool skipNumber()
    {
        const auto start = position;
        while (position < text.length() && juce::String ("0123456789.eE+-").containsChar (text[position]))
            ++position;
        return position > start;
    }

    int position = 0;
    const juce::String& text;
};

struct TurtleEdit
{
    int start, end;
    juce::String replacement;
};

juce::String applyEdits (const juce::String& text, std::vector<TurtleEdit> edits)
{
    std::sort (edits.begin(), edits.end(), [] (auto& a, auto& b) { return a.start < b.start; });
    juce::String result;
    int from = 0;
    for (auto& e : edits)
    {
        result << text.substring (from, e.start) << e.replacement;
        from = e.end;
    }
    return result + text.substring (from);
}

/** Replaces a quoted string JUCE wrote raw (between `before` and `after`) by its escaped form. */
juce::Result escapeQuoted (juce::String& text, const juce::String& before, const juce::String& raw,
                           const juce::String& after)
{
    const auto escaped = escapeTurtle (raw);
    if (escaped == raw)
        return juce::Result::ok();
    const auto wrong = before + "\"" + raw + "\"" + after;
    if (!text.contains (wrong))
        return juce::Result::fail ("not found as JUCE writes it: " + wrong);
    text = text.replace (wrong, before + "\"" + escaped + "\"" + after);
    return juce::Result::ok();
}

/** The parameter blocks: escaped labels, and scale points in the units of the port's range. */
juce::Result mendParameters (juce::String& dsp, juce::AudioProcessor& processor)
{
    Cursor cursor (dsp);
    std::vector<TurtleEdit> edits;

    for (auto* param : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        if (withId == nullptr)
            return juce::Result::fail ("a parameter without an ID");

        const auto iri = juce::URL::addEscapeChars (withId->getParameterID(), true);
        if (!iri.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"))
            return juce::Result::fail ("parameter ID " + iri + " is not a plain Turtle name");

        const auto name = param->getName (1024);
        const auto header = "plug:" + iri + "\n\ta lv2:Parameter ;\n\trdfs:label \"";
        if (!cursor.find (header))
            return juce::Result::fail ("no description of parameter " + iri);
        cursor.position += header.length();
        const auto labelStart = cursor.position;
        if (!cursor.expect (name + "\" ;\n"))
            return juce::Result::fail ("parameter " + iri + " has another label");
        edits.push_back ({labelStart, labelStart + name.length(), escapeTurtle (name)});

        const auto numSteps = param->getNumSteps();
        if (!(param->isDiscrete() && 2 <= numSteps && numSteps < 1000))
            continue; // JUCE writes scale points for these only

        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (param);
        const auto scalePoints = juce::String ("\tlv2:scalePoint ");
        if (!cursor.find (scalePoints))
            return juce::Result::fail ("parameter " + iri + " has no scale points");
        const auto listStart = cursor.position;
        cursor.position += scalePoints.length();

        juce::String list = scalePoints;
        for (int i = 0; i < numSteps; ++i)
        {
            const auto normalised = static_cast<float> (i) / static_cast<float> (numSteps - 1);
            const auto label = param->getText (normalised, 1024);
            if (!(cursor.expect (juce::String (i != 0 ? ", " : "") + "[\n\t\trdfs:label \"" + label +
                                 "\" ;\n\t\trdf:value ") &&
                  cursor.skipNumber() && cursor.expect (" ;\n\t]")))
                return juce::Result::fail ("scale point " + juce::String (i) + " of parameter " + iri + " differs");

            const auto plain = ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised;
            list << (i != 0 ? ", " : "") << "[\n\t\trdfs:label \"" << escapeTurtle (label) << "\" ;\n\t\trdf:value "
                 << turtleNumber (plain) << " ;\n\t]";
        }
        if (!cursor.expect (" .\n\n"))
            return juce::Result::fail ("parameter " + iri + " does not end after its scale points");
        edits.push_back ({listStart, cursor.position - 4, list});
    }

    dsp = applyEdits (dsp, std::move (edits));
    return juce::Result::ok();
}

/** The product's class beside lv2:Plugin, and every input port outside the main bus marked as a
    sidechain, named after its bus and channel ("Sidechain L"), its group as the main input's
    sidechain. */
juce::Result mendClassAndSidechain (juce::String& dsp, juce::AudioProcessor& processor)
{
    const juce::String productClass (KORVO_LV2_CLASS);
    if (productClass.isNotEmpty())
    {
        const juce::String bare ("\ta lv2:Plugin ;\n");
        if (!dsp.contains (bare))
            return juce::Result::fail ("no '" + bare.trim() + "' line to add lv2:" + productClass + " to");
        dsp = dsp.replace (bare, "\ta lv2:Plugin , lv2:" + productClass + " ;\n");
    }

    int channel = 0;
    for (int bus = 0; bus < processor.getBusCount (true); ++bus)
    {
        const auto group = "plug:input_group_" + juce::String (bus + 1);
        const auto* const busOfPort = processor.getBus (true, bus);
        for (int i = 0; i < busOfPort->getNumberOfChannels(); ++i)
        {
            const auto number = juce::String (++channel);
            if (bus == 0)
                continue;
            const auto symbol = "\t\tlv2:symbol \"audio_in_" + number + "\" ;\n";
            const auto rest = "\" ;\n\t\tpg:group " + group + " ;\n\t\tlv2:portProperty lv2:connectionOptional";
            const auto port = symbol + "\t\tlv2:name \"Audio In " + number + rest;
            if (!dsp.contains (port + " ;\n"))
                return juce::Result::fail ("input " + number + " is not an optional port of " + group);
            const auto name = busOfPort->getName() + " " +
                              juce::AudioChannelSet::getAbbreviatedChannelTypeName (
                                  busOfPort->getCurrentLayout().getTypeOfChannel (i));
            dsp = dsp.replace (port + " ;\n",
                               symbol + "\t\tlv2:name \"" + escapeTurtle (name) + rest + " , lv2:isSideChain ;\n");
        }
        if (bus == 0)
            continue;
        const auto groupHeader = group + "\n\ta pg:InputGroup ;\n";
        if (!dsp.contains (groupHeader))
            return juce::Result::fail ("no description of " + group);
        dsp = dsp.replace (groupHeader, groupHeader + "\tpg:sideChainOf plug:input_group_1 ;\n");
    }
    return juce::Result::ok();
}

juce::Result mendDsp (juce::String& dsp, juce::AudioProcessor& processor)
{
    if (auto r = mendParameters (dsp, processor); r.failed())
        return r;
    if (auto r = mendClassAndSidechain (dsp, processor); r.failed())
        return r;

    for (auto* group : processor.getParameterTree().getSubgroups (true))
        if (auto r = escapeQuoted (dsp, "\tlv2:name ", group->getName(), " .\n"); r.failed())
            return r;

    for (const auto isInput : {true, false})
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
            if (auto r = escapeQuoted (dsp, "\tlv2:name ", processor.getBus (isInput, i)->getName(), " ;\n");
                r.failed())
                return r;

    const std::pair<const char*, const char*> products[] = {{"\tdoap:name ", JucePlugin_Name},
                                                            {"\tdoap:description ", JucePlugin_Desc},
                                                            {"\t\tfoaf:name ", JucePlugin_Manufacturer},
                                                            {"\t\tdoap:revision ", JucePlugin_VersionString}};
    for (auto& [before, raw] : products)
        if (auto r = escapeQuoted (dsp, before, raw, " ;\n"); r.failed())
            return r;

    // An empty IRI would name the description file itself, which hosts then show as the maker's
    // page; a mail address needs its scheme to be an address at all.
    const juce::String website (JucePlugin_ManufacturerWebsite), email (JucePlugin_ManufacturerEmail);
    const auto mbox = "\t\tfoaf:mbox <" + email + "> ;\n";
    if (email.isEmpty())
        dsp = dsp.replace (mbox, {});
    else if (!email.contains (":"))
        dsp = dsp.replace (mbox, "\t\tfoaf:mbox <mailto:" + email + "> ;\n");
    if (website.isEmpty())
        dsp = dsp.replace ("\t\tfoaf:homepage <> ;\n", {});

    return juce::Result::ok();
}

juce::Result mendManifest (juce::String& manifest, juce::AudioProcessor& processor)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (auto r = escapeQuoted (manifest, "\trdfs:label ", processor.getProgramName (i), " ;\n"); r.failed())
            return r;
    return juce::Result::ok();
}

juce::Result mendDescription (const juce::File& library)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->enableAllBuses(); // as the wrapper does

    if (processor->getTotalNumInputChannels() != static_cast<int> (numAudioInputs))
        return juce::Result::fail ("the product has " + juce::String (processor->getTotalNumInputChannels()) +
                                   " audio inputs, the LV2 entry was built for " + juce::String (numAudioInputs));

    const std::pair<const char*, juce::Result (*) (juce::String&, juce::AudioProcessor&)> files[] = {
        {"dsp.ttl", mendDsp}, {"manifest.ttl", mendManifest}};
    for (auto& [name, mend] : files)
    {
        const auto file = library.getSiblingFile (name);
        auto text = file.loadFileAsString();
        if (text.isEmpty())
            return juce::Result::fail (juce::String (name) + " was not written");
        if (auto r = mend (text, *processor); r.failed())
            return juce::Result::fail (juce::String (name) + ": " + r.getErrorMessage());
        if (!file.replaceWithText (text, false, false, "\n"))
            return juce::Result::fail (juce::String (name) + " cannot be written");
    }
    return juce::Result::ok();
}
} // namespace

int writeDescriptionUnguarded (const char* libraryPath)
{
    const auto* juceRecall =
        static_cast<const RecallFeature*> (juce_lv2_descriptor (0)->extension_data (turtleRecallUri));
    if (juceRecall == nullptr || juceRecall->doRecall (libraryPath) != 0)
        return 1;

    const juce::String path (juce::CharPointer_UTF8{libraryPath});
    const auto library = juce::File::isAbsolutePath (path)
                             ? juce::File (path)
                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto result = mendDescription (library);
    if (result.failed())
    {
        std::cerr << "LV2 description of " << JucePlugin_Name << ": " << result.getErrorMessage() << '\n';
        return 1;
    }
    return 0;
}
} // namespace KorvoLv2

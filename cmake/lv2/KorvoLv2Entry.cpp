// The LV2 entry point of every product. It stands in front of JUCE's LV2 wrapper, which the build
// compiles with its entry point renamed (see korvo_add_product), and mends two faults of it:
//
// JUCE 7.0.5 bridge: the wrapper copies every audio input port into its buffer without looking
// at it, but the description marks the sidechain's ports connection-optional, and hosts leave
// them unconnected. Every audio input starts connected to silence here, and a host that connects
// one to nothing gets silence instead.
//
// JUCE 7.0.5 bridge: the description the wrapper writes gives a choice parameter's range and
// default in plain units but its scale points normalised, and writes names and labels without
// escaping them (a label with a double quote makes the file unreadable). After JUCE has written
// the files, the writer below rewrites those parts from the processor itself; the build fails
// when JUCE's text is not what it expects.

#undef lv2_descriptor

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#ifndef KORVO_LV2_AUDIO_INPUTS
#error "korvo_add_product gives every LV2 target its number of audio inputs"
#endif

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
constexpr uint32_t numAudioInputs = KORVO_LV2_AUDIO_INPUTS;
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

//==============================================================================
/** Silence for unconnected inputs, shared by all instances. It only grows; a buffer once handed
    out stays alive, so connecting a port never allocates or frees on the audio thread. */
class SharedSilence
{
public:
    static SharedSilence& get()
    {
        static SharedSilence instance;
        return instance;
    }

    /** A buffer of at least `length` zeros; called when an instance is created. */
    const float* atLeast (size_t length)
    {
        const std::lock_guard<std::mutex> lock (growth);
        if (buffers.empty() || buffers.back().size() < length)
        {
            buffers.emplace_back (std::max<size_t> (length, 8192), 0.0f);
            largest.store (buffers.back().data());
        }
        return largest.load();
    }

    /** The largest buffer so far: at least as long as any instance's longest block. */
    const float* current() const noexcept { return largest.load(); }

private:
    std::mutex growth;
    std::vector<std::vector<float>> buffers;
    std::atomic<const float*> largest{nullptr};
};

int64_t findMaxBlockLength (const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);
        else if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*f)->data);
    }
    if (map == nullptr || options == nullptr)
        return 0;

    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto atomInt = map->map (map->handle, LV2_ATOM__Int);
    const auto atomLong = map->map (map->handle, LV2_ATOM__Long);
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->value != nullptr)
        {
            if (o->type == atomInt)
                return *static_cast<const int32_t*> (o->value);
            if (o->type == atomLong)
                return *static_cast<const int64_t*> (o->value);
        }
    return 0;
}

//==============================================================================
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

juce::Result mendDsp (juce::String& dsp, juce::AudioProcessor& processor)
{
    if (auto r = mendParameters (dsp, processor); r.failed())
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

struct RecallFeature
{
    int (*doRecall) (const char*);
};

int writeDescription (const char* libraryPath)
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

const void* extensionData (const char* uri)
{
    static const RecallFeature recall{writeDescription};
    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &recall;
    return juce_lv2_descriptor (0)->extension_data (uri);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto* juceDescriptor = juce_lv2_descriptor (0);
    auto handle = juceDescriptor->instantiate (juceDescriptor, sampleRate, bundlePath, features);
    if (handle == nullptr)
        return nullptr;

    const auto* silence =
        SharedSilence::get().atLeast (static_cast<size_t> (std::max<int64_t> (findMaxBlockLength (features), 0)));
    for (uint32_t port = 0; port < numAudioInputs; ++port)
        juceDescriptor->connect_port (handle, port, const_cast<float*> (silence));
    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (data == nullptr && port < numAudioInputs)
        data = const_cast<float*> (SharedSilence::get().current());
    juce_lv2_descriptor (0)->connect_port (handle, port, data);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* juceDescriptor = juce_lv2_descriptor (index);
    if (juceDescriptor == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor{juceDescriptor->URI,      instantiate,         connectPort,
                                           juceDescriptor->activate, juceDescriptor->run, juceDescriptor->deactivate,
                                           juceDescriptor->cleanup,  extensionData};
    return &descriptor;
}

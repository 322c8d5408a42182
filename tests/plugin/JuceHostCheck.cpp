// Loads a built plug-in through JUCE's own hosting, as a DAW does, and puts it through what
// hosts do: reads every parameter's name, default text and number of steps against the
// product's parameter table, sets parameters by normalised value and reads the texts back,
// processes audio at every rate and block size with and without the sidechain bus, and saves the
// state, restores it into a second instance and compares the two states byte for byte; a choice
// named with a double quote or a backslash reads that name and keeps it through a saved state; a
// product with a ducking stage must duck when its sidechain bus carries a key. A product with a
// sidechain starts with it off and takes it off, mono or stereo, nothing wider. A VST3 plug-in's
// mode set by the host's automation in the first block of a render faster than real time sounds
// from that block, as in the export's render. Preset folders and files whose names are not UTF-8
// lie in the product's user folder throughout. With --home-not-utf8 the home folder is one named in
// Latin-1 and the XDG folders are unset: the plug-in, which then keeps no presets or settings,
// loads, plays, and saves and restores its state.
// Usage: korvo_host_check <VST3|LV2> <plug-in file> <name> <parameter table> [--pass-through]
//        [--home-not-utf8]

#include "plugin/HostScenarios.h"
#include "plugin/ModeRenders.h"
#include "plugin/MovingPlayHead.h"
#include "plugin/ParameterTable.h"
#include "support/HostileStates.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace
{
int failures = 0;

void fail (const juce::String& what)
{
    std::fprintf (stderr, "host check failed: %s\n", what.toRawUTF8());
    ++failures;
}

std::unique_ptr<juce::AudioPluginInstance>
createInstance (juce::AudioPluginFormat& format, const juce::PluginDescription& description, double rate, int block)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        fail ("cannot create an instance: " + error);
    return instance;
}

/** The hosted parameter a row of the table stands for, found by name: formats add parameters of
    their own (VST3 a bypass switch after ours, LV2 its designated control ports before ours). */
juce::AudioProcessorParameter* findHosted (juce::AudioPluginInstance& instance, const parameter_table::Row& row)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == juce::String (row.name))
            return p;
    return nullptr;
}

/** Names, default texts, steps, and the texts at normalised values set as a host sets them. */
void checkParameters (juce::AudioPluginInstance& instance, const std::vector<parameter_table::Row>& rows,
                      bool pluginMapsValues)
{
    juce::Array<juce::AudioProcessorParameter*> matched;
    for (const auto& row : rows)
    {
        auto* p = findHosted (instance, row);
        if (p == nullptr)
        {
            fail ("parameter " + juce::String (row.index) + " (" + juce::String (row.id) + ") '" + row.name +
                  "' is not seen by the host");
            continue;
        }
        if (matched.contains (p))
            fail ("two parameters are named '" + juce::String (row.name) + "'");
        matched.add (p);
        const auto where = "parameter " + juce::String (row.index) + " (" + juce::String (row.id) + ")";
        if (p->getName (1024) != juce::String (row.name))
            fail (where + ": name '" + p->getName (1024) + "', expected '" + row.name + "'");
        // Formats pass on the steps of discrete parameters only; the others are continuous to a host.
        const auto expectedSteps = row.isDiscrete ? row.numSteps : juce::AudioProcessor::getDefaultNumParameterSteps();
        if (p->getNumSteps() != expectedSteps)
            fail (where + ": " + juce::String (p->getNumSteps()) + " steps, expected " + juce::String (expectedSteps));
        if (pluginMapsValues && std::abs (p->getDefaultValue() - row.defaultNormalised) > 1.0e-6)
            fail (where + ": default " + juce::String (p->getDefaultValue()) + ", expected " +
                  juce::String (row.defaultNormalised));
        if (pluginMapsValues && p->getText (p->getDefaultValue(), 1024) != juce::String (row.defaultText))
            fail (where + ": default text '" + p->getText (p->getDefaultValue(), 1024) + "', expected '" +
                  row.defaultText + "'");

        for (size_t k = 0; pluginMapsValues && k < row.probes.size(); ++k)
        {
            p->setValueNotifyingHost (static_cast<float> (row.probes[k]));
            if (p->getCurrentValueAsText() != juce::String (row.probeTexts[k]))
                fail (where + " at " + juce::String (row.probes[k]) + ": text '" + p->getCurrentValueAsText() +
                      "', expected '" + row.probeTexts[k] + "'");
        }
        p->setValueNotifyingHost (static_cast<float> (row.defaultNormalised));
    }

    // Hosts list parameters in the order the product declares them.
    for (int i = 1; pluginMapsValues && i < matched.size(); ++i)
        if (matched[i]->getParameterIndex() < matched[i - 1]->getParameterIndex())
            fail ("'" + matched[i]->getName (100) + "' comes before '" + matched[i - 1]->getName (100) + "'");
}

juce::AudioProcessor::BusesLayout layoutFor (juce::AudioPluginInstance& instance, bool sidechain)
{
    auto layout = instance.getBusesLayout();
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) =
            sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    return layout;
}

/** Hostile input then silence, in the block sizes of the pattern. */
void runScenario (juce::AudioPluginFormat& format, const juce::PluginDescription& description, double rate,
                  const host_scenarios::BlockPattern& pattern, bool sidechain)
{
    const auto where = juce::String (int (rate)) + " Hz, blocks " + pattern.name +
                       (sidechain ? ", with sidechain" : ", without sidechain");
    const auto maxBlock = static_cast<int> (pattern.maxBlock());
    auto instance = createInstance (format, description, rate, maxBlock);
    if (instance == nullptr)
        return;

    if (instance->getBusCount (true) > 1 && !instance->setBusesLayout (layoutFor (*instance, sidechain)))
        fail (where + ": the layout is refused");
    if (sidechain && instance->getBusCount (true) < 2)
        return; // a product without a sidechain has only the one case

    instance->prepareToPlay (rate, maxBlock);
    const auto mainChannels = instance->getMainBusNumInputChannels();
    const auto numIn = instance->getTotalNumInputChannels();
    const auto numOut = instance->getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), maxBlock);
    juce::MidiBuffer midi;

    host_scenarios::Signal signal (rate, maxBlock > 1);
    uint64_t position = 0;
    size_t blockIndex = 0;
    float tailPeak = 0.0f;
    while (position < signal.total && failures < 20)
    {
        const auto n = static_cast<int> (
            std::min<uint64_t> (pattern.sizes[blockIndex++ % pattern.sizes.size()], signal.total - position));
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int s = 0; s < n; ++s)
        {
            float main, key;
            signal.next (position + uint64_t (s), main, key);
            for (int c = 0; c < numIn; ++c)
                buffer.setSample (c, s, c < mainChannels ? main : key);
        }

        instance->processBlock (buffer, midi);

        for (int c = 0; c < numOut; ++c)
            for (int s = 0; s < n; ++s)
            {
                const auto y = buffer.getSample (c, s);
                if (!std::isfinite (y))
                {
                    fail (where + ": a non-finite output sample at " + juce::String (position + uint64_t (s)));
                    instance->releaseResources();
                    return;
                }
                if (position + uint64_t (s) >= signal.silentFrom)
                    tailPeak = std::max (tailPeak, std::abs (y));
            }
        position += uint64_t (n);
    }
    instance->releaseResources();

    if (tailPeak > host_scenarios::silenceLevel)
        fail (where + ": silence in gives " + juce::String (tailPeak) + " out after the tails");
}

/** A product with a ducking stage ("Sidechain Amount" and a sidechain bus): at full amount a loud
    key on the sidechain bus pulls the main output down, while the same main signal with a silent
    key comes through. Products without either have nothing to check. */
void checkSidechainDucks (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 94; // about a second

    // The main output's level over the second half, or a negative value when there is no ducking.
    const auto outputLevel = [&] (float keyAmplitude) -> float
    {
        auto instance = createInstance (format, description, rate, block);
        if (instance == nullptr || instance->getBusCount (true) < 2)
            return -1.0f;

        juce::AudioProcessorParameter* amount = nullptr;
        for (auto* p : instance->getParameters())
            if (p->getName (1024) == "Sidechain Amount")
                amount = p;
        if (amount == nullptr)
            return -1.0f;

        if (!instance->setBusesLayout (layoutFor (*instance, true)))
        {
            fail ("ducking: the sidechain layout is refused");
            return -1.0f;
        }

        amount->setValueNotifyingHost (1.0f);
        instance->prepareToPlay (rate, block);
        const auto mainChannels = instance->getMainBusNumInputChannels();
        const auto numIn = instance->getTotalNumInputChannels();
        juce::AudioBuffer<float> buffer (std::max (numIn, instance->getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        double sum = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int s = 0; s < block; ++s)
            {
                const auto t = static_cast<float> (b * block + s);
                for (int c = 0; c < numIn; ++c)
                    buffer.setSample (
                        c, s, c < mainChannels ? 0.1f * std::sin (0.02f * t) : keyAmplitude * std::sin (0.05f * t));
            }
            instance->processBlock (buffer, midi);
            if (b >= blocks / 2)
                for (int s = 0; s < block; ++s)
                    sum += double (buffer.getSample (0, s)) * buffer.getSample (0, s);
        }
        instance->releaseResources();
        return static_cast<float> (std::sqrt (sum / double ((blocks - blocks / 2) * block)));
    };

    const auto undisturbed = outputLevel (0.0f);
    if (undisturbed < 0.0f)
        return;

    // A key at -6 dBFS is over 20 dB above every mode's ducking threshold at full amount.
    const auto ducked = outputLevel (0.5f);
    if (undisturbed < 0.01f)
        fail ("ducking: with a silent key the main signal does not come through (" + juce::String (undisturbed) + ")");
    else if (!(ducked < 0.5f * undisturbed))
        fail ("ducking: a loud key leaves the output at " + juce::String (ducked) + " of " +
              juce::String (undisturbed));
}

/** A product with a sidechain bus: the bus is off until the host turns it on, and the host may turn
    it on mono or stereo only (the graph reads two key channels). VST3 hosts ask the plug-in; JUCE's
    LV2 host has the ports' fixed layout. */
void checkSidechainLayouts (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    auto instance = createInstance (format, description, 48000.0, 512);
    if (instance == nullptr || instance->getBusCount (true) < 2)
        return;

    if (instance->getBus (true, 1)->isEnabled())
        fail ("the sidechain bus is on before the host turns it on");

    using Set = juce::AudioChannelSet;
    const std::pair<Set, bool> cases[] = {
        {Set::disabled(), true},       {Set::mono(), true},          {Set::stereo(), true},
        {Set::createLCR(), false},     {Set::quadraphonic(), false}, {Set::create5point1(), false},
        {Set::create7point1(), false},
    };
    for (const auto& [sidechain, accepted] : cases)
    {
        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (0) = Set::stereo();
        layout.inputBuses.getReference (1) = sidechain;
        if (instance->checkBusesLayoutSupported (layout) != accepted)
            fail ("a sidechain of " + sidechain.getDescription() + (accepted ? " is refused" : " is accepted"));
    }
}

/** The test plug-in passes its main input through. */
void checkPassThrough (juce::AudioPluginInstance& instance)
{
    constexpr int block = 512;
    instance.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (
        std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < block; ++s)
                buffer.setSample (c, s, 0.5f * std::sin (0.05f * float (b * block + s) + float (c)));
        juce::AudioBuffer<float> expected;
        expected.makeCopyOf (buffer);
        instance.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < block; ++s)
                if (std::abs (buffer.getSample (c, s) - expected.getSample (c, s)) > 1.0e-4f)
                {
                    fail ("the output does not follow the input");
                    instance.releaseResources();
                    return;
                }
    }
    instance.releaseResources();
}

/** Every parameter set to three quarters of its travel (switches to 0.7: on), state saved,
    restored into a second instance, saved again: the same bytes. */
void checkStateRoundTrip (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                          const std::vector<parameter_table::Row>& rows)
{
    auto first = createInstance (format, description, 48000.0, 512);
    auto second = createInstance (format, description, 48000.0, 512);
    if (first == nullptr || second == nullptr)
        return;

    for (const auto& row : rows)
        if (auto* p = findHosted (*first, row))
            p->setValueNotifyingHost (row.isBoolean ? 0.7f : 0.75f);

    // Parameter changes travel between an LV2 plug-in and its host with the blocks it processes.
    const auto processOneBlock = [] (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (
            std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        buffer.clear();
        instance.processBlock (buffer, midi);
    };
    first->prepareToPlay (48000.0, 512);
    second->prepareToPlay (48000.0, 512);
    processOneBlock (*first);
    processOneBlock (*second);

    juce::MemoryBlock saved, again, defaults;
    first->getStateInformation (saved);
    second->getStateInformation (defaults);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    second->getStateInformation (again);
    first->releaseResources();
    second->releaseResources();

    if (saved.isEmpty())
        fail ("the state is empty");
    if (saved != again)
        fail ("the restored instance saves different bytes");
    if (saved == defaults && rows.size() > 1)
        fail ("parameters set by the host did not reach the state");
}

/** A choice whose names hold a character that descriptions and texts must escape (a double quote or a
    backslash, as in `2" Tape`): set to that step as a host sets it, it reads the name, and a second
    instance given the saved state reads it too. */
void checkEscapedChoiceNames (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                              const std::vector<parameter_table::Row>& rows)
{
    for (const auto& row : rows)
        for (size_t step = 0; step < row.stepLabels.size(); ++step)
        {
            const juce::String name (juce::CharPointer_UTF8 (row.stepLabels[step].c_str()));
            if (!name.containsAnyOf ("\"\\"))
                continue;

            const auto where = "parameter " + juce::String (row.id) + " at '" + name + "'";
            auto first = createInstance (format, description, 48000.0, 512);
            auto second = createInstance (format, description, 48000.0, 512);
            if (first == nullptr || second == nullptr)
                return;
            auto* chosen = findHosted (*first, row);
            auto* restored = findHosted (*second, row);
            if (chosen == nullptr || restored == nullptr)
                return fail (where + ": not seen by the host");

            chosen->setValueNotifyingHost (static_cast<float> (step) / static_cast<float> (row.numSteps - 1));
            if (chosen->getCurrentValueAsText() != name)
                fail (where + ": the host reads '" + chosen->getCurrentValueAsText() + "'");

            // The change reaches the processor with the next block.
            first->prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (
                std::max (first->getTotalNumInputChannels(), first->getTotalNumOutputChannels()), 512);
            buffer.clear();
            juce::MidiBuffer midi;
            first->processBlock (buffer, midi);
            first->releaseResources();

            juce::MemoryBlock saved;
            first->getStateInformation (saved);
            second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            if (restored->getCurrentValueAsText() != name)
                fail (where + ": the restored state reads '" + restored->getCurrentValueAsText() + "'");
        }
}
/** A mode a host's automation sets in the first block of a render (the value reaches the plug-in in
    that block's parameter changes) sounds from that block: rendered faster than real time, on a
    thread of its own while the host's message thread waits and never turns, it stands as close to
    the export's render (the instance offline from before prepare, as a host's export sets it) as
    ModeRenders.h asks. */
void checkModeInFirstBlock (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                            const std::vector<parameter_table::Row>& rows)
{
    using namespace mode_renders;

    const auto findRow = [&] (const std::string& id) -> const parameter_table::Row*
    {
        for (const auto& row : rows)
            if (row.id == id)
                return &row;
        return nullptr;
    };

    for (const auto& modeRow : modeRows())
    {
        const auto* mode = findRow (modeRow.modeId);
        if (mode == nullptr)
            continue;

        // The amounts are set before prepare; `modeNormalised` (when not negative) in the render's
        // first block.
        const auto render = [&] (bool offline, float modeNormalised)
        {
            Render output (2);
            auto instance = createInstance (format, description, rate, static_cast<int> (block));
            if (instance == nullptr)
                return output;

            for (const auto& [id, plain] : modeRow.amounts)
                if (const auto* row = findRow (id))
                    if (auto* amount = findHosted (*instance, *row))
                        amount->setValue (static_cast<float> (plain));
            auto* modeParameter = findHosted (*instance, *mode);
            if (modeParameter == nullptr)
            {
                fail ("mode in the first block: " + juce::String (mode->id) + " is not seen by the host");
                return output;
            }

            // The transport rolls through the render: a block a busy machine delays is then no
            // break in the stream, which would reset the processing in one render and not another.
            MovingPlayHead transport (rate);
            transport.playing = true;
            instance->setPlayHead (&transport);
            instance->setNonRealtime (offline);
            instance->prepareToPlay (rate, static_cast<int> (block));
            const auto mainChannels = instance->getMainBusNumInputChannels();

            std::thread audio (
                [&]
                {
                    juce::AudioBuffer<float> buffer (
                        std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                        static_cast<int> (block));
                    juce::MidiBuffer midi;
                    for (int b = 0; b < preRollBlocks + renderBlocks; ++b)
                    {
                        const auto rendering = b >= preRollBlocks;
                        if (b == preRollBlocks && modeNormalised >= 0.0f)
                            modeParameter->setValue (modeNormalised);
                        buffer.clear();
                        for (int c = 0; rendering && c < mainChannels; ++c)
                            for (uint32_t s = 0; s < block; ++s)
                                buffer.setSample (c, static_cast<int> (s),
                                                  programme (uint64_t (b - preRollBlocks) * block + s, c));
                        instance->processBlock (buffer, midi);
                        transport.advance (static_cast<int> (block));
                        midi.clear();
                        if (rendering)
                            for (int c = 0; c < 2; ++c)
                                output[size_t (c)].insert (output[size_t (c)].end(), buffer.getReadPointer (c),
                                                           buffer.getReadPointer (c) + block);
                    }
                });
            audio.join();
            instance->releaseResources();
            instance->setPlayHead (nullptr);
            return output;
        };

        const auto unchanged = render (false, -1.0f);
        bool heard = false;
        for (size_t step = 0; step < mode->stepValues.size(); ++step)
        {
            if (mode->stepValues[step] == mode->defaultPlain)
                continue;

            // Where the table's steps were read.
            const auto normalised = static_cast<float> (step) / static_cast<float> (mode->stepValues.size() - 1);
            const auto verdict = judge (mode->id + " set to " + mode->stepLabels[step], render (true, normalised),
                                        render (false, normalised), unchanged);
            heard = heard || verdict.heard;
            if (!verdict.fault.empty())
                fail ("mode in the first block: " + juce::String (verdict.fault));
        }
        if (!heard)
            fail ("mode in the first block: no step of " + juce::String (mode->id) + " is heard in the programme");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        fail ("usage: korvo_host_check <VST3|LV2> <plug-in file> <name> <parameter table> [--pass-through]");
        return 1;
    }
    const juce::String formatName (argv[1]), path (argv[2]), name (argv[3]);
    std::vector<parameter_table::Row> rows;
    if (!parameter_table::read (argv[4], rows))
    {
        fail ("cannot read " + juce::String (argv[4]));
        return 1;
    }
    bool passThrough = false, homeNotUtf8 = false;
    for (int i = 5; i < argc; ++i)
    {
        passThrough = passThrough || juce::String (argv[i]) == "--pass-through";
        homeNotUtf8 = homeNotUtf8 || juce::String (argv[i]) == "--home-not-utf8";
    }

    // Before anything is loaded: the plug-in reads its folders as it starts.
    auto untouched = hostile_states::plantNamesThatAreNotUtf8 (name.toStdString());
    if (untouched.empty())
        fail ("cannot plant preset names that are not UTF-8 below $XDG_DATA_HOME");
    if (homeNotUtf8)
    {
        const auto preset = hostile_states::moveHomeToLatin1 (name.toStdString());
        if (preset.empty())
            fail ("cannot make a home folder named in Latin-1 below $HOME");
        untouched.push_back (preset);
    }
    const auto checkUntouched = [&untouched]
    {
        for (const auto& planted : untouched)
            if (!hostile_states::exists (planted))
                fail ("a preset whose path is not UTF-8 went away: " + juce::String (planted.size()) + " bytes");
    };

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (formatName == "VST3")
        format = std::make_unique<juce::VST3PluginFormat>();
    else if (formatName == "LV2")
        format = std::make_unique<juce::LV2PluginFormat>();
    else
    {
        fail ("unknown format " + formatName);
        return 1;
    }

    // An LV2 plug-in is known by its URI once the folder holding its bundle has been searched.
    juce::StringArray identifiers{path};
    if (formatName == "LV2")
    {
        // JUCE's search also lists every LV2 plug-in the machine has installed; ours are known by
        // our URIs.
        identifiers.clear();
        for (const auto& uri : format->searchPathsForPlugins (
                 juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false, false))
            if (uri.startsWith (KORVO_PLUGIN_URI_BASE "/"))
                identifiers.add (uri);
    }

    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        format->findAllTypesForFile (found, identifier);
    if (found.size() != 1)
    {
        fail (juce::String (found.size()) + " plug-ins found in " + path);
        return 1;
    }
    const auto description = *found[0];
    if (description.name != name)
        fail ("the plug-in calls itself '" + description.name + "', expected '" + name + "'");
    if (description.manufacturerName != "Tesk Audio")
        fail ("the maker is '" + description.manufacturerName + "'");

    if (auto instance = createInstance (*format, description, 48000.0, 512))
    {
        // JUCE's LV2 host maps values and renders texts itself from the description's plain ranges
        // (linearly, without a parameter's skew) and lists parameters in its own order; the lilv
        // description check covers what LV2 hosts read.
        checkParameters (*instance, rows, formatName == "VST3");

        // Validators reject an unnamed program; hosts list it as a preset.
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i).isEmpty())
                fail ("program " + juce::String (i) + " has no name");
        if (passThrough)
            checkPassThrough (*instance);
    }

    if (homeNotUtf8)
    {
        runScenario (*format, description, 48000.0, host_scenarios::blockPatterns()[2], false);
        checkStateRoundTrip (*format, description, rows);
        checkUntouched();
        if (failures == 0)
            std::printf ("%s host check passed with a home folder that is not UTF-8\n", formatName.toRawUTF8());
        return failures == 0 ? 0 : 1;
    }

    for (const auto rate : host_scenarios::sampleRates())
        for (const auto& pattern : host_scenarios::blockPatterns())
            for (const bool sidechain : {false, true})
                runScenario (*format, description, rate, pattern, sidechain);

    checkStateRoundTrip (*format, description, rows);
    if (formatName == "VST3")
        checkEscapedChoiceNames (*format, description, rows);
    checkSidechainDucks (*format, description);
    if (formatName == "VST3")
    {
        checkSidechainLayouts (*format, description);
        checkModeInFirstBlock (*format, description, rows);
    }

    checkUntouched();
    if (failures == 0)
        std::printf ("%s host check passed: %zu parameters\n", formatName.toRawUTF8(), rows.size());
    return failures == 0 ? 0 : 1;
}

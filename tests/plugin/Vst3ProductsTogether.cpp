// Loads every product's VST3 bundle into one host process through JUCE's own hosting, as a DAW with
// several of our plug-ins on its tracks does: each reports its own name and parameters and runs its
// own audio beside the others. Korvo Tone's half-octave push between its two filters, and the
// crossovers Korvo Max's modes set, reach the host and the state it saves.
// Usage: korvo_vst3_together_check (<VST3 bundle> <name> <parameter table>)...

#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace juce
{
// The message loop's own step, which a host without modal loops runs itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int failures = 0;

/** Delivers what is posted to the message thread for a while: every message, and the timers due. */
void runMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void fail (const juce::String& what)
{
    std::fprintf (stderr, "products-together check failed: %s\n", what.toRawUTF8());
    ++failures;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

/** Runs the message loop until the condition holds or a generous time has passed. */
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int turn = 0; turn < 4000 && !condition(); ++turn)
        runMessages (5);
    return condition();
}

// The filters' frequency parameters: 20 Hz to 20 kHz, logarithmic.
float toNormalised (float hertz) { return std::log (hertz / 20.0f) / std::log (1000.0f); }
float toHertz (float normalised) { return 20.0f * std::pow (1000.0f, normalised); }

/** HPF moved to 1 kHz under LPF at 1.2 kHz: the host reads LPF about 1414 Hz after the message
    loop runs, and a second instance given the saved state reads it too. */
void checkHalfOctavePush (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                          juce::AudioPluginInstance& instance)
{
    auto* lpf = byName (instance, "LPF Freq");
    auto* hpf = byName (instance, "HPF Freq");
    if (lpf == nullptr || hpf == nullptr)
        return fail (description.name + " has no LPF or HPF parameter");

    lpf->beginChangeGesture();
    lpf->setValueNotifyingHost (toNormalised (1200.0f));
    lpf->endChangeGesture();
    hpf->beginChangeGesture();
    hpf->setValueNotifyingHost (toNormalised (1000.0f));
    hpf->endChangeGesture();

    const auto pushed = [lpf] { return std::abs (toHertz (lpf->getValue()) - 1414.2f) < 2.0f; };
    if (!pumpUntil (pushed))
        return fail ("the host reads LPF " + juce::String (toHertz (lpf->getValue())) + " Hz, not about 1414 Hz");

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    if (second == nullptr)
        return fail ("no second instance: " + error);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    runMessages (50);
    auto* restored = byName (*second, "LPF Freq");
    if (restored == nullptr || std::abs (toHertz (restored->getValue()) - 1414.2f) > 2.0f)
        fail ("the saved state does not hold the pushed LPF");
}

/** The plain value of a logarithmic host parameter from its normalised value. */
float logarithmic (float normalised, float low, float high) { return low * std::pow (high / low, normalised); }

/** Each mode set as a host sets it: the host reads the mode's crossovers after the message loop
    runs, and a second instance given the saved state reads them too. */
void checkModeCrossovers (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                          juce::AudioPluginInstance& instance)
{
    struct Mode
    {
        int index;
        const char* name;
        float low, high;
    };
    // Each one a change from the one before.
    const Mode modes[] = {{1, "Massive", 125.0f, 4000.0f}, {2, "Tight", 222.0f, 2200.0f},
                          {4, "Crush", 59.6f, 2000.0f},    {3, "Open", 88.3f, 2500.0f},
                          {1, "Massive", 125.0f, 4000.0f}, {0, "OTT", 88.3f, 2500.0f}};

    auto* mode = byName (instance, "Mode");
    auto* low = byName (instance, "Low Crossover");
    auto* high = byName (instance, "High Crossover");
    if (mode == nullptr || low == nullptr || high == nullptr)
        return fail (description.name + " has no Mode or crossover parameter");

    const auto reads =
        [] (juce::AudioProcessorParameter& lowParameter, juce::AudioProcessorParameter& highParameter, const Mode& m)
    {
        return std::abs (logarithmic (lowParameter.getValue(), 30.0f, 3000.0f) - m.low) < m.low * 2.0e-3f &&
               std::abs (logarithmic (highParameter.getValue(), 300.0f, 15000.0f) - m.high) < m.high * 2.0e-3f;
    };

    // A stopped host: the wrapper applies the host's change itself, inside the host's call.
    instance.releaseResources();

    for (const auto& m : modes)
    {
        mode->beginChangeGesture();
        mode->setValueNotifyingHost (static_cast<float> (m.index) / 4.0f);
        mode->endChangeGesture();

        if (!pumpUntil ([&] { return reads (*low, *high, m); }))
            return fail (description.name + " in " + m.name + ": the host reads the crossovers " +
                         juce::String (logarithmic (low->getValue(), 30.0f, 3000.0f)) + " Hz and " +
                         juce::String (logarithmic (high->getValue(), 300.0f, 15000.0f)) + " Hz");

        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        juce::String error;
        auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (second == nullptr)
            return fail ("no second instance: " + error);
        second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        runMessages (50);
        auto* restoredLow = byName (*second, "Low Crossover");
        auto* restoredHigh = byName (*second, "High Crossover");
        if (restoredLow == nullptr || restoredHigh == nullptr || !reads (*restoredLow, *restoredHigh, m))
            fail (description.name + " in " + m.name + ": the saved state does not hold the mode's crossovers");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || (argc - 1) % 3 != 0)
    {
        fail ("usage: korvo_vst3_together_check (<VST3 bundle> <name> <parameter table>)...");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<juce::PluginDescription> descriptions;

    for (int arg = 1; arg + 2 < argc; arg += 3)
    {
        const juce::String path (argv[arg]), name (argv[arg + 1]);
        std::vector<parameter_table::Row> rows;
        if (!parameter_table::read (argv[arg + 2], rows))
        {
            fail ("cannot read " + juce::String (argv[arg + 2]));
            continue;
        }

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (found.size() != 1)
        {
            fail (juce::String (found.size()) + " plug-ins in " + path);
            continue;
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        if (instance == nullptr)
        {
            fail ("cannot create " + name + ": " + error);
            continue;
        }

        if (instance->getName() != name)
            fail ("the instance of " + path + " calls itself '" + instance->getName() + "', expected '" + name + "'");

        // Ours, then the bypass switch VST3 adds.
        if (instance->getParameters().size() != static_cast<int> (rows.size()) + 1)
            fail (name + " shows " + juce::String (instance->getParameters().size()) + " parameters, expected " +
                  juce::String (rows.size() + 1));
        for (const auto& row : rows)
            if (byName (*instance, row.name) == nullptr)
                fail (name + " lacks its parameter '" + juce::String (row.name) + "'");

        instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        descriptions.push_back (*found[0]);
        instances.push_back (std::move (instance));
    }

    // All of them play side by side, every sample finite.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
        for (auto& instance : instances)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    buffer.setSample (ch, s, 0.3f * std::sin (0.01f * static_cast<float> (block * 512 + s)));
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    if (!std::isfinite (buffer.getSample (ch, s)))
                        fail (instance->getName() + " produced a sample that is not finite");
        }

    for (size_t i = 0; i < instances.size(); ++i)
        if (byName (*instances[i], "LPF Freq") != nullptr && byName (*instances[i], "Tone Routing") == nullptr)
            checkHalfOctavePush (format, descriptions[i], *instances[i]);

    for (size_t i = 0; i < instances.size(); ++i)
        if (byName (*instances[i], "Maximize Character") != nullptr && byName (*instances[i], "Mode") != nullptr)
            checkModeCrossovers (format, descriptions[i], *instances[i]);

    for (auto& instance : instances)
        instance->releaseResources();
    instances.clear();

    if (failures == 0)
        std::printf ("%zu products loaded and played together\n", descriptions.size());
    return failures == 0 ? 0 : 1;
}

// A minimal LV2 host: loads a bundle through lilv as a host would and runs a product through
// what hosts do to it: sample rates of 44.1, 48 and 96 kHz, fixed and varying block sizes, the
// sidechain's optional ports connected or left unconnected, parameters set by patch messages,
// non-finite and full-scale input, silence after it, and the state saved, restored into a second
// instance and saved again; and every parameter automated by patch messages inside run while an
// allocation counter watches the thread that runs the plug-in; a product with a ducking stage must
// duck when its sidechain ports carry a key. The bundle's folder must be in
// LV2_PATH.
// Usage: korvo_lv2_host_check <plugin URI> <parameter table> [--pass-through]
// With --pass-through the output must follow the main input (the test plug-in).

#include "plugin/HostScenarios.h"
#include "plugin/Lv2UridMap.h"
#include "plugin/ParameterTable.h"
#include "support/AllocationCounter.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
int failures = 0;

bool fail (const std::string& what)
{
    std::fprintf (stderr, "LV2 host check failed: %s\n", what.c_str());
    ++failures;
    return false;
}

struct Node
{
    LilvNode* node;
    Node (LilvWorld* w, const char* uri) : node (lilv_new_uri (w, uri)) {}
    ~Node() { lilv_node_free (node); }
};

/** The saved state, as the host's store function receives it. */
struct SavedState
{
    struct Item
    {
        uint32_t type, flags;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, Item> items;

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t flags)
    {
        auto& self = *static_cast<SavedState*> (h);
        const auto* bytes = static_cast<const uint8_t*> (value);
        self.items[key] = {type, flags, std::vector<uint8_t> (bytes, bytes + size)};
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<SavedState*> (h);
        const auto it = self.items.find (key);
        if (it == self.items.end())
            return nullptr;
        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = it->second.flags;
        return it->second.bytes.data();
    }
};

/** One plug-in instance with every port connected to buffers of ours, the sidechain's only when
    asked to. */
class Instance
{
public:
    Instance (const LilvPlugin* pluginIn, LilvWorld* world, UridMap& urids, double rate, uint32_t maxBlock,
              bool connectSidechain)
        : plugin (pluginIn), map{&urids, &UridMap::map}, maxBlockLength (static_cast<int32_t> (maxBlock)),
          sampleRate (rate)
    {
        atomInt = urids (LV2_ATOM__Int);
        atomFloat = urids (LV2_ATOM__Float);
        atomSequence = urids (LV2_ATOM__Sequence);
        atomChunk = urids (LV2_ATOM__Chunk);
        atomUrid = urids (LV2_ATOM__URID);
        atomObject = urids (LV2_ATOM__Object);
        patchSet = urids (LV2_PATCH__Set);
        patchProperty = urids (LV2_PATCH__property);
        patchValue = urids (LV2_PATCH__value);

        options[0] = {LV2_OPTIONS_INSTANCE, 0,       urids (LV2_BUF_SIZE__maxBlockLength),
                      sizeof (int32_t),     atomInt, &maxBlockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,       urids (LV2_BUF_SIZE__minBlockLength),
                      sizeof (int32_t),     atomInt, &minBlockLength};
        options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &map};
        optionsFeature = {LV2_OPTIONS__options, options};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features[0] = &mapFeature;
        features[1] = &optionsFeature;
        features[2] = &boundedFeature;
        features[3] = nullptr;

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        const Node audioClass (world, LV2_CORE__AudioPort), inputClass (world, LV2_CORE__InputPort);
        const Node atomClass (world, LV2_ATOM__AtomPort), controlClass (world, LV2_CORE__ControlPort);
        const Node optional (world, LV2_CORE__connectionOptional);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.resize (numPorts, 0.0f);
        audio.reserve (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

            if (lilv_port_is_a (plugin, port, audioClass.node))
            {
                const bool isOptional = lilv_port_has_property (plugin, port, optional.node);
                if (isInput && isOptional)
                {
                    // The sidechain: a host without one leaves these unconnected.
                    audio.emplace_back (maxBlock, 0.0f);
                    optionalInputs.push_back (static_cast<int> (audio.size() - 1));
                    if (connectSidechain)
                        lilv_instance_connect_port (instance, i, audio.back().data());
                    continue;
                }
                audio.emplace_back (maxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, audio.back().data());
                (isInput ? mainInputs : outputs).push_back (static_cast<int> (audio.size() - 1));
            }
            else if (lilv_port_is_a (plugin, port, atomClass.node))
            {
                auto& buffer = isInput ? atomIn : atomOut;
                buffer.assign (atomCapacity, 0);
                lilv_instance_connect_port (instance, i, buffer.data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass.node))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_instance_activate (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool valid() const { return instance != nullptr && mainInputs.size() == 2 && outputs.size() == 2; }

    /** Queues a patch message that sets a parameter (plain value) in the next block. */
    void setParameter (UridMap& urids, const std::string& parameterUri, float plainValue)
    {
        pendingSets.emplace_back (urids (parameterUri.c_str()), plainValue);
    }

    void run (uint32_t numSamples)
    {
        forgeInput();
        lilv_instance_run (instance, numSamples);
    }

    /** Writes the queued patch messages into the input sequence and readies the output sequence. */
    void forgeInput()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        for (auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &objectFrame);
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        pendingSets.clear();

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = atomChunk;
        out->atom.size = atomCapacity - sizeof (LV2_Atom);
    }

    SavedState save()
    {
        SavedState state;
        const auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            fail ("no state interface");
        else if (iface->save (lilv_instance_get_handle (instance), &SavedState::store, &state, LV2_STATE_IS_POD,
                              features) != LV2_STATE_SUCCESS)
            fail ("saving the state failed");
        return state;
    }

    void restore (SavedState& state)
    {
        const auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr || iface->restore (lilv_instance_get_handle (instance), &SavedState::retrieve, &state, 0,
                                                features) != LV2_STATE_SUCCESS)
            fail ("restoring the state failed");
    }

    const LilvPlugin* plugin;
    LV2_URID_Map map;
    int32_t maxBlockLength, minBlockLength = 1;
    double sampleRate;
    LV2_URID atomInt, atomFloat, atomSequence, atomChunk, atomUrid, atomObject, patchSet, patchProperty, patchValue;
    LV2_Options_Option options[3];
    LV2_Feature mapFeature, optionsFeature, boundedFeature;
    const LV2_Feature* features[4];
    LilvInstance* instance = nullptr;

    static constexpr uint32_t atomCapacity = 1 << 16;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<uint8_t> atomIn, atomOut;
    std::vector<int> mainInputs, optionalInputs, outputs;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
};

/** Runs one instance through hostile input and then silence with the given block sizes. */
void runScenario (const LilvPlugin* plugin, LilvWorld* world, double rate, const host_scenarios::BlockPattern& pattern,
                  bool sidechain)
{
    const auto where = std::to_string (int (rate)) + " Hz, blocks " + pattern.name +
                       (sidechain ? ", sidechain connected" : ", sidechain unconnected");
    UridMap urids;
    Instance inst (plugin, world, urids, rate, pattern.maxBlock(), sidechain);
    if (!inst.valid())
    {
        fail (where + ": the plug-in did not instantiate with its stereo ports");
        return;
    }

    host_scenarios::Signal signal (rate, pattern.maxBlock() > 1);
    uint64_t position = 0;
    size_t blockIndex = 0;
    float tailPeak = 0.0f;
    while (position < signal.total)
    {
        const auto n = static_cast<uint32_t> (
            std::min<uint64_t> (pattern.sizes[blockIndex++ % pattern.sizes.size()], signal.total - position));
        for (uint32_t s = 0; s < n; ++s)
        {
            float main, key;
            signal.next (position + s, main, key);
            for (auto i : inst.mainInputs)
                inst.audio[size_t (i)][s] = main;
            for (auto i : inst.optionalInputs)
                inst.audio[size_t (i)][s] = key;
        }

        inst.run (n);

        for (auto o : inst.outputs)
            for (uint32_t s = 0; s < n; ++s)
            {
                const auto y = inst.audio[size_t (o)][s];
                if (!std::isfinite (y))
                {
                    fail (where + ": a non-finite output sample at " + std::to_string (position + s));
                    return;
                }
                if (position + s >= signal.silentFrom)
                    tailPeak = std::max (tailPeak, std::abs (y));
            }
        position += n;
    }

    if (tailPeak > host_scenarios::silenceLevel)
        fail (where + ": silence in gives " + std::to_string (tailPeak) + " out after the tails");
}

/** The test plug-in passes its main input through; a non-finite sample comes out silent. */
void checkPassThrough (const LilvPlugin* plugin, LilvWorld* world)
{
    UridMap urids;
    constexpr uint32_t block = 512;
    Instance inst (plugin, world, urids, 48000.0, block, false);
    if (!inst.valid())
    {
        fail ("pass-through: the plug-in did not instantiate");
        return;
    }

    for (int b = 0; b < 50; ++b)
    {
        std::vector<std::vector<float>> expected (2, std::vector<float> (block));
        for (uint32_t s = 0; s < block; ++s)
            for (int c = 0; c < 2; ++c)
            {
                const auto v =
                    0.5f * static_cast<float> (std::sin (2.0 * M_PI * 440.0 * double (b * block + s) / 48000.0 + c));
                inst.audio[size_t (inst.mainInputs[size_t (c)])][s] = v;
                expected[size_t (c)][s] = v;
            }
        if (b == 25)
        {
            inst.audio[size_t (inst.mainInputs[0])][7] = std::nanf ("");
            expected[0][7] = 0.0f;
        }

        inst.run (block);

        for (int c = 0; c < 2; ++c)
            for (uint32_t s = 0; s < block; ++s)
                if (std::abs (inst.audio[size_t (inst.outputs[size_t (c)])][s] - expected[size_t (c)][s]) > 1.0e-4f)
                {
                    fail ("pass-through: the output does not follow the input");
                    return;
                }
    }
}

/** Sets every parameter to the plain value at three quarters of its travel, saves, restores into
    a second instance and saves that: the two states are the same bytes. */
void checkStateRoundTrip (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                          const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    Instance first (plugin, world, urids, 48000.0, 512, true), second (plugin, world, urids, 48000.0, 512, true);
    if (!first.valid() || !second.valid())
    {
        fail ("state: the plug-in did not instantiate");
        return;
    }

    for (const auto& row : rows)
        if (row.probes.size() > 3)
            first.setParameter (urids, pluginUri + ":" + row.id, static_cast<float> (row.probePlains[3]));
    first.run (512);
    second.run (512);

    auto saved = first.save();
    if (saved.items.empty())
    {
        fail ("state: nothing saved");
        return;
    }
    second.restore (saved);
    second.run (512);
    const auto again = second.save();

    bool same = saved.items.size() == again.items.size();
    for (auto& [key, item] : saved.items)
    {
        const auto it = again.items.find (key);
        same = same && it != again.items.end() && it->second.bytes == item.bytes && it->second.type == item.type;
    }
    if (!same)
        fail ("state: the restored instance saves different bytes");

    auto defaults = Instance (plugin, world, urids, 48000.0, 512, true).save();
    bool differsFromDefault = false;
    for (auto& [key, item] : saved.items)
        differsFromDefault = differsFromDefault || defaults.items[key].bytes != item.bytes;
    if (!differsFromDefault && rows.size() > 1)
        fail ("state: parameters set through patch messages did not reach the state");
}
/** Moves every parameter by a patch message inside run, as a host automates it, to a quarter and
    three quarters of its travel and back to its default, with noise playing; from each message to
    the end of the fades it starts, the thread that runs the plug-in makes no heap operation. */
void checkAutomationInRun (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                           const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    constexpr uint32_t block = 64;
    constexpr double rate = 48000.0;
    // Longer than any fade a change starts (a graph's bypass fades for up to 1 s).
    constexpr int settleBlocks = static_cast<int> (1.2 * rate) / static_cast<int> (block);
    Instance inst (plugin, world, urids, rate, block, true);
    if (!inst.valid())
    {
        fail ("automation: the plug-in did not instantiate");
        return;
    }

    uint32_t noiseState = 24;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (auto i : inst.mainInputs)
                for (uint32_t s = 0; s < block; ++s)
                {
                    noiseState = noiseState * 1664525u + 1013904223u;
                    inst.audio[size_t (i)][s] = 0.25f * (static_cast<float> (noiseState >> 8) / 8388608.0f - 1.0f);
                }
            inst.run (block);
        }
    };

    // The patch messages are forged before each counted run, so only the plug-in's own work counts.
    const auto countedRun = [&] (int blocks)
    {
        std::size_t operations = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (auto i : inst.mainInputs)
                for (uint32_t s = 0; s < block; ++s)
                {
                    noiseState = noiseState * 1664525u + 1013904223u;
                    inst.audio[size_t (i)][s] = 0.25f * (static_cast<float> (noiseState >> 8) / 8388608.0f - 1.0f);
                }
            inst.forgeInput();
            const testing_support::ScopedAllocationCounter counter;
            lilv_instance_run (inst.instance, block);
            operations += counter.count();
        }
        return operations;
    };

    play (static_cast<int> (rate) / static_cast<int> (block));

    int counted = 0;
    for (const auto& row : rows)
    {
        if (row.probePlains.size() < 4)
            continue;

        std::size_t operations = 0;
        for (const auto plain : {row.probePlains[1], row.probePlains[3], row.defaultPlain})
        {
            inst.setParameter (urids, pluginUri + ":" + row.id, static_cast<float> (plain));
            operations += countedRun (settleBlocks);
        }

        ++counted;
        if (operations != 0)
            fail ("automation: moving " + row.id + " by patch messages made " + std::to_string (operations) +
                  " heap operations on the thread that runs the plug-in");
    }

    if (counted == 0 && !rows.empty())
        fail ("automation: no parameter was checked");
}

/** A product with a ducking stage ("Sidechain Amount" and sidechain ports): at full amount a loud key
    on the sidechain ports pulls the main output down, while the same main signal with a silent key
    comes through. */
void checkSidechainDucks (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                          const std::vector<parameter_table::Row>& rows)
{
    const auto amount = std::find_if (
        rows.begin(), rows.end(), [] (const parameter_table::Row& row) { return row.id == "paramSidechainAmount"; });
    if (amount == rows.end())
        return;

    constexpr uint32_t block = 512;
    constexpr int blocks = 94; // about a second at 48 kHz

    // The main output's level over the second half.
    const auto outputLevel = [&] (float keyAmplitude) -> double
    {
        UridMap urids;
        Instance inst (plugin, world, urids, 48000.0, block, true);
        if (!inst.valid() || inst.optionalInputs.size() != 2)
        {
            fail ("ducking: the plug-in has no stereo sidechain to key");
            return -1.0;
        }
        inst.setParameter (urids, pluginUri + ":" + amount->id, 1.0f);

        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (uint32_t s = 0; s < block; ++s)
            {
                const auto t = static_cast<float> (static_cast<uint32_t> (b) * block + s);
                for (auto i : inst.mainInputs)
                    inst.audio[size_t (i)][s] = 0.1f * std::sin (0.02f * t);
                for (auto i : inst.optionalInputs)
                    inst.audio[size_t (i)][s] = keyAmplitude * std::sin (0.05f * t);
            }
            inst.run (block);
            if (b >= blocks / 2)
                for (uint32_t s = 0; s < block; ++s)
                    sum += double (inst.audio[size_t (inst.outputs[0])][s]) * inst.audio[size_t (inst.outputs[0])][s];
        }
        return std::sqrt (sum / double ((blocks - blocks / 2) * static_cast<int> (block)));
    };

    const auto undisturbed = outputLevel (0.0f);
    if (undisturbed < 0.0)
        return;

    // A key at -6 dBFS is over 20 dB above every mode's ducking threshold at full amount.
    const auto ducked = outputLevel (0.5f);
    if (undisturbed < 0.01)
        fail ("ducking: with a silent key the main signal does not come through (" + std::to_string (undisturbed) +
              ")");
    else if (!(ducked < 0.5 * undisturbed))
        fail ("ducking: a loud key leaves the output at " + std::to_string (ducked) + " of " +
              std::to_string (undisturbed));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fail ("usage: korvo_lv2_host_check <plugin URI> <parameter table> [--pass-through]");
        return 1;
    }
    const std::string pluginUri = argv[1];
    std::vector<parameter_table::Row> rows;
    if (!parameter_table::read (argv[2], rows))
    {
        fail (std::string ("cannot read ") + argv[2]);
        return 1;
    }
    const bool passThrough = argc > 3 && std::strcmp (argv[3], "--pass-through") == 0;

    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    {
        const Node uri (world, pluginUri.c_str());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.node);
        if (plugin == nullptr)
        {
            fail ("the plug-in is not found in LV2_PATH");
            lilv_world_free (world);
            return 1;
        }

        for (const double rate : host_scenarios::sampleRates())
            for (const auto& pattern : host_scenarios::blockPatterns())
                for (const bool sidechain : {false, true})
                    runScenario (plugin, world, rate, pattern, sidechain);

        if (passThrough)
            checkPassThrough (plugin, world);
        checkStateRoundTrip (plugin, world, pluginUri, rows);

        checkAutomationInRun (plugin, world, pluginUri, rows);
        checkSidechainDucks (plugin, world, pluginUri, rows);
    }
    lilv_world_free (world);

    if (failures == 0)
        std::printf ("LV2 host check passed\n");
    return failures == 0 ? 0 : 1;
}

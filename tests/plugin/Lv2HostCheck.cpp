// A minimal LV2 host: loads a bundle through lilv as a host would and runs a product through
// what hosts do to it: sample rates of 44.1, 48 and 96 kHz, fixed and varying block sizes, the
// sidechain's ports (those marked lv2:isSideChain, as hosts that offer a key input find them)
// connected or left unconnected, parameters set by patch messages,
// non-finite and full-scale input, silence after it, and the state saved, restored into a second
// instance and saved again; and every parameter automated by patch messages inside run while an
// allocation counter watches the thread that runs the plug-in; a product with a ducking stage must
// duck when its sidechain ports carry a key, and only then. The plug-in must tell the host every
// parameter's true value (after instantiation, after a restore and when asked by patch:Get) within
// the notify buffer it is given, a few values a block, refuse crafted state strings without a
// crash or a change, and make no heap operation in a block where it answers or announces; a mode
// set in the first block of a render faster than real time sounds from that block, and the values
// a mode's document sets are told and saved from the block that sets it. A real state with a root
// attribute of bytes that are not UTF-8 restores its values in time and without a crash, and one
// restored twice with a value beyond its parameter's range saves the same value both times. Preset
// folders and files whose names are not UTF-8 lie in the product's user folder throughout, and are
// left as they are. The bundle's folder must be
// in LV2_PATH. Usage: korvo_lv2_host_check <plugin URI> <parameter table> [--pass-through] With --pass-through the
// output must follow the main input, and the plug-in must know that the host renders offline before the block's
// messages reach it (the test plug-in).

#include "plugin/HostScenarios.h"
#include "plugin/Lv2UridMap.h"
#include "plugin/ModeRenders.h"
#include "plugin/ParameterTable.h"
#include "plugin/StartRenders.h"
#include "support/AllocationCounter.h"
#include "support/HostileStates.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

/** Room for the sequence's header and three or four values: a host with a small notify buffer. */
constexpr uint32_t smallNotifyCapacity = 256;

/** JUCE 7.0.5's own LV2 host queues every event of a block's output sequences for its editor, each
    behind 24 bytes of its own header, in one buffer per process: 8192 bytes that its message
    thread empties 60 times a second. What more arrives in between grows it on the audio thread. */
constexpr size_t juceQueueHeaderBytes = 24, juceQueueBytes = 8192;
constexpr double juceQueueEmptyingsPerSecond = 60.0;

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
    /** `restored`, when given, is restored before the instance's activation, as a host opens a session. */
    Instance (const LilvPlugin* pluginIn, LilvWorld* world, UridMap& urids, double rate, uint32_t maxBlock,
              bool connectSidechain, SavedState* restored = nullptr)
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
        patchGet = urids (LV2_PATCH__Get);
        patchSubject = urids (LV2_PATCH__subject);
        patchProperty = urids (LV2_PATCH__property);
        patchValue = urids (LV2_PATCH__value);
        stateChanged = urids (LV2_STATE__StateChanged);
        timePosition = urids (LV2_TIME__Position);
        timeFrame = urids (LV2_TIME__frame);
        timeSpeed = urids (LV2_TIME__speed);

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
        const Node sideChain (world, LV2_CORE_PREFIX "isSideChain");

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.resize (numPorts, 0.0f);
        auto* freeWheelingSymbol = lilv_new_string (world, "freeWheeling");
        if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, freeWheelingSymbol))
            freeWheelingPort = static_cast<int> (lilv_port_get_index (plugin, port));
        lilv_node_free (freeWheelingSymbol);
        audio.reserve (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

            if (lilv_port_is_a (plugin, port, audioClass.node))
            {
                if (isInput && lilv_port_has_property (plugin, port, sideChain.node))
                {
                    // The sidechain: a host without one leaves these unconnected.
                    audio.emplace_back (maxBlock, 0.0f);
                    sidechainInputs.push_back (static_cast<int> (audio.size() - 1));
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
        if (restored != nullptr)
            restore (*restored);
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

    /** Queues a patch:Get for one property (0: for every one; `subject` 0: none given) in the next block. */
    void askFor (LV2_URID property = 0, LV2_URID subject = 0) { pendingGets.emplace_back (property, subject); }

    /** Deactivates and activates the instance again, as a host does that changes its inputs. */
    void activateAgain()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
    }

    /** Sets the freeWheeling port, as a host's export does. */
    void setFreeWheeling (bool on)
    {
        if (freeWheelingPort >= 0)
            controls[size_t (freeWheelingPort)] = on ? 1.0f : 0.0f;
    }

    /** What the last block sent on the notify port. */
    struct Notifications
    {
        std::vector<std::pair<LV2_URID, float>> values; // patch:Set messages, in order
        bool stateChanged = false;
        bool withinCapacity = true; // the sequence and the bytes past it
        size_t juceQueueBytes = 0;  // what JUCE's host queues of the block for its editor
    };

    Notifications notifications() const
    {
        Notifications result;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        result.withinCapacity = sequence->atom.size <= notifyCapacity &&
                                std::all_of (atomOut.begin() + long (sizeof (LV2_Atom) + notifyCapacity), atomOut.end(),
                                             [] (uint8_t b) { return b == canary; });
        if (sequence->atom.type != atomSequence || !result.withinCapacity)
            return result;

        for (auto* event = lv2_atom_sequence_begin (&sequence->body);
             !lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            result.juceQueueBytes += juceQueueHeaderBytes + sizeof (LV2_Atom) + event->body.size;
            if (event->body.type != atomObject)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype == stateChanged)
                result.stateChanged = true;
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            LV2_Atom_Object_Query query[] = {
                {patchProperty, &property}, {patchValue, &value}, LV2_ATOM_OBJECT_QUERY_END};
            lv2_atom_object_query (object, query);
            if (property != nullptr && property->type == atomUrid && value != nullptr && value->type == atomFloat)
                result.values.emplace_back (reinterpret_cast<const LV2_Atom_URID*> (property)->body,
                                            reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
        return result;
    }

    void run (uint32_t numSamples)
    {
        forgeInput();
        lilv_instance_run (instance, numSamples);
        if (transportFrame >= 0)
            transportFrame += numSamples;
    }

    /** Runs blocks until one tells no value: the values told meanwhile, in order. */
    std::vector<std::pair<LV2_URID, float>> runUntilAllTold (uint32_t numSamples)
    {
        std::vector<std::pair<LV2_URID, float>> told;
        for (int block = 0; block < 1000; ++block)
        {
            run (numSamples);
            const auto values = notifications().values;
            if (values.empty())
                break;
            told.insert (told.end(), values.begin(), values.end());
        }
        return told;
    }

    /** From the next block on, every block starts with the position of a transport that rolls
        from frame 0, as a host's playback or export sends it. */
    void rollTransport() { transportFrame = 0; }

    /** Writes the queued patch messages into the input sequence and readies the output sequence. */
    void forgeInput()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        if (transportFrame >= 0)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, timePosition);
            lv2_atom_forge_key (&forge, timeFrame);
            lv2_atom_forge_long (&forge, transportFrame);
            lv2_atom_forge_key (&forge, timeSpeed);
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_pop (&forge, &objectFrame);
        }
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
        for (auto& [property, subject] : pendingGets)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, patchGet);
            if (subject != 0)
            {
                lv2_atom_forge_key (&forge, patchSubject);
                lv2_atom_forge_urid (&forge, subject);
            }
            if (property != 0)
            {
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, property);
            }
            lv2_atom_forge_pop (&forge, &objectFrame);
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        pendingSets.clear();
        pendingGets.clear();

        // The host offers `notifyCapacity` bytes of sequence body; the rest of the buffer must stay untouched.
        std::fill (atomOut.begin(), atomOut.end(), canary);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = atomChunk;
        out->atom.size = notifyCapacity;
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
        if (tryRestore (state) != LV2_STATE_SUCCESS)
            fail ("restoring the state failed");
    }

    LV2_State_Status tryRestore (SavedState& state)
    {
        const auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;
        return iface->restore (lilv_instance_get_handle (instance), &SavedState::retrieve, &state, 0, features);
    }

    const LilvPlugin* plugin;
    LV2_URID_Map map;
    int32_t maxBlockLength, minBlockLength = 1;
    double sampleRate;
    LV2_URID atomInt, atomFloat, atomSequence, atomChunk, atomUrid, atomObject, patchSet, patchGet, patchSubject,
        patchProperty, patchValue, stateChanged, timePosition, timeFrame, timeSpeed;
    LV2_Options_Option options[3];
    LV2_Feature mapFeature, optionsFeature, boundedFeature;
    const LV2_Feature* features[4];
    LilvInstance* instance = nullptr;

    static constexpr uint32_t atomCapacity = 1 << 16;
    static constexpr uint8_t canary = 0xa5;
    uint32_t notifyCapacity = atomCapacity - sizeof (LV2_Atom);
    int freeWheelingPort = -1;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<uint8_t> atomIn, atomOut;
    std::vector<int> mainInputs, sidechainInputs, outputs;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    std::vector<std::pair<LV2_URID, LV2_URID>> pendingGets;
    int64_t transportFrame = -1; // -1: no transport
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
            for (auto i : inst.sidechainInputs)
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

    // The values the plug-in tells the host: patch:Get for every parameter and for one, and the
    // announcement after a restore, spread over blocks by a notify buffer with room for a few.
    if (rows.empty())
        return;
    inst.askFor();
    auto operations = countedRun (1);
    inst.askFor (urids ((pluginUri + ":" + rows.front().id).c_str()));
    operations += countedRun (1);
    auto saved = inst.save();
    inst.restore (saved);
    inst.notifyCapacity = smallNotifyCapacity;
    size_t told = 0;
    for (size_t b = 0; b <= rows.size(); ++b)
    {
        operations += countedRun (1);
        told += inst.notifications().values.size();
    }
    inst.notifyCapacity = Instance::atomCapacity - sizeof (LV2_Atom);
    if (operations != 0)
        fail ("automation: telling the host its values made " + std::to_string (operations) +
              " heap operations on the thread that runs the plug-in");
    if (told < rows.size())
        fail ("automation: the announcement after a restore told " + std::to_string (told) + " of " +
              std::to_string (rows.size()) + " values");
}

/** The parameters' URIDs, in the table's order. */
std::vector<LV2_URID> parameterUrids (UridMap& urids, const std::string& pluginUri,
                                      const std::vector<parameter_table::Row>& rows)
{
    std::vector<LV2_URID> ids;
    for (const auto& row : rows)
        ids.push_back (urids ((pluginUri + ":" + row.id).c_str()));
    return ids;
}

/** The values a saved state holds for those parameter IDs, as "id=value" (the XML inside JUCE's
    base64 of its binary chunk), to tell a state saved wrong from a restore undone. */
std::string savedValuesOf (const SavedState& state, const std::vector<std::string>& wanted)
{
    static const std::string digits = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text;
    for (const auto& [key, item] : state.items)
        text.append (item.bytes.begin(), item.bytes.end());

    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return "no state";
    const auto size = static_cast<size_t> (std::strtoul (text.c_str(), nullptr, 10));

    // Six bits a digit, lowest first.
    std::string bytes (size, '\0');
    size_t bit = 0;
    for (auto c = text.begin() + static_cast<std::ptrdiff_t> (dot) + 1; c != text.end() && bit < size * 8;
         ++c, bit += 6)
    {
        const auto digit = digits.find (*c);
        if (digit == std::string::npos)
            break;
        for (size_t i = 0; i < 6 && bit + i < size * 8; ++i)
            if ((digit >> i) & 1u)
                bytes[(bit + i) / 8] = static_cast<char> (bytes[(bit + i) / 8] | (1 << ((bit + i) % 8)));
    }

    std::string found;
    for (const auto& id : wanted)
    {
        const auto tag = "id=\"" + id + "\" value=\"";
        const auto at = bytes.find (tag);
        const auto value = at == std::string::npos
                               ? std::string ("none")
                               : bytes.substr (at + tag.size(), bytes.find ('"', at + tag.size()) - at - tag.size());
        found += (found.empty() ? "" : ", ") + id + "=" + value;
    }
    return found;
}

/** The value told for each parameter (the last message wins); NaN where none was. */
std::vector<double> toldValues (const std::vector<std::pair<LV2_URID, float>>& told, const std::vector<LV2_URID>& ids)
{
    std::vector<double> values (ids.size(), std::nan (""));
    for (const auto& [property, value] : told)
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == property)
                values[i] = value;
    return values;
}

/** Every parameter with probes to three quarters of its travel, in the next block. */
void setEachToThreeQuarters (Instance& inst, UridMap& urids, const std::string& pluginUri,
                             const std::vector<parameter_table::Row>& rows)
{
    for (const auto& row : rows)
        if (row.probePlains.size() > 3)
            inst.setParameter (urids, pluginUri + ":" + row.id, static_cast<float> (row.probePlains[3]));
}

/** A plain value as a float carries it, against the table's double. */
bool nearlyEqual (double told, double expected, const parameter_table::Row& row)
{
    return std::abs (told - expected) <= 1.0e-5 * std::max (1.0, row.maximum - row.minimum);
}

/** The host learns every parameter's true value: announced after instantiation and after a
    restore, answered to patch:Get for every parameter or for the one asked, over the next blocks; a
    block that owes nothing sends no value, and questions about something else get no answer. */
void checkValuesTold (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                      const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    Instance source (plugin, world, urids, 48000.0, 512, true), target (plugin, world, urids, 48000.0, 512, true);
    if (!source.valid() || !target.valid())
    {
        fail ("values: the plug-in did not instantiate");
        return;
    }

    // Three quarters of each range, but a high-pass a quarter up: at the same frequency as the
    // low-pass, the two would be pushed half an octave apart on the plug-in's message thread, at a
    // moment the host cannot know, and what it is told would depend on when it asks.
    const auto endsWith = [] (const parameter_table::Row& row, const std::string& end)
    { return row.id.size() >= end.size() && row.id.compare (row.id.size() - end.size(), end.size(), end) == 0; };
    const auto setTo = [&endsWith] (const parameter_table::Row& row)
    {
        const auto probe = endsWith (row, "HPF") ? size_t{1} : size_t{3};
        return row.probePlains.size() > probe ? row.probePlains[probe] : row.defaultPlain;
    };
    const auto expect =
        [&] (const std::string& when, const std::vector<std::pair<LV2_URID, float>>& values, auto&& expected)
    {
        const auto told = toldValues (values, ids);
        for (size_t i = 0; i < rows.size(); ++i)
            if (!(std::isfinite (told[i]) && nearlyEqual (told[i], expected (rows[i]), rows[i])))
                fail ("values " + when + ": " + rows[i].id + " told as " + std::to_string (told[i]) + ", is " +
                      std::to_string (expected (rows[i])));
    };
    const auto defaultOf = [] (const parameter_table::Row& row) { return row.defaultPlain; };

    expect ("after instantiation", source.runUntilAllTold (512), defaultOf);
    source.run (512);
    if (const auto repeated = source.notifications().values.size(); repeated != 0)
        fail ("values: a block after the announcement tells " + std::to_string (repeated) + " values again");
    source.askFor();
    expect ("asked for at the defaults", source.runUntilAllTold (512), defaultOf);

    // The modes and the clip character first, then every value in the same block: a mode's
    // document sets values of its own (Max's crossovers), and the host's, set after it, stand,
    // also once the plug-in's message thread has loaded that document.
    for (const bool choices : {true, false})
        for (size_t i = 0; i < rows.size(); ++i)
            if ((endsWith (rows[i], "Mode") || endsWith (rows[i], "MaxCharacter")) == choices)
                source.setParameter (urids, pluginUri + ":" + rows[i].id, static_cast<float> (setTo (rows[i])));
    // Blocks paced as a real-time host's, so that the message thread gets to its load before
    // the host asks (on a busy machine it may not, and the check then says less).
    for (int block = 0; block < 20; ++block)
    {
        source.run (512);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    source.askFor();
    expect ("asked for after patch:Set", source.runUntilAllTold (512), setTo);

    auto saved = source.save();
    target.run (512);
    target.restore (saved);
    expect ("after a restore", target.runUntilAllTold (512), setTo);

    target.askFor (ids.back());
    target.run (512);
    const auto one = target.notifications().values;
    if (one.size() != 1 || one[0].first != ids.back() || !nearlyEqual (one[0].second, setTo (rows.back()), rows.back()))
        fail ("values: patch:Get for " + rows.back().id + " is answered with " + std::to_string (one.size()) +
              " values, not its own");

    target.askFor (urids ("urn:korvo:test:not-a-parameter"));
    target.askFor (0, urids ("urn:korvo:test:another-plugin"));
    target.run (512);
    if (const auto answered = target.notifications().values.size(); answered != 0)
        fail ("values: questions about another property or subject are answered with " + std::to_string (answered) +
              " values");
}

/** A notify buffer with room for a few values: every value still arrives, over several blocks, and
    nothing is written past what the host offered. */
void checkSmallNotifyBuffer (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                             const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    Instance inst (plugin, world, urids, 48000.0, 64, true);
    if (!inst.valid())
    {
        fail ("small notify buffer: the plug-in did not instantiate");
        return;
    }
    inst.notifyCapacity = smallNotifyCapacity;

    std::vector<double> told (rows.size(), std::nan (""));
    size_t blocks = 0;
    const auto allTold = [&]
    { return std::none_of (told.begin(), told.end(), [] (double v) { return std::isnan (v); }); };
    while (!allTold())
    {
        inst.run (64);
        ++blocks;
        const auto notifications = inst.notifications();
        if (!notifications.withinCapacity)
        {
            fail ("small notify buffer: the plug-in wrote past the " + std::to_string (smallNotifyCapacity) +
                  " bytes the host offered");
            return;
        }
        if (notifications.values.empty())
        {
            fail ("small notify buffer: the announcement stopped after " + std::to_string (blocks - 1) + " blocks");
            return;
        }
        const auto values = toldValues (notifications.values, ids);
        for (size_t i = 0; i < rows.size(); ++i)
            if (!std::isnan (values[i]))
                told[i] = values[i];
    }

    for (size_t i = 0; i < rows.size(); ++i)
        if (!nearlyEqual (told[i], rows[i].defaultPlain, rows[i]))
            fail ("small notify buffer: " + rows[i].id + " told as " + std::to_string (told[i]));
    if (rows.size() > 4 && blocks < 2)
        fail ("small notify buffer: every value fitted at once, so spreading them was not checked");
}

/** Every value told after instantiation, when patch:Get asks for all and after a restore that
    changes them all, in blocks of 32 samples at 48 kHz, with no block taking more of JUCE's host's
    editor queue than its share: the queue's bytes times the part of an emptying period the block
    lasts. Many values at once grow the queue on the audio thread, the more so with several
    instances announcing together as a session loads. */
void checkAnnouncementPace (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                            const std::vector<parameter_table::Row>& rows)
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 32;
    const auto share = static_cast<size_t> (double (juceQueueBytes) * juceQueueEmptyingsPerSecond * block / rate);
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    Instance source (plugin, world, urids, rate, block, true), inst (plugin, world, urids, rate, block, true);
    if (!source.valid() || !inst.valid())
    {
        fail ("pace: the plug-in did not instantiate");
        return;
    }
    setEachToThreeQuarters (source, urids, pluginUri, rows);
    source.run (block);
    auto changedState = source.save();

    size_t largest = 0;
    const auto expectAllTold = [&] (const std::string& when)
    {
        std::vector<bool> told (ids.size(), false);
        for (size_t b = 0; b <= ids.size(); ++b)
        {
            inst.run (block);
            const auto notifications = inst.notifications();
            largest = std::max (largest, notifications.juceQueueBytes);
            if (notifications.juceQueueBytes > share)
                fail ("pace " + when + ": a block of " + std::to_string (block) + " samples gives JUCE's host " +
                      std::to_string (notifications.juceQueueBytes) + " bytes to queue, its share is " +
                      std::to_string (share));
            if (notifications.values.empty())
                break;
            for (const auto& [property, value] : notifications.values)
                for (size_t i = 0; i < ids.size(); ++i)
                    told[i] = told[i] || ids[i] == property;
        }
        if (const auto count = size_t (std::count (told.begin(), told.end(), true)); count != ids.size())
            fail ("pace " + when + ": " + std::to_string (count) + " of " + std::to_string (ids.size()) +
                  " values told");
    };
    expectAllTold ("after instantiation");
    inst.askFor();
    expectAllTold ("asked for every value");
    inst.restore (changedState);
    expectAllTold ("after a restore");
    std::printf ("values told: at most %zu bytes a block for JUCE's host to queue (share %zu)\n", largest, share);
}

/** The test plug-in reports (state:StateChanged) a change of Character that lands while it renders
    offline. A host that turns freeWheeling on in the block that sets Character sees the report in
    that very block: the plug-in is told it renders offline before the block's messages reach it. */
void checkOfflineBeforeMessages (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri)
{
    struct Case
    {
        const char* what;
        bool freeWheeling, change, reported;
    };
    const Case cases[] = {
        {"a change in the first offline block lands offline", true, true, true},
        {"a change in a real-time block lands in real time", false, true, false},
        {"an offline block without a change reports nothing", true, false, false},
    };
    constexpr int changeBlock = 3, blocks = 6;

    for (const auto& c : cases)
    {
        UridMap urids;
        Instance inst (plugin, world, urids, 48000.0, 512, false);
        if (!inst.valid() || inst.freeWheelingPort < 0)
        {
            fail ("offline order: the plug-in did not instantiate with a freeWheeling port");
            return;
        }
        for (int b = 0; b < blocks; ++b)
        {
            if (b == changeBlock)
            {
                inst.setFreeWheeling (c.freeWheeling);
                if (c.change)
                    inst.setParameter (urids, pluginUri + ":paramCharacter", 3.0f);
            }
            inst.run (512);
            const auto reported = inst.notifications().stateChanged;
            if (reported != (c.reported && b == changeBlock))
                fail (std::string ("offline order: ") + c.what + ": block " + std::to_string (b) +
                      (reported ? " reports" : " does not report") + " a change made offline");
        }
    }
}

/** State strings a host may hand over, crafted or damaged: those JUCE's decoder cannot take are
    refused, none crashes, and the instance keeps its values and its state; a real saved state
    still restores. */
void checkCraftedStates (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                         const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    Instance inst (plugin, world, urids, 48000.0, 512, true), fresh (plugin, world, urids, 48000.0, 512, true);
    if (!inst.valid() || !fresh.valid())
    {
        fail ("crafted states: the plug-in did not instantiate");
        return;
    }

    // The instance a crafted state must leave alone stays at its defaults: a value set from outside
    // may start follow-ups on the plug-in's own message thread (a mode's document, the filters'
    // half-octave push) that land at their own time. The real state comes from the other instance.
    setEachToThreeQuarters (fresh, urids, pluginUri, rows);
    fresh.run (512);
    auto realState = fresh.save();

    inst.run (512);
    const auto askValues = [&]
    {
        inst.askFor();
        return toldValues (inst.runUntilAllTold (512), ids);
    };
    const auto valuesBefore = askValues();
    const auto stateKey = urids ((pluginUri + ":StateString").c_str());
    const auto savedBytes = [stateKey] (const SavedState& state)
    { return state.items.count (stateKey) != 0 ? state.items.at (stateKey).bytes : std::vector<uint8_t>{}; };
    const auto untouched = savedBytes (inst.save());

    const auto programKey = urids ((pluginUri + ":Program").c_str());
    const auto atomString = urids (LV2_ATOM__String);
    const auto real = savedBytes (realState);
    const std::string realText (real.begin(), std::find (real.begin(), real.end(), uint8_t{0}));
    const auto asInt = [] (int32_t v) { return std::string (reinterpret_cast<const char*> (&v), sizeof (v)); };

    // 16 MiB of document and 64 KiB of header, one byte more, written out in full.
    constexpr size_t oversizedCount = 16 * 1024 * 1024 + 64 * 1024 + 1;
    const auto oversized = std::to_string (oversizedCount) + "." + std::string ((oversizedCount * 8 + 5) / 6, 'A');

    struct Case
    {
        std::string what, bytes;
        bool mustBeRefused;
        LV2_URID key, type;
    };
    const std::vector<Case> cases = {
        {"a negative byte count", "-1.A", true, stateKey, atomString},
        {"a byte count of -2^31", "-2147483648.A", true, stateKey, atomString},
        {"a byte count of 2^32 - 1", "4294967295.A", true, stateKey, atomString},
        {"a byte count past 64 bits", "99999999999999999999999.AAAA", true, stateKey, atomString},
        {"a byte count of 2^31 - 1 over four characters", "2147483647.AAAA", true, stateKey, atomString},
        {"a byte count one more than the characters carry", "4.AAAAA", true, stateKey, atomString},
        {"a sign before the byte count", "+3.AAAA", true, stateKey, atomString},
        {"a space before the byte count", " 3.AAAA", true, stateKey, atomString},
        {"no byte count", ".AAAA", true, stateKey, atomString},
        {"no dot", "1234", true, stateKey, atomString},
        {"an empty string", "", true, stateKey, atomString},
        {"a zero byte inside the byte count", std::string ("1\0.AAAA", 7), true, stateKey, atomString},
        {"a real state cut in half", realText.substr (0, realText.size() / 2), true, stateKey, atomString},
        {"more bytes than any state the processor takes", oversized, true, stateKey, atomString},
        {"three zero bytes", "3.AAAA", false, stateKey, atomString},
        {"a real state as an integer", realText, false, stateKey, urids (LV2_ATOM__Int)},
        {"program number -1", asInt (-1), false, programKey, urids (LV2_ATOM__Int)},
        {"program number 2^31 - 1", asInt (INT_MAX), false, programKey, urids (LV2_ATOM__Int)},
    };

    for (const auto& c : cases)
    {
        SavedState crafted;
        auto bytes = std::vector<uint8_t> (c.bytes.begin(), c.bytes.end());
        if (c.type == atomString)
            bytes.push_back (0); // as hosts store a string
        crafted.items[c.key] = {c.type, LV2_STATE_IS_POD, bytes};

        const auto status = inst.tryRestore (crafted);
        if (c.mustBeRefused && status == LV2_STATE_SUCCESS)
            fail ("crafted states: " + c.what + " is taken");

        const auto valuesAfter = askValues();
        for (size_t i = 0; i < rows.size(); ++i)
            if (!std::isfinite (valuesAfter[i]) || valuesAfter[i] != valuesBefore[i])
                fail ("crafted states: after " + c.what + ", " + rows[i].id + " is " + std::to_string (valuesAfter[i]) +
                      ", was " + std::to_string (valuesBefore[i]));
        if (savedBytes (inst.save()) != untouched)
            fail ("crafted states: after " + c.what + " the instance saves another state");
    }

    // A real saved state still restores whole: the instance then saves it again byte for byte.
    inst.restore (realState);
    for (const auto value : askValues())
        if (!std::isfinite (value))
            fail ("crafted states: a real saved state restores a value that is not finite");
    if (real.empty() || savedBytes (inst.save()) != real)
        fail ("crafted states: a real saved state does not restore as it was saved");
}

/** JUCE's state string: the byte count, a dot, then the bytes six bits a character, least
    significant bits first. */
const char* const juceBase64Characters = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::string toJuceBase64 (const std::string& bytes)
{
    auto text = std::to_string (bytes.size()) + ".";
    uint32_t pending = 0;
    int bits = 0;
    for (const auto byte : bytes)
    {
        pending |= static_cast<uint32_t> (static_cast<uint8_t> (byte)) << bits;
        for (bits += 8; bits >= 6; bits -= 6, pending >>= 6)
            text += juceBase64Characters[pending & 63];
    }
    if (bits > 0)
        text += juceBase64Characters[pending & 63];
    return text;
}

std::string fromJuceBase64 (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    const auto count = std::strtoull (text.c_str(), nullptr, 10);
    std::string bytes;
    uint32_t pending = 0;
    int bits = 0;
    for (auto c = text.begin() + static_cast<std::ptrdiff_t> (dot) + 1; c != text.end() && bytes.size() < count; ++c)
    {
        const auto* at = std::strchr (juceBase64Characters, *c);
        if (*c == '\0' || at == nullptr)
            break;
        pending |= static_cast<uint32_t> (at - juceBase64Characters) << bits;
        for (bits += 6; bits >= 8 && bytes.size() < count; bits -= 8, pending >>= 8)
            bytes += static_cast<char> (pending & 0xff);
    }
    return bytes;
}

/** The real state made hostile: JUCE once read these root attributes as an entity without end, as
    elements nested past any stack or as attributes past the limit. Each restores the real state's
    values; an attribute beyond what a state keeps leaves its save as the real one's. And a value
    beyond its parameter's range, restored twice (the second restore moves no parameter), is saved
    as the parameter took it both times. */
void checkHostileDocuments (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                            const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    const auto stateKey = urids ((pluginUri + ":StateString").c_str());
    const auto atomString = urids (LV2_ATOM__String);
    const auto stateString = [stateKey] (const SavedState& state)
    {
        if (state.items.count (stateKey) == 0)
            return std::string();
        const auto& bytes = state.items.at (stateKey).bytes;
        return std::string (bytes.begin(), std::find (bytes.begin(), bytes.end(), uint8_t{0}));
    };

    // Each instance is made in its own block: a host's instances come and go, and a restore that
    // crashes or hangs must show as that one's failure.
    const auto withInstance = [&] (const std::function<void (Instance&)>& use)
    {
        Instance inst (plugin, world, urids, 48000.0, 512, true);
        if (!inst.valid())
            fail ("hostile documents: the plug-in did not instantiate");
        else
        {
            inst.run (512);
            use (inst);
        }
    };
    const auto restoreText = [&] (Instance& inst, const std::string& text, const std::string& what)
    {
        const auto string = toJuceBase64 (hostile_states::chunkOf (text));
        SavedState crafted;
        crafted.items[stateKey] = {atomString, LV2_STATE_IS_POD, std::vector<uint8_t> (string.begin(), string.end())};
        crafted.items[stateKey].bytes.push_back (0); // as hosts store a string
        const hostile_states::Watchdog watchdog ("restoring " + what);
        inst.restore (crafted);
        inst.run (512);
    };
    const auto valuesOf = [&] (Instance& inst)
    {
        inst.askFor();
        return toldValues (inst.runUntilAllTold (512), ids);
    };

    std::string real;
    withInstance (
        [&] (Instance& inst)
        {
            for (const auto& row : rows)
                if (row.probePlains.size() > 3)
                    inst.setParameter (urids, pluginUri + ":" + row.id, static_cast<float> (row.probePlains[3]));
            inst.run (512);
            real = stateString (inst.save());
        });
    const auto realText = hostile_states::textOf (fromJuceBase64 (real));
    if (realText.empty())
    {
        fail ("hostile documents: the saved state string holds no processor state");
        return;
    }

    // The real state, written again here, restores as it was saved: what the rest compares with.
    std::vector<double> realValues;
    withInstance (
        [&] (Instance& inst)
        {
            restoreText (inst, realText, "the real state");
            realValues = valuesOf (inst);
            if (stateString (inst.save()) != real)
                fail ("hostile documents: the real state does not restore as it was saved");
        });

    for (const auto& shape : hostile_states::shapes())
        withInstance (
            [&] (Instance& inst)
            {
                restoreText (inst, hostile_states::withRootAttribute (realText, shape.attribute), shape.what);
                const auto values = valuesOf (inst);
                for (size_t i = 0; i < rows.size(); ++i)
                    if (!(values[i] == realValues[i]))
                        fail (std::string ("hostile documents: after ") + shape.what + ", " + rows[i].id + " is " +
                              std::to_string (values[i]) + ", not " + std::to_string (realValues[i]));
                if (const auto saved = stateString (inst.save()); shape.dropped && saved != real)
                    fail (std::string ("hostile documents: after ") + shape.what + " the next save takes " +
                          std::to_string (fromJuceBase64 (saved).size()) + " bytes, the real state's " +
                          std::to_string (fromJuceBase64 (real).size()));
            });

    for (const auto& row : hostile_states::outOfRangeValues())
    {
        const auto text = hostile_states::withParameterValue (realText, row.id, row.value);
        if (text.empty())
            continue; // not a parameter of this product
        withInstance (
            [&] (Instance& inst)
            {
                std::string savedValues[2];
                for (auto& savedValue : savedValues)
                {
                    restoreText (inst, text, std::string (row.id) + " = " + row.value);
                    savedValue = hostile_states::parameterValueIn (
                        hostile_states::textOf (fromJuceBase64 (stateString (inst.save()))), row.id);
                }
                if (savedValues[0].empty() || savedValues[1] != savedValues[0])
                    fail (std::string ("hostile documents: ") + row.id + " = " + row.value +
                          " restored twice: saved as " + savedValues[0] + ", then as " + savedValues[1]);
            });
    }
}

/** A mode a host sets by patch:Set in the first block of a render that runs faster than real time
    (the plug-in's message thread gets no time to load the mode's document) sounds from that block
    as in an export, whose freeWheeling port makes the plug-in load it at once (ModeRenders.h says
    how close it must stand). */
void checkModeInFirstBlock (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                            const std::vector<parameter_table::Row>& rows)
{
    using namespace mode_renders;

    const auto findRow = [&] (const char* id) {
        return std::find_if (rows.begin(), rows.end(), [id] (const parameter_table::Row& row) { return row.id == id; });
    };

    for (const auto& modeRow : modeRows())
    {
        const auto mode = findRow (modeRow.modeId);
        if (mode == rows.end())
            continue;

        UridMap urids;
        const auto modeUri = pluginUri + ":" + mode->id;

        // The amounts set in the pre-roll; `atRender` runs in the render's first block. The
        // transport rolls, as in a host's export or playback: a block that comes late on a
        // loaded machine is then no stall the plug-in must reset after.
        const auto render = [&] (Instance& inst, const std::function<void()>& atRender)
        {
            inst.rollTransport();
            for (const auto& [id, normalised] : modeRow.amounts)
                if (const auto amount = findRow (id); amount != rows.end())
                    inst.setParameter (
                        urids, pluginUri + ":" + id,
                        static_cast<float> (amount->minimum + normalised * (amount->maximum - amount->minimum)));

            Render output (2);
            for (int b = 0; b < preRollBlocks + renderBlocks; ++b)
            {
                const auto rendering = b >= preRollBlocks;
                if (b == preRollBlocks && atRender)
                    atRender();
                for (size_t c = 0; c < inst.mainInputs.size(); ++c)
                    for (uint32_t s = 0; s < block; ++s)
                        inst.audio[size_t (inst.mainInputs[c])][s] =
                            rendering ? programme (uint64_t (b - preRollBlocks) * block + s, int (c)) : 0.0f;
                inst.run (block);
                if (rendering)
                    for (size_t c = 0; c < 2; ++c)
                        output[c].insert (output[c].end(), inst.audio[size_t (inst.outputs[c])].begin(),
                                          inst.audio[size_t (inst.outputs[c])].begin() + block);
            }
            return output;
        };

        Instance unchangedInstance (plugin, world, urids, rate, block, false);
        if (!unchangedInstance.valid())
        {
            fail ("mode in the first block: the plug-in did not instantiate");
            return;
        }
        const auto unchanged = render (unchangedInstance, {});

        bool heard = false;
        for (size_t step = 0; step < mode->stepValues.size(); ++step)
        {
            const auto modePlain = static_cast<float> (mode->stepValues[step]);
            if (nearlyEqual (modePlain, mode->defaultPlain, *mode))
                continue;

            // An export loads the mode at once in that block; a real-time render puts the document
            // prepared for it in force from that block, the message thread's load coming later.
            Render renders[2];
            for (const bool freeWheeling : {true, false})
            {
                Instance inst (plugin, world, urids, rate, block, false);
                renders[freeWheeling ? 0 : 1] = render (inst,
                                                        [&]
                                                        {
                                                            inst.setFreeWheeling (freeWheeling);
                                                            inst.setParameter (urids, modeUri, modePlain);
                                                        });
            }
            const auto verdict =
                judge (mode->id + " set to " + mode->stepLabels[step], renders[0], renders[1], unchanged);
            heard = heard || verdict.heard;
            if (!verdict.fault.empty())
                fail ("mode in the first block: " + verdict.fault);
        }
        if (!heard)
            fail ("mode in the first block: no step of " + mode->id + " is heard in the programme");
    }
}

/** A host that sets a mode and asks for the values in the same block (patch:Set, then patch:Get) is
    told the values the mode's document sets (ModeRenders.h lists them), and a state saved right
    after that block holds them: the plug-in's message thread gets no time to load the document
    between the two. */
void checkModeValuesInItsBlock (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                                const std::vector<parameter_table::Row>& rows)
{
    UridMap urids;
    const auto ids = parameterUrids (urids, pluginUri, rows);
    const auto indexOf = [&] (const std::string& id)
    {
        return static_cast<size_t> (std::distance (
            rows.begin(),
            std::find_if (rows.begin(), rows.end(), [&id] (const parameter_table::Row& row) { return row.id == id; })));
    };

    for (const auto& modeValues : mode_renders::modeValues())
    {
        const auto mode = indexOf (modeValues.modeId);
        if (mode == rows.size())
            continue;

        for (size_t step = 0; step < rows[mode].stepLabels.size(); ++step)
            for (const auto& byMode : modeValues.byMode)
            {
                if (rows[mode].stepLabels[step] != byMode.first)
                    continue;

                const auto what = rows[mode].id + " set to " + byMode.first;
                const auto expect = [&] (const std::string& when, const std::vector<double>& told)
                {
                    for (const auto& [id, plain] : byMode.second)
                        if (const auto i = indexOf (id); i < rows.size() && !(nearlyEqual (told[i], plain, rows[i])))
                            fail ("mode values: " + what + ", " + when + ": " + id + " told as " +
                                  std::to_string (told[i]) + ", the mode's is " + std::to_string (plain));
                };

                Instance source (plugin, world, urids, 48000.0, 512, false),
                    target (plugin, world, urids, 48000.0, 512, false);
                if (!source.valid() || !target.valid())
                {
                    fail ("mode values: the plug-in did not instantiate");
                    return;
                }
                source.run (512);
                source.setParameter (urids, pluginUri + ":" + rows[mode].id,
                                     static_cast<float> (rows[mode].stepValues[step]));
                source.askFor();
                source.run (512);
                auto saved = source.save();
                auto answers = source.notifications().values;
                const auto rest = source.runUntilAllTold (512);
                answers.insert (answers.end(), rest.begin(), rest.end());
                expect ("asked for in its block", toldValues (answers, ids));

                target.run (512);
                target.restore (saved);
                const auto failuresBefore = failures;
                expect ("announced after a restore of the state saved then",
                        toldValues (target.runUntilAllTold (512), ids));
                if (failures != failuresBefore)
                {
                    std::vector<std::string> shown{rows[mode].id};
                    for (const auto& value : byMode.second)
                        shown.push_back (value.first);
                    std::printf ("  the state saved then holds %s\n", savedValuesOf (saved, shown).c_str());
                }
            }
    }
}

/** A product with a ducking stage ("Sidechain Amount" and sidechain ports): a loud key on the
    ports marked lv2:isSideChain pulls the main output down at full amount, and changes nothing at
    0, against the same main signal with a silent key. */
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
    const auto outputLevel = [&] (double amountPlain, float keyAmplitude) -> double
    {
        UridMap urids;
        Instance inst (plugin, world, urids, 48000.0, block, true);
        if (!inst.valid() || inst.sidechainInputs.size() != 2)
        {
            fail ("ducking: the plug-in has no stereo sidechain to key");
            return -1.0;
        }
        inst.setParameter (urids, pluginUri + ":" + amount->id, static_cast<float> (amountPlain));

        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (uint32_t s = 0; s < block; ++s)
            {
                const auto t = static_cast<float> (static_cast<uint32_t> (b) * block + s);
                for (auto i : inst.mainInputs)
                    inst.audio[size_t (i)][s] = 0.1f * std::sin (0.02f * t);
                for (auto i : inst.sidechainInputs)
                    inst.audio[size_t (i)][s] = keyAmplitude * std::sin (0.05f * t);
            }
            inst.run (block);
            if (b >= blocks / 2)
                for (uint32_t s = 0; s < block; ++s)
                    sum += double (inst.audio[size_t (inst.outputs[0])][s]) * inst.audio[size_t (inst.outputs[0])][s];
        }
        return std::sqrt (sum / double ((blocks - blocks / 2) * static_cast<int> (block)));
    };

    // A key at -6 dBFS is over 20 dB above every mode's ducking threshold at full amount.
    struct Case
    {
        const char* what;
        double amountPlain;
        bool ducks;
    };
    const Case cases[] = {{"full amount", amount->maximum, true}, {"amount 0", amount->minimum, false}};
    for (const auto& c : cases)
    {
        const auto undisturbed = outputLevel (c.amountPlain, 0.0f);
        const auto keyed = outputLevel (c.amountPlain, 0.5f);
        if (undisturbed < 0.0 || keyed < 0.0)
            return;
        if (undisturbed < 0.01)
        {
            fail (std::string ("ducking at ") + c.what + ": with a silent key the main signal does not come through (" +
                  std::to_string (undisturbed) + ")");
            continue;
        }
        const auto decibels = 20.0 * std::log10 (std::max (keyed, 1.0e-9) / undisturbed);
        std::printf ("ducking at %s: a key at -6 dBFS moves the output by %.2f dB\n", c.what, decibels);
        if (c.ducks ? !(decibels < -6.0) : !(std::abs (decibels) < 0.1))
            fail (std::string ("ducking at ") + c.what + ": a loud key moves the output by " +
                  std::to_string (decibels) + " dB");
    }
}
/** A product played busy (StartRenders.h) and restarted as a host restarts it plays from there what
    a new instance plays, given the same state before its activation and fed the same input: sample
    for sample. A render that carries on through the restart must differ from the new instance's, or
    the settings leave nothing a restart clears. */
void checkRestartsPlayAsFresh (const LilvPlugin* plugin, LilvWorld* world, const std::string& pluginUri,
                               const std::vector<parameter_table::Row>& rows)
{
    auto* pluginName = lilv_plugin_get_name (plugin);
    const auto* busy = start_renders::busyRowOf (lilv_node_as_string (pluginName));
    lilv_node_free (pluginName);
    if (busy == nullptr)
        return; // the test plug-in

    constexpr double rate = 48000.0;
    constexpr uint32_t block = 512;
    constexpr int blocksBefore = 12, blocksAfter = 28;
    const auto has = [&rows] (const char* id)
    { return std::any_of (rows.begin(), rows.end(), [id] (const parameter_table::Row& row) { return row.id == id; }); };

    UridMap urids;
    SavedState busyState;
    {
        Instance source (plugin, world, urids, rate, block, false);
        if (!source.valid())
        {
            fail ("restarts: the plug-in did not instantiate");
            return;
        }
        for (const auto& [id, plain] : busy->settings)
            if (has (id))
                source.setParameter (urids, pluginUri + ":" + id, plain);
        if (busy->drifts)
            source.setParameter (urids, pluginUri + ":" + start_renders::driftId, 0.0f);
        source.run (block);
        busyState = source.save();
    }

    // Blocks [first, first + count) of the programme; no transport position, as a host that sends none.
    const auto play = [] (Instance& inst, int first, int count)
    {
        mode_renders::Render output (2);
        for (int b = first; b < first + count; ++b)
        {
            for (size_t c = 0; c < inst.mainInputs.size(); ++c)
                for (uint32_t s = 0; s < block; ++s)
                    inst.audio[size_t (inst.mainInputs[c])][s] =
                        mode_renders::programme (uint64_t (b) * block + s, int (c));
            inst.run (block);
            for (size_t c = 0; c < 2; ++c)
                output[c].insert (output[c].end(), inst.audio[size_t (inst.outputs[c])].begin(),
                                  inst.audio[size_t (inst.outputs[c])].begin() + block);
        }
        return output;
    };

    Instance freshInstance (plugin, world, urids, rate, block, false, &busyState);
    const auto fresh = play (freshInstance, blocksBefore, blocksAfter);

    struct Difference
    {
        size_t count = 0, first = 0;
        double largestDb = -std::numeric_limits<double>::infinity();
    };
    const auto compare = [&fresh] (const mode_renders::Render& render)
    {
        Difference d;
        for (size_t c = 0; c < 2; ++c)
            for (size_t s = 0; s < fresh[c].size(); ++s)
                if (render[c][s] != fresh[c][s])
                {
                    d.first = d.count++ == 0 ? s : std::min (d.first, s);
                    d.largestDb = std::max (
                        d.largestDb, 20.0 * std::log10 (std::abs (double (render[c][s]) - double (fresh[c][s]))));
                }
        return d;
    };

    {
        Instance carriedOn (plugin, world, urids, rate, block, false, &busyState);
        play (carriedOn, 0, blocksBefore);
        if (compare (play (carriedOn, blocksBefore, blocksAfter)).count == 0)
            fail ("restarts: a render carried on plays what a new instance plays; the settings leave nothing to "
                  "clear");
    }

    // The watchdog's own timer counts the ticks of a stall on the plug-in's message thread; a machine
    // too busy to run it in time gets a longer pause, which plays the same once a stall is counted.
    struct Restart
    {
        const char* how;
        std::vector<int> pausesMs;
        bool activatedAgain;
    };
    const Restart restarts[] = {
        {"deactivated and activated again", {0}, true},
        {"a stall: no block and no play position for longer than the watchdog waits", {300, 1000, 4000}, false},
    };
    for (const auto& restart : restarts)
    {
        Difference difference;
        for (const auto pauseMs : restart.pausesMs)
        {
            Instance restarted (plugin, world, urids, rate, block, false, &busyState);
            play (restarted, 0, blocksBefore);
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            if (restart.activatedAgain)
                restarted.activateAgain();
            difference = compare (play (restarted, blocksBefore, blocksAfter));
            if (difference.count == 0)
            {
                std::printf ("restarts: %s after a pause of %d ms plays as a new instance\n", restart.how, pauseMs);
                break;
            }
        }
        if (difference.count != 0)
            fail (std::string ("restarts: ") + restart.how + ", " + std::to_string (difference.count) +
                  " samples differ from a new instance's, the first " +
                  std::to_string (1000.0 * double (difference.first) / rate) + " ms after the restart, by up to " +
                  std::to_string (difference.largestDb) + " dBFS");
    }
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

        // Before the first instance: the plug-in reads its preset folders as it starts.
        std::vector<std::string> planted;
        if (auto* name = lilv_plugin_get_name (plugin))
        {
            planted = hostile_states::plantNamesThatAreNotUtf8 (lilv_node_as_string (name));
            lilv_node_free (name);
        }
        if (planted.empty())
            fail ("cannot plant preset names that are not UTF-8 below $XDG_DATA_HOME");

        for (const double rate : host_scenarios::sampleRates())
            for (const auto& pattern : host_scenarios::blockPatterns())
                for (const bool sidechain : {false, true})
                    runScenario (plugin, world, rate, pattern, sidechain);

        if (passThrough)
        {
            checkPassThrough (plugin, world);
            checkOfflineBeforeMessages (plugin, world, pluginUri);
        }
        checkStateRoundTrip (plugin, world, pluginUri, rows);
        checkValuesTold (plugin, world, pluginUri, rows);
        checkSmallNotifyBuffer (plugin, world, pluginUri, rows);
        checkAnnouncementPace (plugin, world, pluginUri, rows);
        checkCraftedStates (plugin, world, pluginUri, rows);
        checkHostileDocuments (plugin, world, pluginUri, rows);

        checkAutomationInRun (plugin, world, pluginUri, rows);
        checkSidechainDucks (plugin, world, pluginUri, rows);
        checkModeInFirstBlock (plugin, world, pluginUri, rows);
        checkModeValuesInItsBlock (plugin, world, pluginUri, rows);
        checkRestartsPlayAsFresh (plugin, world, pluginUri, rows);

        for (const auto& path : planted)
            if (!hostile_states::exists (path))
                fail ("a preset whose name is not UTF-8 went away");
    }
    lilv_world_free (world);

    if (failures == 0)
        std::printf ("LV2 host check passed\n");
    return failures == 0 ? 0 : 1;
}

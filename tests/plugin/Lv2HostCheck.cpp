// A minimal LV2 host: loads a bundle through lilv as a host would, runs audio through it and checks
// what comes out. Usage: korvo_lv2_host_check <plugin URI> <plugin class URI> (the bundle's folder in
// LV2_PATH).
// It expects a plug-in that passes its main input through, as the test plug-in does.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int blocksToRun = 200;
constexpr float tolerance = 1.0e-4f;

struct UridMap
{
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }
};

struct World
{
    LilvWorld* world = lilv_world_new();
    ~World() { lilv_world_free (world); }
};

struct Node
{
    LilvNode* node;
    Node (LilvWorld* w, const char* uri) : node (lilv_new_uri (w, uri)) {}
    ~Node() { lilv_node_free (node); }
};

int fail (const char* what)
{
    std::fprintf (stderr, "LV2 host check failed: %s\n", what);
    return 1;
}

/** One instance run for a while with a sine on the main input; returns 0 when the output followed
    the input and stayed finite. */
int runInstance (const LilvPlugin* plugin, LilvWorld* world, bool injectNonFinite)
{
    UridMap uridMap;
    LV2_URID_Map mapFeature{&uridMap, &UridMap::map};
    const auto atomInt = UridMap::map (&uridMap, LV2_ATOM__Int);
    const auto atomSequence = UridMap::map (&uridMap, LV2_ATOM__Sequence);
    const auto atomChunk = UridMap::map (&uridMap, LV2_ATOM__Chunk);

    const int32_t maxBlock = static_cast<int32_t> (blockSize);
    const int32_t minBlock = 1;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt,
         &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt,
         &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };

    LV2_Feature mapF{LV2_URID__map, &mapFeature};
    LV2_Feature optionsF{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
    LV2_Feature boundedF{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapF, &optionsF, &boundedF, nullptr};

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    const Node audioClass (world, LV2_CORE__AudioPort);
    const Node inputClass (world, LV2_CORE__InputPort);
    const Node atomClass (world, LV2_ATOM__AtomPort);
    const Node controlClass (world, LV2_CORE__ControlPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audio;
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<int> mainInputs, outputs;
    std::vector<std::unique_ptr<uint8_t[]>> atomBuffers;
    std::vector<std::pair<LV2_Atom_Sequence*, bool>> sequences;
    constexpr uint32_t atomCapacity = 8192;

    audio.reserve (numPorts);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            audio.emplace_back (blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, audio.back().data());
            auto& list = isInput ? mainInputs : outputs;
            list.push_back (static_cast<int> (audio.size() - 1));
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            atomBuffers.emplace_back (new uint8_t[atomCapacity]());
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers.back().get());
            sequences.emplace_back (seq, isInput);
            lilv_instance_connect_port (instance, i, seq);
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    if (mainInputs.size() < 2 || outputs.size() != 2)
        return fail ("unexpected audio ports");

    lilv_instance_activate (instance);

    int result = 0;
    uint64_t sampleIndex = 0;

    for (int block = 0; block < blocksToRun && result == 0; ++block)
    {
        for (auto& [seq, isInput] : sequences)
        {
            seq->atom.type = isInput ? atomSequence : atomChunk;
            seq->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body) : atomCapacity - sizeof (LV2_Atom);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }

        // Main input: a sine on both channels; any further inputs (the sidechain) silent.
        for (uint32_t s = 0; s < blockSize; ++s)
        {
            const auto v =
                0.5f * static_cast<float> (std::sin (2.0 * M_PI * 440.0 * double (sampleIndex + s) / sampleRate));
            audio[size_t (mainInputs[0])][s] = v;
            audio[size_t (mainInputs[1])][s] = v;
        }
        for (size_t k = 2; k < mainInputs.size(); ++k)
            std::fill (audio[size_t (mainInputs[k])].begin(), audio[size_t (mainInputs[k])].end(), 0.0f);

        const bool poisoned = injectNonFinite && block == blocksToRun / 2;
        if (poisoned)
            audio[size_t (mainInputs[0])][7] = std::nanf ("");

        // Output channel c follows main input channel c; the poisoned sample comes out silent.
        std::vector<std::vector<float>> expected{audio[size_t (mainInputs[0])], audio[size_t (mainInputs[1])]};
        if (poisoned)
            expected[0][7] = 0.0f;

        lilv_instance_run (instance, blockSize);
        sampleIndex += blockSize;

        for (size_t c = 0; c < outputs.size() && result == 0; ++c)
            for (uint32_t s = 0; s < blockSize; ++s)
            {
                const auto y = audio[size_t (outputs[c])][s];
                if (!std::isfinite (y))
                {
                    result = fail ("a non-finite output sample");
                    break;
                }

                const auto x = expected[c][s];
                if (std::abs (y - x) > tolerance)
                {
                    std::fprintf (stderr, "block %d sample %u: in %f out %f\n", block, s, double (x), double (y));
                    result = fail ("the output does not follow the input");
                    break;
                }
            }
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: korvo_lv2_host_check <plugin URI> <plugin class URI>");

    World w;
    lilv_world_load_all (w.world);

    const Node uri (w.world, argv[1]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri.node);
    if (plugin == nullptr)
        return fail ("the plug-in is not found in LV2_PATH");

    // Hosts file the plug-in under the class its product declares.
    const auto* pluginClass = lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin));
    if (std::strcmp (lilv_node_as_uri (pluginClass), argv[2]) != 0)
    {
        std::fprintf (stderr, "class %s, expected %s\n", lilv_node_as_uri (pluginClass), argv[2]);
        return fail ("the plug-in's class is not the one its product declares");
    }

    // Two instances one after the other, as a host opening a project twice, the second with a
    // non-finite input sample that must come out as silence.
    if (runInstance (plugin, w.world, false) != 0)
        return 1;
    if (runInstance (plugin, w.world, true) != 0)
        return 1;

    std::printf ("LV2 host check passed\n");
    return 0;
}

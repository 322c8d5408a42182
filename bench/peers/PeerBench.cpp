// Side by side with the peers: hosts, through lilv, one of our built LV2 bundles and the installed
// LV2 plug-ins it is compared with, feeds each the same 10 s of 48 kHz stereo programme-like
// material at 512 and 64-sample blocks, interleaves the runs, and reports each one's median real-time
// factor (seconds of audio per second of the thread's CPU time) and the ratio ours / peer's. Our
// parameters are set by patch:Set messages (JUCE 7.0.5's bundles expose them so), the peers' by
// their control ports' symbols (lv2info lists them). A peer that is not installed is skipped with a
// message (bench/peers/setup.sh installs them); one that refuses to instantiate is reported. A side
// may be a chain of plug-ins run one after the other in the same pass; every plug-in with a second
// pair of audio inputs (a sidechain) gets the material's key on it. A job may run several comparisons
// (tone, mod, max and pro run two each). A job is named by its product's folder; ours is the plug-in
// in the bundle given, so a product without peers yet runs alone at its defaults.
// Usage: korvo_peer_bench <product folder> <our bundle folder> [runs]

#include "plugin/Lv2UridMap.h"
#include "products/ModuleMidSettings.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 10;

/** What one side of a job runs: a plug-in URI and its settings, by control-port symbol or by patch
    parameter ID (plain values), and the plug-ins that follow it in the same pass. Our side names no
    URI (it is the bundle's plug-in) and its label only what follows the plug-in's name. */
struct Side
{
    std::string label, uri, package;
    std::vector<std::pair<std::string, float>> controls, patchSets;
    std::vector<Side> then;
};

struct Job
{
    std::string name;
    Side ours;
    std::vector<Side> peers;
};

/** One instance with every port connected, run block by block. */
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, int blockSize)
        : map{&urids, &UridMap::map}, unmap{&urids, &UridMap::unmap}, maxBlock (blockSize), forgeMap (&map)
    {
        const auto atomInt = urids (LV2_ATOM__Int);
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       urids (LV2_BUF_SIZE__maxBlockLength),
                      sizeof (int32_t),     atomInt, &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,       urids (LV2_BUF_SIZE__minBlockLength),
                      sizeof (int32_t),     atomInt, &minBlock};
        options[2] = {LV2_OPTIONS_INSTANCE, 0,       urids (LV2_BUF_SIZE__nominalBlockLength),
                      sizeof (int32_t),     atomInt, &maxBlock};
        options[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        featureList[0] = {LV2_URID__map, &map};
        featureList[1] = {LV2_URID__unmap, &unmap};
        featureList[2] = {LV2_OPTIONS__options, options};
        featureList[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        for (int i = 0; i < 4; ++i)
            features[i] = &featureList[i];
        features[4] = nullptr;

        lv2_atom_forge_init (&forge, forgeMap);
        patchSet = urids (LV2_PATCH__Set);
        patchProperty = urids (LV2_PATCH__property);
        patchValue = urids (LV2_PATCH__value);
        atomChunk = urids (LV2_ATOM__Chunk);

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        buffers.reserve (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            symbols[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                buffers.emplace_back (static_cast<size_t> (blockSize), 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
                (isInput ? inputs : outputs).push_back (buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                auto& buffer = isInput ? atomIn : atomOut;
                buffer.assign (atomCapacity, 0);
                lilv_instance_connect_port (instance, i, buffer.data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else
            {
                buffers.emplace_back (static_cast<size_t> (blockSize), 0.0f); // CV and the like
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
        }
        for (auto* node : {audioClass, inputClass, atomClass, controlClass})
            lilv_node_free (node);

        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    /** Stereo in and out, with or without a stereo sidechain. */
    bool valid() const
    {
        return instance != nullptr && (inputs.size() == 2 || inputs.size() == 4) && outputs.size() == 2;
    }

    const float* output (int channel) const { return outputs[static_cast<size_t> (channel)]; }

    /** A control port by symbol; false when the plug-in has none of that name. */
    bool setControl (const std::string& symbol, float value)
    {
        const auto found = symbols.find (symbol);
        if (found == symbols.end())
            return false;
        controls[found->second] = value;
        return true;
    }

    void queuePatchSet (UridMap& urids, const std::string& property, float value)
    {
        pendingSets.emplace_back (urids (property.c_str()), value);
    }

    /** One block: the main input, and the key where the plug-in has a sidechain. */
    void run (const float* const* main, const float* const* key, int numSamples)
    {
        for (size_t ch = 0; ch < inputs.size(); ++ch)
        {
            const auto* source = ch < 2 ? main[ch] : key[ch - 2];
            std::copy (source, source + numSamples, inputs[ch]);
        }

        if (!atomIn.empty())
        {
            lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& [property, value] : pendingSets)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, property);
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }
            lv2_atom_forge_pop (&forge, &sequence);
            pendingSets.clear();
        }
        if (!atomOut.empty())
        {
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            out->atom.type = atomChunk;
            out->atom.size = atomCapacity - sizeof (LV2_Atom);
        }

        lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    }

private:
    static constexpr uint32_t atomCapacity = 1 << 16;

    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
    int32_t maxBlock, minBlock = 1;
    LV2_URID_Map* forgeMap;
    // Initialised once: its init maps a score of URIs by string, a host's set-up work that would
    // otherwise be timed inside every block of a plug-in with an atom port.
    LV2_Atom_Forge forge{};
    LV2_Options_Option options[4];
    LV2_Feature featureList[4];
    const LV2_Feature* features[5];
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, atomChunk = 0;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> inputs, outputs;
    std::vector<float> controls;
    std::vector<uint8_t> atomIn, atomOut;
    std::map<std::string, uint32_t> symbols;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
};

/** Programme-like material: a bass line, chords and hats over a noise floor, in bars that change; then
    a key for a sidechain: a kick on every beat, on both key channels. */
std::vector<std::vector<float>> programme()
{
    const auto length = static_cast<size_t> (seconds * sampleRate);
    std::vector<std::vector<float>> channels (4, std::vector<float> (length));
    uint32_t seed = 12345;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
    };
    const double roots[] = {55.0, 73.4, 65.4, 49.0};
    for (size_t s = 0; s < length; ++s)
    {
        const auto t = static_cast<double> (s) / sampleRate;
        const auto bar = static_cast<int> (t / 2.0) % 4;
        const auto beat = std::fmod (t, 0.5);
        const auto root = roots[bar];
        const auto bass = 0.3 * std::sin (6.283185307 * root * t) * std::exp (-3.0 * beat);
        const auto chord = 0.08 * (std::sin (6.283185307 * root * 4.0 * t) + std::sin (6.283185307 * root * 5.0 * t) +
                                   std::sin (6.283185307 * root * 6.0 * t));
        const auto hat = std::fmod (t, 0.25) < 0.02 ? 0.15 : 0.0;
        for (int ch = 0; ch < 2; ++ch)
            channels[static_cast<size_t> (ch)][s] = static_cast<float> (bass + chord * (ch == 0 ? 1.0 : 0.9)) +
                                                    static_cast<float> (hat) * noise() + 0.01f * noise();
        const auto kick = 0.6 * std::exp (-12.0 * beat) * std::sin (6.283185307 * 50.0 * beat);
        channels[2][s] = channels[3][s] = static_cast<float> (kick);
    }
    return channels;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** One side's plug-ins in the order they run. */
using Chain = std::vector<std::unique_ptr<Instance>>;

/** The real-time factor of one pass over the material through the chain. */
double timeOnePass (Chain& chain, const std::vector<std::vector<float>>& material, int blockSize)
{
    const auto length = static_cast<int> (material[0].size());
    const auto start = threadSeconds();
    for (int done = 0; done + blockSize <= length; done += blockSize)
    {
        const float* main[2] = {material[0].data() + done, material[1].data() + done};
        const float* key[2] = {material[2].data() + done, material[3].data() + done};
        for (auto& instance : chain)
        {
            instance->run (main, key, blockSize);
            main[0] = instance->output (0);
            main[1] = instance->output (1);
        }
    }
    return (length / sampleRate) / (threadSeconds() - start);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<Job> jobs()
{
    // Korvo Tone: "Present", band gains at +50 %, Air at 50 %, HPF 80 Hz and LPF 12 kHz at 24 dB/oct.
    Side tone;
    tone.patchSets = {
        {"paramToneMode", 1.0f},         {"paramToneBandGain_Sub", 0.5f},   {"paramToneBandGain_Low", 0.5f},
        {"paramToneBandGain_Mid", 0.5f}, {"paramToneBandGain_HiMid", 0.5f}, {"paramToneBandGain_High", 0.5f},
        {"paramExciterGain", 0.5f},      {"paramToneHPF", 80.0f},           {"paramToneLPF", 12000.0f},
        {"paramToneHPFSlope", 2.0f},     {"paramToneLPFSlope", 2.0f}};

    // LSP's 16-band equaliser: ten bells at Tone's section frequencies (their spans' middles in
    // "Present"), a Butterworth high-pass and low-pass at 24 dB/oct, IIR, its analyser on.
    Side lsp{"LSP Parametric Equalizer x16 Stereo",
             "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
             "lsp-plugins-lv2",
             {{"mode", 0.0f}, {"fft", 1.0f}},
             {},
             {}};
    const float bells[] = {40.0f, 90.0f, 250.0f, 900.0f, 3500.0f, 10000.0f, 12000.0f, 200.0f, 16000.0f, 16500.0f};
    int section = 0;
    for (const auto frequency : bells)
    {
        const auto n = std::to_string (section++);
        lsp.controls.insert (
            lsp.controls.end(),
            {{"ft_" + n, 1.0f}, {"fm_" + n, 0.0f}, {"f_" + n, frequency}, {"g_" + n, 1.4125f}, {"q_" + n, 0.7f}});
    }
    for (const auto& [type, frequency] : {std::pair<float, float>{2.0f, 80.0f}, {4.0f, 12000.0f}})
    {
        const auto n = std::to_string (section++);
        lsp.controls.insert (lsp.controls.end(),
                             {{"ft_" + n, type}, {"fm_" + n, 2.0f}, {"s_" + n, 1.0f}, {"f_" + n, frequency}});
    }

    // Like with like: LSP's equaliser has no exciter, and its analyser can be switched off. Korvo Tone
    // with Air at 0 runs its pre-filters and ten bands, its exciter silent; its analyser transforms
    // nothing while no editor shows it. LSP the same with its analyser off, and on (post-EQ).
    Side toneWithoutAir = tone;
    toneWithoutAir.label = ", Air 0";
    toneWithoutAir.patchSets.push_back ({"paramExciterGain", 0.0f});
    Side lspWithoutAnalyser = lsp;
    lspWithoutAnalyser.label = "LSP Para EQ x16 Stereo, analyser off";
    lspWithoutAnalyser.controls.push_back ({"fft", 0.0f});

    // x42's fil4, every section on.
    Side fil4{"x42 fil4 stereo",
              "http://gareus.org/oss/lv2/fil4#stereo",
              "x42-plugins",
              {{"enable", 1.0f},
               {"HighPass", 1.0f},
               {"HPfreq", 80.0f},
               {"LowPass", 1.0f},
               {"LPfreq", 12000.0f},
               {"LSsec", 1.0f},
               {"LSgain", 3.0f},
               {"sec1", 1.0f},
               {"gain1", 3.0f},
               {"sec2", 1.0f},
               {"gain2", 3.0f},
               {"sec3", 1.0f},
               {"gain3", 3.0f},
               {"sec4", 1.0f},
               {"gain4", 3.0f},
               {"HSsec", 1.0f},
               {"HSgain", 3.0f}},
              {},
              {}};

    // Korvo Sat: the tape (the heaviest mode in Korvo Pro's scan), Saturation at 50 %, Character at +50 %.
    Side sat;
    sat.patchSets = {{"paramSatMode", 2.0f}, {"paramSaturation", 0.5f}, {"paramSaturationCharacter", 0.5f}};

    // Calf's saturator: its drive engaged, both filter pairs and its tone filter on, as our tone
    // filters run after the waveshapers.
    Side calf{"Calf Saturator",
              "http://calf.sourceforge.net/plugins/Saturator",
              "calf-plugins",
              {{"bypass", 0.0f},
               {"drive", 5.0f},
               {"mix", 1.0f},
               {"pre", 1.0f},
               {"hp_pre_freq", 80.0f},
               {"lp_pre_freq", 12000.0f},
               {"post", 1.0f},
               {"hp_post_freq", 80.0f},
               {"lp_post_freq", 12000.0f},
               {"p_freq", 1000.0f},
               {"p_level", 1.4f}},
              {},
              {}};

    // Korvo Comp: "Satin" (both compressors behind their lookahead), Comp and Sidechain Amount at half,
    // the colour at its centre, the kick on the sidechain.
    Side comp;
    comp.patchSets = {
        {"paramDynMode", 5.0f}, {"paramComp", 0.5f}, {"paramCompColor", 1.0f}, {"paramSidechainAmount", 0.5f}};

    // The same work from LSP: two stereo compressors in series, each keyed through its side
    // filters (12 dB/oct high- and low-pass) with 1 ms of lookahead, then the sidechain compressor
    // keyed by the kick.
    const std::vector<std::pair<std::string, float>> lspCompressor{
        {"sla", 1.0f}, {"shpm", 1.0f}, {"shpf", 232.0f}, {"slpm", 1.0f}, {"slpf", 10600.0f},
        {"al", 0.1f},  {"cr", 3.0f},   {"at", 1.0f},     {"rt", 100.0f}, {"mk", 2.0f}};
    Side lspCompressorB{"LSP Compressor Stereo",
                        "http://lsp-plug.in/plugins/lv2/compressor_stereo",
                        "lsp-plugins-lv2",
                        lspCompressor,
                        {},
                        {}};
    Side lspDucker{"LSP Sidechain Compressor Stereo",
                   "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo",
                   "lsp-plugins-lv2",
                   {{"sct", 2.0f}, {"al", 0.03f}, {"cr", 8.0f}, {"at", 0.1f}, {"rt", 50.0f}},
                   {},
                   {}};
    Side lspChain{"LSP Compressor x2 + Sidechain Compressor",
                  lspCompressorB.uri,
                  "lsp-plugins-lv2",
                  lspCompressor,
                  {},
                  {lspCompressorB, lspDucker}};

    // For reference: one of x42's stereo compressors.
    Side darc{"x42 darc stereo",
              "http://gareus.org/oss/lv2/darc#stereo",
              "x42-plugins",
              {{"enable", 1.0f}, {"threshold", -20.0f}, {"Ratio", 0.5f}, {"attack", 0.01f}, {"release", 0.1f}},
              {},
              {}};

    // Korvo Mod with its four controls at 50 %, in "J Chorus" against Calf's chorus of three voices at
    // J Chorus's rate and depth at that setting (its first voice's 0.021 to 1.171 Hz at three quarters of
    // the travel; 1.77 ms deep; Calf's longest base delay, 10 ms, for J Chorus's 17.2 ms), and in "M
    // Phaser" against Calf's phaser at its most stages (12 of M Phaser's 16), M Phaser's feedback, its
    // 144 Hz to 4.3 kHz sweep (about 790 Hz and 3000 cents each way) and a similar rate. Dry and wet
    // both at unity.
    const auto mod = [] (const char* label, float mode)
    {
        Side side;
        side.label = label;
        side.patchSets = {{"paramSfxMode", mode},
                          {"paramMod", 0.5f},
                          {"paramDepth", 0.5f},
                          {"paramDrift", 0.5f},
                          {"paramAnalog", 0.5f}};
        return side;
    };
    Side multiChorus{"Calf Multi Chorus",
                     "http://calf.sourceforge.net/plugins/MultiChorus",
                     "calf-plugins",
                     {{"voices", 3.0f},
                      {"mod_rate", 0.88f},
                      {"mod_depth", 1.77f},
                      {"min_delay", 10.0f},
                      {"amount", 1.0f},
                      {"dry", 1.0f}},
                     {},
                     {}};
    Side phaser{"Calf Phaser",
                "http://calf.sourceforge.net/plugins/Phaser",
                "calf-plugins",
                {{"stages", 12.0f},
                 {"base_freq", 790.0f},
                 {"mod_depth", 3000.0f},
                 {"mod_rate", 0.7f},
                 {"feedback", 0.63f},
                 {"amount", 1.0f},
                 {"dry", 1.0f}},
                {}};
    const Side modChorus = mod (" J Chorus", 0.0f), modPhaser = mod (" M Phaser", 3.0f);
    // Korvo Transient: Transient and Shape at +50 %, on the same material as every other job.
    Side transient;
    transient.patchSets = {{"paramTransient", 0.5f}, {"paramTransientShape", 0.5f}};

    // Calf's transient designer acting the same way: the attack brought up and the sustain down by
    // half, over times near ours at +50 % Shape (attack about 28 ms, sustain about 150 ms), no
    // lookahead, its side-chain filters off.
    Side calfTransient{"Calf Transient Designer",
                       "http://calf.sourceforge.net/plugins/TransientDesigner",
                       "calf-plugins",
                       {{"attack_boost", 0.5f},
                        {"release_boost", -0.5f},
                        {"attack_time", 28.0f},
                        {"release_time", 150.0f},
                        {"lookahead", 0.0f},
                        {"hp_mode", 0.0f},
                        {"lp_mode", 0.0f}},
                       {}};

    // Korvo Max: "Open", Multi and Max at 50 %, the "Soft" clipper.
    Side max;
    max.patchSets = {{"paramMaxMode", 3.0f}, {"paramMulti", 0.5f}, {"paramMax", 0.5f}, {"paramMaxCharacter", 1.0f}};

    // LSP's multiband compressor, three bands split where "Open" splits (88.3 Hz and 2.5 kHz) in its
    // classic (IIR) crossover mode, each band compressing 4:1 from -30 dB, its spectrum analysers off
    // (Korvo Max has none), then LSP's limiter 4 dB into -0.3 dBFS.
    Side lspMaxChain{"LSP Multiband Compressor + Limiter Stereo",
                     "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
                     "lsp-plugins-lv2",
                     {{"mode", 0.0f},
                      {"cbe_1", 1.0f},
                      {"sf_1", 88.3f},
                      {"cbe_2", 1.0f},
                      {"sf_2", 2500.0f},
                      {"ife_l", 0.0f},
                      {"ofe_l", 0.0f},
                      {"ife_r", 0.0f},
                      {"ofe_r", 0.0f}},
                     {},
                     {{"LSP Limiter Stereo",
                       "http://lsp-plug.in/plugins/lv2/limiter_stereo",
                       "lsp-plugins-lv2",
                       {{"g_in", 1.585f}, {"th", 0.966f}},
                       {},
                       {}}}};
    for (int split = 3; split < 8; ++split)
        lspMaxChain.controls.emplace_back ("cbe_" + std::to_string (split), 0.0f);
    for (int band = 0; band < 3; ++band)
    {
        const auto n = std::to_string (band);
        lspMaxChain.controls.insert (lspMaxChain.controls.end(), {{"cr_" + n, 4.0f}, {"al_" + n, 0.0316f}});
    }

    // For reference: Korvo Max's two limiters alone (Multi at 0, Max at 100 %) against x42's dpl
    // 8 dB into -0.3 dBFS.
    Side limiters;
    limiters.label = ", limiters only";
    limiters.patchSets = {{"paramMaxMode", 3.0f}, {"paramMulti", 0.0f}, {"paramMax", 1.0f}};
    Side dpl{"x42 dpl stereo",
             "http://gareus.org/oss/lv2/dpl#stereo",
             "x42-plugins",
             {{"gain", 8.0f}, {"threshold", -0.3f}},
             {},
             {}};

    // Korvo Pro at its defaults and busy (every module engaged in its heaviest mode at mid settings, as
    // korvoProHeavy sets it) against a chain of the peers above doing each module's work: Calf's
    // saturator, LSP's compressor, LSP's equaliser, Calf's chorus and x42's limiter.
    Side pro;
    pro.label = " defaults";
    Side proBusy;
    proBusy.label = " busy";
    // Its Tone module set as the Tone comparison above sets it (pre-filters at 24 dB/oct, as the peer's).
    for (const auto& setting : testing_support::proBusySettings())
    {
        auto value = setting.plain;
        for (const auto& [property, toneValue] : tone.patchSets)
            if (property == setting.id)
                value = toneValue;
        proBusy.patchSets.emplace_back (setting.id, value);
    }
    Side peerChain{"Calf Sat + LSP Comp + LSP EQ x16 + Calf Chorus + x42 dpl",
                   calf.uri,
                   calf.package,
                   calf.controls,
                   {},
                   {lspCompressorB, lsp, multiChorus, dpl}};

    return {{"tone", tone, {lsp, fil4}},
            {"tone", toneWithoutAir, {lspWithoutAnalyser, lsp}},
            {"sat", sat, {calf}},
            {"comp", comp, {lspChain, darc}},
            {"mod", modChorus, {multiChorus}},
            {"mod", modPhaser, {phaser}},
            {"transient", transient, {calfTransient}},
            {"max", max, {lspMaxChain}},
            {"max", limiters, {dpl}},
            {"pro", pro, {peerChain}},
            {"pro", proBusy, {peerChain}}};
}

std::unique_ptr<Instance> instantiateOne (LilvWorld* world, UridMap& urids, const Side& side, int blockSize)
{
    LilvNode* uri = lilv_new_uri (world, side.uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (plugin == nullptr)
    {
        if (!side.package.empty())
            std::printf ("  skipped: %s is not installed (bench/peers/setup.sh installs %s)\n", side.label.c_str(),
                         side.package.c_str());
        return nullptr;
    }

    auto instance = std::make_unique<Instance> (world, plugin, urids, blockSize);
    if (!instance->valid())
    {
        std::printf ("  %s refuses to instantiate (or is not stereo in and out): left out\n", side.label.c_str());
        return nullptr;
    }
    for (const auto& [symbol, value] : side.controls)
        if (!instance->setControl (symbol, value))
            std::printf ("  %s has no control port \"%s\"\n", side.label.c_str(), symbol.c_str());
    for (const auto& [property, value] : side.patchSets)
        instance->queuePatchSet (urids, side.uri + ":" + property, value);
    return instance;
}

/** The side and what follows it; empty when any of them cannot run. */
Chain instantiate (LilvWorld* world, UridMap& urids, const Side& side, int blockSize)
{
    Chain chain;
    auto first = instantiateOne (world, urids, side, blockSize);
    if (first == nullptr)
        return {};
    chain.push_back (std::move (first));
    for (const auto& next : side.then)
    {
        auto instance = instantiateOne (world, urids, next, blockSize);
        if (instance == nullptr)
            return {};
        chain.push_back (std::move (instance));
    }
    return chain;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: korvo_peer_bench <job> <our LV2 bundle folder> [runs]\n");
        return 2;
    }
    const std::string jobName = argv[1];
    const int runs = argc > 3 ? std::max (1, std::atoi (argv[3])) : 5;

    // A job name may stand for several comparisons, each with its own side of ours; a product with
    // no peers chosen yet runs alone at its defaults.
    std::vector<Job> chosen;
    for (auto& job : jobs())
        if (job.name == jobName)
            chosen.push_back (std::move (job));
    if (chosen.empty())
        chosen.push_back ({jobName, {}, {}});

    char* bundlePath = realpath (argv[2], nullptr);
    if (bundlePath == nullptr)
    {
        std::fprintf (stderr, "no bundle folder %s\n", argv[2]);
        return 2;
    }
    const auto bundleUri = std::string (bundlePath) + "/";
    std::free (bundlePath);

    // Ours is the plug-in the bundle holds, named as the bundle names it (read from the bundle alone,
    // as an installed copy may carry the same URI).
    std::string ourUri, ourName;
    {
        auto* own = lilv_world_new();
        LilvNode* bundleNode = lilv_new_file_uri (own, nullptr, bundleUri.c_str());
        lilv_world_load_bundle (own, bundleNode);
        lilv_node_free (bundleNode);
        const auto* plugins = lilv_world_get_all_plugins (own);
        LILV_FOREACH (plugins, it, plugins)
        {
            const auto* plugin = lilv_plugins_get (plugins, it);
            ourUri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));
            LilvNode* name = lilv_plugin_get_name (plugin);
            ourName = name != nullptr ? lilv_node_as_string (name) : ourUri;
            lilv_node_free (name);
        }
        lilv_world_free (own);
    }
    if (ourUri.empty())
    {
        std::fprintf (stderr, "no plug-in in the bundle %s\n", argv[2]);
        return 2;
    }

    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, bundleUri.c_str());
    lilv_world_load_bundle (world, bundleNode);
    lilv_node_free (bundleNode);
    for (auto& job : chosen)
    {
        job.ours.uri = ourUri;
        job.ours.label = ourName + job.ours.label;
    }

    UridMap urids;
    const auto material = programme();
    int status = 0;

    for (const auto& job : chosen)
    {
        for (const int blockSize : {512, 64})
        {
            std::printf ("%s, %d-sample blocks, %d interleaved runs of %d s:\n", job.ours.label.c_str(), blockSize,
                         runs, seconds);
            auto ours = instantiate (world, urids, job.ours, blockSize);
            if (ours.empty())
            {
                std::printf ("  %s is not found in %s or refuses to instantiate\n", job.ours.label.c_str(), argv[2]);
                status = 1;
                break;
            }
            timeOnePass (ours, material, blockSize); // settles the patch messages and the mode's document

            std::vector<Chain> peers;
            std::vector<const Side*> peerSides;
            for (const auto& side : job.peers)
            {
                auto peer = instantiate (world, urids, side, blockSize);
                if (peer.empty())
                    continue;
                timeOnePass (peer, material, blockSize);
                peers.push_back (std::move (peer));
                peerSides.push_back (&side);
            }

            std::vector<double> oursRtf;
            std::vector<std::vector<double>> peersRtf (peers.size());
            for (int run = 0; run < runs; ++run)
            {
                oursRtf.push_back (timeOnePass (ours, material, blockSize));
                for (size_t p = 0; p < peers.size(); ++p)
                    peersRtf[p].push_back (timeOnePass (peers[p], material, blockSize));
            }

            const auto oursMedian = median (oursRtf);
            std::printf ("  %-44s %8.0fx\n", job.ours.label.c_str(), oursMedian);
            for (size_t p = 0; p < peers.size(); ++p)
            {
                const auto peerMedian = median (peersRtf[p]);
                std::printf ("  %-44s %8.0fx   ratio %s / peer %.2f\n", peerSides[p]->label.c_str(), peerMedian,
                             job.ours.label.c_str(), oursMedian / peerMedian);
            }
        }
    }

    lilv_world_free (world);
    return status;
}

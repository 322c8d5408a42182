// The LV2 entry point of every product. It stands in front of JUCE's LV2 wrapper, which the build
// compiles with its entry points renamed (see korvo_add_product), and mends faults of it (those of
// the description it writes in KorvoLv2Description.cpp):
//
// JUCE 7.0.5 bridge: the wrapper copies every audio input port into its buffer without looking
// at it, but the description marks the sidechain's ports connection-optional, and hosts leave
// them unconnected. Every audio input starts connected to silence here, and a host that connects
// one to nothing gets silence instead.
//
// JUCE 7.0.5 bridge: the wrapper sends a parameter's value only when it changes and does not
// answer patch:Get, so a host that shows what it was told, or asks, starts from 0 everywhere.
// The entry answers patch:Get (every parameter, or the one asked for) and announces every value
// after instantiation and after a state restore, on the notify port after JUCE's own messages.
// A block tells at most a few values, JUCE's included (after a restore JUCE sends every changed
// one): hosts queue what a block sends for their editors, JUCE's own LV2 host in 8 KiB that grow
// on the audio thread when a block brings more than its message thread has emptied. The rest,
// and what the host's buffer cannot hold, go out in the next blocks with the values then.
//
// JUCE 7.0.5 bridge: the wrapper's run applies the block's patch:Set messages before it tells the
// processor that the host renders offline (the freeWheeling port), so the first offline block's
// changes are taken as real-time ones. The entry tells the processor before JUCE's run.
//
// JUCE 7.0.5 bridge: the wrapper's activate and deactivate do nothing, and it prepares the
// processor only inside instantiate, so an instance activated again carries on from where it
// stopped (a compressor's gain reduction, a filter's memory), while LV2's activate is a reset.
// The entry's activate prepares the processor again at the rate and block size JUCE gave it, as
// JUCE's VST3 wrapper does at setActive: a new instance's state restored before its activation
// then also starts from there, as a host's session does.
//
// JUCE 7.0.5 bridge: the wrapper's restore hands the byte count before the dot of the state
// string to MemoryBlock::fromBase64Encoding unchecked: a negative or huge count throws
// std::bad_alloc through the host's call. The entry refuses such a string, and no exception leaves
// any function the bundle gives a host.

#undef lv2_descriptor
#undef lv2ui_descriptor

#include "bridge/lv2/KorvoLv2Description.h"
#include "framework/XmlInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
/** Runs a call from the host: whatever it throws stays here, and the host gets `failed`. */
template <typename Result, typename Call> Result guarded (Result failed, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

template <typename Call> void guarded (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}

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

int writeDescription (const char* libraryPath) noexcept
{
    return guarded (1, [&] { return KorvoLv2::writeDescriptionUnguarded (libraryPath); });
}

//==============================================================================
/** Whether JUCE's restore can decode the state string without being asked for a size it cannot
    allocate. JUCE writes "<byte count>.<base64>"; the count must be a plain decimal number no
    larger than the characters after the dot can carry (six bits each, as JUCE's decoder counts
    them: every character from '+' to 'z'). A string JUCE wrote always passes. */
bool isDecodableStateString (const char* data, size_t size) noexcept
{
    // JUCE reads the text up to its first zero byte.
    const auto length = data != nullptr ? strnlen (data, size) : 0;
    const auto* const end = data + length;
    const auto* const dot = std::find (data, end, '.');
    if (dot == end || dot == data)
        return false;

    uint64_t count = 0;
    for (const auto* c = data; c != dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        count = count * 10 + static_cast<uint64_t> (*c - '0');
        if (count > static_cast<uint64_t> (std::numeric_limits<int>::max()))
            return false; // JUCE reads the count as an int
    }

    // Larger than any state the processor accepts (a document plus its header): refused before JUCE
    // decodes the whole string only for the processor to refuse it.
    if (count > static_cast<uint64_t> (XmlInput::maxDocumentBytes + 64 * 1024))
        return false;

    const auto carried =
        static_cast<uint64_t> (std::count_if (dot + 1, end, [] (char c) { return c >= '+' && c <= 'z'; }));
    return count * 8 <= carried * 6;
}

//==============================================================================
// JUCE's client makes the processor inside its instantiate; the link wraps createPluginFilter
// for LV2 targets (korvo_add_product), so the wrapper below tells instantiate which processor
// belongs to the instance JUCE just made.
thread_local juce::AudioProcessor* lastCreatedProcessor = nullptr;
} // namespace

juce::AudioProcessor* createPluginFilterOfProduct() __asm__("__real__Z18createPluginFilterv");
juce::AudioProcessor* createPluginFilterForLv2() __asm__("__wrap__Z18createPluginFilterv");

juce::AudioProcessor* createPluginFilterForLv2()
{
    auto* processor = createPluginFilterOfProduct();
    lastCreatedProcessor = processor;
    return processor;
}

namespace
{
/** What the entry keeps beside JUCE's instance: the ports it reads before JUCE's run, and the
    parameter values it owes the host. Everything run touches is made at instantiation. */
class Instance
{
public:
    Instance (LV2_Handle juceHandle, juce::AudioProcessor& processorIn, const LV2_URID_Map& map)
        : juce (juceHandle), processor (processorIn)
    {
        const auto mapUri = [&map] (const juce::String& uri) { return map.map (map.handle, uri.toRawUTF8()); };
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
        atomSequence = mapUri (LV2_ATOM__Sequence);
        atomObject = mapUri (LV2_ATOM__Object);
        atomBlank = mapUri (LV2_ATOM__Blank);
        atomUrid = mapUri (LV2_ATOM__URID);
        atomInt = mapUri (LV2_ATOM__Int);
        atomString = mapUri (LV2_ATOM__String);
        patchGet = mapUri (LV2_PATCH__Get);
        patchSet = mapUri (LV2_PATCH__Set);
        patchSubject = mapUri (LV2_PATCH__subject);
        patchProperty = mapUri (LV2_PATCH__property);
        patchValue = mapUri (LV2_PATCH__value);
        plugin = mapUri (JucePlugin_LV2URI);
        stateString = mapUri (JucePlugin_LV2URI ":StateString");
        stateProgram = mapUri (JucePlugin_LV2URI ":Program");

        // JUCE numbers its ports: audio inputs, audio outputs, then control in, notify out,
        // latency, freeWheeling, enabled.
        firstAudioOutput = static_cast<uint32_t> (processor.getTotalNumInputChannels());
        numAudioOutputs = static_cast<uint32_t> (processor.getTotalNumOutputChannels());
        const auto firstOther = firstAudioOutput + numAudioOutputs;
        controlPort = firstOther;
        notifyPort = firstOther + 1;
        freeWheelingPort = firstOther + 3;
        audioOutputs.assign (numAudioOutputs, nullptr);

        // The IRI JUCE gives a parameter; the description check refuses IDs that would need more.
        for (auto* parameter : processor.getParameters())
            if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
                parameters.push_back ({mapUri (juce::String (JucePlugin_LV2URI) + ":" +
                                               juce::URL::addEscapeChars (withId->getParameterID(), true)),
                                       parameter, dynamic_cast<const juce::RangedAudioParameter*> (parameter), false});
        for (size_t i = 0; i < parameters.size(); ++i)
            byUrid.emplace_back (parameters[i].urid, i);
        std::sort (byUrid.begin(), byUrid.end());
    }

    void connect (uint32_t port, void* data) noexcept
    {
        if (port == controlPort)
            control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == notifyPort)
            notify = static_cast<LV2_Atom_Sequence*> (data);
        else if (port == freeWheelingPort)
            freeWheeling = static_cast<const float*> (data);
        else if (port >= firstAudioOutput && port - firstAudioOutput < numAudioOutputs)
            audioOutputs[port - firstAudioOutput] = static_cast<float*> (data);
    }

    /** Before JUCE's run: takes the block's patch:Get requests and tells the processor whether the
        host renders offline. Returns the notify port's capacity, which JUCE's run overwrites. */
    uint32_t beginBlock() noexcept
    {
        if (control != nullptr && control->atom.type == atomSequence)
            for (auto* event = lv2_atom_sequence_begin (&control->body);
                 !lv2_atom_sequence_is_end (&control->body, control->atom.size, event);
                 event = lv2_atom_sequence_next (event))
                takeRequest (event->body);

        const auto offline = freeWheeling != nullptr && *freeWheeling > 0.5f;
        if (offline != renderingOffline)
        {
            processor.setNonRealtime (offline);
            renderingOffline = offline;
        }
        return notify != nullptr ? notify->atom.size : 0;
    }

    /** After JUCE's run: keeps the block's values to its share, and appends values owed to the host
        to the notify sequence up to that share, as many as its capacity holds; the rest go out in
        the next blocks. */
    void endBlock (uint32_t notifyCapacity) noexcept
    {
        if (announceAll.exchange (false))
            oweAll();

        if (notify == nullptr || notify->atom.type != atomSequence || notifyCapacity < sizeof (LV2_Atom) ||
            notify->atom.size > notifyCapacity - sizeof (LV2_Atom))
            return;

        // A sequence runs in time order: ours go after the last of JUCE's.
        const auto [told, time] = paceJuceValues();
        if (numOwed == 0)
            return;
        auto share = valuesPerBlock - told;
        for (auto& parameter : parameters)
            if (parameter.owed && share > 0)
            {
                if (!appendValue (parameter, time, notifyCapacity - static_cast<uint32_t> (sizeof (LV2_Atom))))
                    return;
                parameter.owed = false;
                --numOwed;
                --share;
            }
    }

    void silenceOutputs (uint32_t numSamples) noexcept
    {
        for (auto* output : audioOutputs)
            if (output != nullptr)
                std::fill (output, output + numSamples, 0.0f);
    }

    /** Whether JUCE's restore may see what the host hands over (mirrors JUCE's reading: a program
        number first, else the state string). */
    bool acceptsState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* program = retrieve (state, stateProgram, &size, &type, &flags);
        if (program != nullptr && type == atomInt && size == sizeof (int32_t))
            return true;

        const auto* text = retrieve (state, stateString, &size, &type, &flags);
        if (text == nullptr || type != atomString)
            return true; // JUCE refuses these itself
        return isDecodableStateString (static_cast<const char*> (text), size);
    }

    const LV2_Handle juce;
    juce::AudioProcessor& processor;
    /** Set where the processor's values may have changed wholesale (instantiation, restore). */
    std::atomic<bool> announceAll{true};

private:
    struct Parameter
    {
        LV2_URID urid;
        const juce::AudioProcessorParameter* parameter;
        const juce::RangedAudioParameter* ranged;
        bool owed;
    };

    /** The values one block tells the host: 3 patch:Set messages take 264 bytes of JUCE's host's
        8 KiB, which 25 blocks of 32 samples at 48 kHz between two of its emptyings still fit. */
    static constexpr int valuesPerBlock = 3;

    Parameter* find (LV2_URID urid) noexcept
    {
        const auto found = std::lower_bound (byUrid.begin(), byUrid.end(), std::make_pair (urid, size_t{0}));
        return found != byUrid.end() && found->first == urid ? &parameters[found->second] : nullptr;
    }

    void owe (Parameter& parameter) noexcept
    {
        if (!parameter.owed)
        {
            parameter.owed = true;
            ++numOwed;
        }
    }

    /** The parameter a patch:Set in JUCE's output tells, or none. */
    Parameter* toldBy (const LV2_Atom& body) noexcept
    {
        if (body.type != atomObject || reinterpret_cast<const LV2_Atom_Object&> (body).body.otype != patchSet)
            return nullptr;
        const LV2_Atom* property = nullptr;
        LV2_Atom_Object_Query query[] = {{patchProperty, &property}, LV2_ATOM_OBJECT_QUERY_END};
        lv2_atom_object_query (reinterpret_cast<const LV2_Atom_Object*> (&body), query);
        return property != nullptr && property->type == atomUrid
                   ? find (reinterpret_cast<const LV2_Atom_URID*> (property)->body)
                   : nullptr;
    }

    /** Keeps the first of the values JUCE's run told in this block, up to the block's share, and takes
        the others out of the sequence, owed. Returns the values kept and the last event's time. */
    std::pair<int, int64_t> paceJuceValues() noexcept
    {
        auto* const body = &notify->body;
        const auto size = notify->atom.size;
        auto* kept = reinterpret_cast<uint8_t*> (lv2_atom_sequence_begin (body));
        int told = 0;
        int64_t time = 0;
        for (auto* event = lv2_atom_sequence_begin (body); !lv2_atom_sequence_is_end (body, size, event);)
        {
            auto* const next = lv2_atom_sequence_next (event);
            const auto bytes =
                static_cast<size_t> (reinterpret_cast<uint8_t*> (next) - reinterpret_cast<uint8_t*> (event));
            auto* const parameter = toldBy (event->body);
            if (parameter != nullptr && told == valuesPerBlock)
                owe (*parameter);
            else
            {
                if (parameter != nullptr)
                {
                    ++told;
                    if (parameter->owed)
                    {
                        parameter->owed = false;
                        --numOwed;
                    }
                }
                time = event->time.frames;
                std::memmove (kept, event, bytes);
                kept += bytes;
            }
            event = next;
        }
        notify->atom.size = static_cast<uint32_t> (kept - reinterpret_cast<uint8_t*> (body));
        return {told, time};
    }

    void takeRequest (const LV2_Atom& body) noexcept
    {
        if (body.type != atomObject && body.type != atomBlank)
            return;
        const auto& object = reinterpret_cast<const LV2_Atom_Object&> (body);
        if (object.body.otype != patchGet)
            return;

        const LV2_Atom* subject = nullptr;
        const LV2_Atom* property = nullptr;
        LV2_Atom_Object_Query query[] = {
            {patchSubject, &subject}, {patchProperty, &property}, LV2_ATOM_OBJECT_QUERY_END};
        lv2_atom_object_query (&object, query);

        if (subject != nullptr &&
            !(subject->type == atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == plugin))
            return;
        if (property == nullptr)
        {
            oweAll();
            return;
        }
        if (property->type != atomUrid)
            return;

        if (auto* parameter = find (reinterpret_cast<const LV2_Atom_URID*> (property)->body))
            owe (*parameter);
    }

    void oweAll() noexcept
    {
        for (auto& parameter : parameters)
            parameter.owed = true;
        numOwed = parameters.size();
    }

    bool appendValue (const Parameter& parameter, int64_t time, uint32_t bodyCapacity) noexcept
    {
        // One event: its time, then the object, as JUCE writes a changed value.
        alignas (LV2_Atom_Event) uint8_t event[128];
        lv2_atom_forge_set_buffer (&forge, event, sizeof (event));
        lv2_atom_forge_frame_time (&forge, time);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, parameter.urid);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, parameter.ranged != nullptr
                                          ? parameter.ranged->convertFrom0to1 (parameter.ranged->getValue())
                                          : parameter.parameter->getValue());
        lv2_atom_forge_pop (&forge, &frame);
        return lv2_atom_sequence_append_event (notify, bodyCapacity, reinterpret_cast<const LV2_Atom_Event*> (event)) !=
               nullptr;
    }

    LV2_Atom_Forge forge;
    LV2_URID atomSequence, atomObject, atomBlank, atomUrid, atomInt, atomString, patchGet, patchSet, patchSubject,
        patchProperty, patchValue, plugin, stateString, stateProgram;
    uint32_t firstAudioOutput, numAudioOutputs, controlPort, notifyPort, freeWheelingPort;

    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    const float* freeWheeling = nullptr;
    std::vector<float*> audioOutputs;
    bool renderingOffline = false;

    std::vector<Parameter> parameters;
    std::vector<std::pair<LV2_URID, size_t>> byUrid;
    size_t numOwed = 0;
};

Instance& instanceOf (LV2_Handle handle) noexcept { return *static_cast<Instance*> (handle); }

const LV2_State_Interface* juceStateInterface()
{
    return static_cast<const LV2_State_Interface*> (juce_lv2_descriptor (0)->extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features) noexcept
{
    return guarded (LV2_STATE_ERR_UNKNOWN, [&]
                    { return juceStateInterface()->save (instanceOf (handle).juce, store, state, flags, features); });
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features) noexcept
{
    auto& instance = instanceOf (handle);
    const auto status =
        guarded (LV2_STATE_ERR_UNKNOWN,
                 [&]
                 {
                     if (!instance.acceptsState (retrieve, state))
                         return LV2_STATE_ERR_UNKNOWN;
                     return juceStateInterface()->restore (instance.juce, retrieve, state, flags, features);
                 });
    instance.announceAll = true;
    return status;
}

const void* extensionData (const char* uri) noexcept
{
    static const KorvoLv2::RecallFeature recall{writeDescription};
    static const LV2_State_Interface state{saveState, restoreState};
    return guarded<const void*> (nullptr,
                                 [&]() -> const void*
                                 {
                                     if (std::strcmp (uri, KorvoLv2::turtleRecallUri) == 0)
                                         return &recall;
                                     // JUCE's interfaces take its own handle: only the ones
                                     // forwarded here may reach the host.
                                     if (std::strcmp (uri, LV2_STATE__interface) == 0 &&
                                         juceStateInterface() != nullptr)
                                         return &state;
                                     return nullptr;
                                 });
}

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features) noexcept
{
    return guarded<LV2_Handle> (nullptr,
                                [&]() -> LV2_Handle
                                {
                                    const auto* map = findMap (features);
                                    if (map == nullptr)
                                        return nullptr;

                                    const auto* juceDescriptor = juce_lv2_descriptor (0);
                                    lastCreatedProcessor = nullptr;
                                    std::unique_ptr<void, void (*) (LV2_Handle)> juceHandle (
                                        juceDescriptor->instantiate (juceDescriptor, sampleRate, bundlePath, features),
                                        [] (LV2_Handle h) { juce_lv2_descriptor (0)->cleanup (h); });
                                    auto* processor = std::exchange (lastCreatedProcessor, nullptr);
                                    if (juceHandle == nullptr || processor == nullptr)
                                        return nullptr;

                                    auto instance = std::make_unique<Instance> (juceHandle.get(), *processor, *map);
                                    const auto* silence = SharedSilence::get().atLeast (
                                        static_cast<size_t> (std::max<int64_t> (findMaxBlockLength (features), 0)));
                                    for (uint32_t port = 0; port < KorvoLv2::numAudioInputs; ++port)
                                        juceDescriptor->connect_port (juceHandle.get(), port,
                                                                      const_cast<float*> (silence));

                                    // From here the entry's instance owns JUCE's.
                                    juceHandle.release();
                                    return instance.release();
                                });
}

void connectPort (LV2_Handle handle, uint32_t port, void* data) noexcept
{
    guarded (
        [&]
        {
            if (data == nullptr && port < KorvoLv2::numAudioInputs)
                data = const_cast<float*> (SharedSilence::get().current());
            auto& instance = instanceOf (handle);
            instance.connect (port, data);
            juce_lv2_descriptor (0)->connect_port (instance.juce, port, data);
        });
}

void activate (LV2_Handle handle) noexcept
{
    guarded (
        [&]
        {
            auto& instance = instanceOf (handle);
            juce_lv2_descriptor (0)->activate (instance.juce);
            auto& processor = instance.processor;
            processor.prepareToPlay (processor.getSampleRate(), processor.getBlockSize());
        });
}

void run (LV2_Handle handle, uint32_t numSamples) noexcept
{
    auto& instance = instanceOf (handle);
    try
    {
        const auto notifyCapacity = instance.beginBlock();
        juce_lv2_descriptor (0)->run (instance.juce, numSamples);
        instance.endBlock (notifyCapacity);
    }
    catch (...)
    {
        instance.silenceOutputs (numSamples);
    }
}

void deactivate (LV2_Handle handle) noexcept
{
    guarded ([&] { juce_lv2_descriptor (0)->deactivate (instanceOf (handle).juce); });
}

void cleanup (LV2_Handle handle) noexcept
{
    const std::unique_ptr<Instance> instance (&instanceOf (handle));
    guarded ([&] { juce_lv2_descriptor (0)->cleanup (instance->juce); });
}

//==============================================================================
// JUCE's editor reaches its processor through the instance-access feature, which now carries
// the entry's instance: the UI entry hands JUCE its own. The rest of JUCE's UI interface takes
// JUCE's UI handle unchanged and is only guarded.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) noexcept
{
    return guarded<LV2UI_Handle> (
        nullptr,
        [&]() -> LV2UI_Handle
        {
            size_t count = 0;
            while (features != nullptr && features[count] != nullptr)
                ++count;

            std::vector<LV2_Feature> access;
            access.reserve (count);
            std::vector<const LV2_Feature*> translated;
            for (size_t i = 0; i < count; ++i)
            {
                if (std::strcmp (features[i]->URI, LV2_INSTANCE_ACCESS_URI) == 0 && features[i]->data != nullptr)
                {
                    access.push_back ({features[i]->URI, instanceOf (features[i]->data).juce});
                    translated.push_back (&access.back());
                }
                else
                    translated.push_back (features[i]);
            }
            translated.push_back (nullptr);

            const auto* juceUi = juce_lv2ui_descriptor (0);
            return juceUi->instantiate (juceUi, pluginUri, bundlePath, write, controller, widget, translated.data());
        });
}

void cleanupUi (LV2UI_Handle ui) noexcept
{
    guarded ([&] { juce_lv2ui_descriptor (0)->cleanup (ui); });
}

void portEventUi (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) noexcept
{
    guarded ([&] { juce_lv2ui_descriptor (0)->port_event (ui, port, size, format, buffer); });
}

template <typename Interface> const Interface* juceUiInterface (const char* uri)
{
    return static_cast<const Interface*> (juce_lv2ui_descriptor (0)->extension_data (uri));
}

const void* uiExtensionData (const char* uri) noexcept
{
    static const LV2UI_Resize resize{
        nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) noexcept {
            return guarded (1, [&]
                            { return juceUiInterface<LV2UI_Resize> (LV2_UI__resize)->ui_resize (ui, width, height); });
        }};
    static const LV2UI_Idle_Interface idle{[] (LV2UI_Handle ui) noexcept {
        return guarded (1, [&] { return juceUiInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui); });
    }};
    static const LV2_Options_Interface options{
        [] (LV2_Handle ui, LV2_Options_Option* wanted) noexcept
        {
            return guarded (
                static_cast<uint32_t> (LV2_OPTIONS_ERR_UNKNOWN),
                [&] { return juceUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (ui, wanted); });
        },
        [] (LV2_Handle ui, const LV2_Options_Option* given) noexcept
        {
            return guarded (
                static_cast<uint32_t> (LV2_OPTIONS_ERR_UNKNOWN),
                [&] { return juceUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (ui, given); });
        }};

    return guarded<const void*> (nullptr,
                                 [&]() -> const void*
                                 {
                                     if (juce_lv2ui_descriptor (0)->extension_data (uri) == nullptr)
                                         return nullptr;
                                     if (std::strcmp (uri, LV2_UI__resize) == 0)
                                         return &resize;
                                     if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                                         return &idle;
                                     if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                                         return &options;
                                     return nullptr;
                                 });
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return guarded<const LV2_Descriptor*> (nullptr,
                                           [&]() -> const LV2_Descriptor*
                                           {
                                               const auto* juceDescriptor = juce_lv2_descriptor (index);
                                               if (juceDescriptor == nullptr)
                                                   return nullptr;

                                               static const LV2_Descriptor descriptor{
                                                   juceDescriptor->URI, instantiate, connectPort,  activate, run,
                                                   deactivate,          cleanup,     extensionData};
                                               return &descriptor;
                                           });
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return guarded<const LV2UI_Descriptor*> (nullptr,
                                             [&]() -> const LV2UI_Descriptor*
                                             {
                                                 const auto* juceUi = juce_lv2ui_descriptor (index);
                                                 if (juceUi == nullptr)
                                                     return nullptr;

                                                 static const LV2UI_Descriptor descriptor{juceUi->URI, instantiateUi,
                                                                                          cleanupUi, portEventUi,
                                                                                          uiExtensionData};
                                                 return &descriptor;
                                             });
}

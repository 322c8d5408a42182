// Hosts a built VST3 bundle through JUCE's own hosting and gives it crafted component states, as a
// host restoring a damaged or hostile session does: each is refused whole, without a crash, the
// parameters stay as they were (the defaults) and finite, while the real state it was made from
// still restores.
// A state far larger than any real one is not read whole. Saved sessions of an earlier release
// (the processor's state files given after the name), as a host kept them with the wrapper's
// section after them, restore and are saved again byte for byte. The real state with a root
// attribute of bytes that are not UTF-8 restores its values in time and without a crash, and one
// restored twice with a value beyond its parameter's range saves the same value both times. A
// stream that breaks part-way (a failing read, a count of -1 or past what was asked) is refused
// with kResultFalse and nothing of it applied; one that only answers a wrong size still restores.
// Usage: korvo_vst3_state_check <plug-in file> <name> [<saved processor state>...]

#include "support/HostileStates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace
{
int failures = 0;

void fail (const juce::String& what)
{
    std::fprintf (stderr, "VST3 state check failed: %s\n", what.toRawUTF8());
    ++failures;
}

constexpr double rate = 48000.0;
constexpr int block = 512;
const char* const magic = "JUCEPrivateData";

std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::AudioPluginFormat& format,
                                                           const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        fail ("cannot create an instance: " + error);
    else
        instance->prepareToPlay (rate, block);
    return instance;
}

/** Parameter changes reach the plug-in with the blocks it processes. */
void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (
        std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), block);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

/** Every continuous parameter set as a host sets it; then the instance's own state given back to
    it until its save comes back unchanged, after which the host reads each value from the plug-in.
    Choices and switches stay: a mode may load a preset in the background, which would move other
    parameters at a time of its own. The filters' half-octave push, made on the plug-in's own
    message thread, may land just as the host starts a restore: JUCE's host keeps a change reported
    from a thread other than its own for the plug-in's controller and passes it on at its next call
    (this program runs no message loop), which moves the plug-in to it again past the restore while
    the host's copy of the values stays. Giving the state back until it comes back unchanged takes
    that move in. */
void setContinuousParameters (juce::AudioPluginInstance& instance, float value)
{
    for (auto* parameter : instance.getParameters())
        if (!parameter->isDiscrete() && !parameter->isBoolean() &&
            parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps())
            parameter->setValueNotifyingHost (value);
    processOneBlock (instance);
    juce::MemoryBlock given;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        if (state == given)
            return;
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        given = state;
    }
    fail ("the instance's own state given back 100 times still saves another");
}

/** The host keeps the component's state as base64 in its own document; these take it out and put
    crafted bytes in its place, the controller's part kept. */
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return result;
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllChildElements();
    element->addTextElement (component.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The wrapper's section after the processor's state: a zero, the private data, its size, the magic. */
struct Sections
{
    juce::MemoryBlock processor, privateData;
};

bool split (const juce::MemoryBlock& state, Sections& sections)
{
    const auto magicBytes = std::strlen (magic);
    if (state.getSize() < magicBytes + 16)
        return false;
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto end = state.getSize();
    if (std::memcmp (bytes + end - magicBytes, magic, magicBytes) != 0)
        return false;
    const auto privateBytes = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (bytes + end - magicBytes - 8));
    if (privateBytes + magicBytes + 16 > end)
        return false;
    const auto processorBytes = end - magicBytes - 16 - privateBytes;
    sections.processor.replaceAll (bytes, processorBytes);
    sections.privateData.replaceAll (bytes + processorBytes + 8, privateBytes);
    return true;
}

juce::MemoryBlock join (const juce::MemoryBlock& processor, const juce::MemoryBlock& privateData,
                        juce::uint64 privateSizeField)
{
    juce::MemoryOutputStream out;
    out.write (processor.getData(), processor.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 (static_cast<juce::int64> (privateSizeField));
    out << magic;
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (const std::string& text) { return {text.data(), text.size()}; }

/** What the host reads back from an instance: every parameter's value, and its saved state. */
struct Snapshot
{
    std::vector<float> values;
    juce::MemoryBlock state;
};

Snapshot snapshotOf (juce::AudioPluginInstance& instance)
{
    // A value set from outside may start a follow-up on the plug-in's own message thread (the
    // filters' half-octave push) that lands at its own time: the values are read between two equal
    // states, so that values and state belong together.
    Snapshot snapshot;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::MemoryBlock stateBefore;
        instance.getStateInformation (stateBefore);
        snapshot.values.clear();
        for (auto* parameter : instance.getParameters())
            snapshot.values.push_back (parameter->getValue());
        instance.getStateInformation (snapshot.state);
        if (snapshot.state == stateBefore)
            break;
    }
    return snapshot;
}

/** What differs between two snapshots of an instance: each parameter the host reads otherwise,
    and each element of the processor's saved state (a PARAM, the PRESET) or the wrapper's section. */
juce::String differenceOf (juce::AudioPluginInstance& instance, const Snapshot& expected, const Snapshot& actual)
{
    juce::StringArray lines;
    const auto& parameters = instance.getParameters();
    for (size_t i = 0; i < std::min (expected.values.size(), actual.values.size()); ++i)
        if (expected.values[i] != actual.values[i])
            lines.add ("host reads " + parameters[(int)i]->getName (64) + " as " + juce::String (actual.values[i], 6) +
                       ", not " + juce::String (expected.values[i], 6));

    Sections want, got;
    if (!split (componentStateOf (expected.state), want) || !split (componentStateOf (actual.state), got))
        return lines.joinIntoString ("; ") + "; a saved state has no wrapper's section";
    const auto elementsOf = [] (const juce::MemoryBlock& processor)
    {
        std::vector<std::string> elements;
        const auto text =
            hostile_states::textOf (std::string (static_cast<const char*> (processor.getData()), processor.getSize()));
        for (auto start = text.find ('<', 1); start != std::string::npos; start = text.find ('<', start + 1))
            elements.push_back (text.substr (start, text.find ('>', start) + 1 - start));
        return elements;
    };
    const auto wanted = elementsOf (want.processor), saved = elementsOf (got.processor);
    for (size_t i = 0; i < std::max (wanted.size(), saved.size()); ++i)
        if (i >= wanted.size() || i >= saved.size() || wanted[i] != saved[i])
            lines.add ("saves " + juce::String (i < saved.size() ? saved[i] : "nothing") + ", not " +
                       juce::String (i < wanted.size() ? wanted[i] : "nothing"));
    if (want.privateData != got.privateData)
        lines.add ("the wrapper's section differs");
    return lines.joinIntoString ("; ");
}

/** A component stream of a given size that holds a real state at its start and zeros after it,
    answering its size as a memory stream does; it counts what the plug-in reads. */
class CountingStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    CountingStream (const juce::MemoryBlock& start, Steinberg::int64 size) : head (start), total (size) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *object = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            *object = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Owned by the test, which outlives every call.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        const auto count = static_cast<Steinberg::int32> (
            std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (numBytes, total - position)));
        auto* out = static_cast<char*> (buffer);
        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            const auto at = position + i;
            out[i] =
                at < static_cast<Steinberg::int64> (head.getSize()) ? static_cast<const char*> (head.getData())[at] : 0;
        }
        position += count;
        bytesRead += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : total + pos;
        position = std::clamp<Steinberg::int64> (position, 0, total);
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = total;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

    Steinberg::int64 bytesRead = 0;

private:
    const juce::MemoryBlock head;
    const Steinberg::int64 total;
    Steinberg::int64 position = 0;
};
/** A host's component stream over a real state that goes wrong as a broken host's does: from a
    given byte on, each read fails, or says it read -1 bytes or more than it was asked for. It may
    answer a size of its own, or none (a stream that is not a memory stream). */
class BrokenStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    enum class Fault
    {
        none,
        fails,          // kResultFalse, no bytes
        failsWithBytes, // kInternalError, with the bytes it read
        minusOne,       // kResultOk, -1 bytes
        moreThanAsked   // kResultOk, one byte more than asked
    };

    BrokenStream (const juce::MemoryBlock& contents, std::optional<Steinberg::int64> size, Fault f,
                  Steinberg::int64 faultAt)
        : data (contents), answeredSize (size), fault (f), faultFrom (faultAt)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *object = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }
        if (answeredSize && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            *object = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Owned by the test, which outlives every call.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        // Reads before the fault give their bytes; each read from it on goes wrong, giving none where
        // it fails or says -1.
        const auto size = static_cast<Steinberg::int64> (data.getSize());
        const auto faulty = fault != Fault::none && position >= faultFrom;
        const auto givesNone = faulty && (fault == Fault::fails || fault == Fault::minusOne);
        const auto end = givesNone ? position : fault != Fault::none && !faulty ? std::min (faultFrom, size) : size;
        const auto count = static_cast<Steinberg::int32> (std::clamp<Steinberg::int64> (end - position, 0, numBytes));
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, static_cast<size_t> (count));
        position += count;

        auto said = count;
        auto result = Steinberg::kResultOk;
        if (faulty)
        {
            switch (fault)
            {
            case Fault::fails:
                result = Steinberg::kResultFalse;
                break;
            case Fault::failsWithBytes:
                result = Steinberg::kInternalError;
                break;
            case Fault::minusOne:
                said = -1;
                break;
            case Fault::moreThanAsked:
                said = numBytes + 1;
                break;
            case Fault::none:
                break;
            }
        }
        if (numBytesRead != nullptr)
            *numBytesRead = said;
        return result;
    }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto size = static_cast<Steinberg::int64> (data.getSize());
        position = std::clamp<Steinberg::int64> (mode == kIBSeekSet   ? pos
                                                 : mode == kIBSeekCur ? position + pos
                                                                      : size + pos,
                                                 0, size);
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = answeredSize.value_or (0);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

private:
    const juce::MemoryBlock data;
    const std::optional<Steinberg::int64> answeredSize;
    const Fault fault;
    const Steinberg::int64 faultFrom;
    Steinberg::int64 position = 0;
};

Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fail ("usage: korvo_vst3_state_check <plug-in file> <name>");
        return 1;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, argv[1]);
    if (found.size() != 1 || found[0]->name != juce::String (argv[2]))
    {
        fail (juce::String (found.size()) + " plug-ins named '" + juce::String (argv[2]) + "' found in " +
              juce::String (argv[1]));
        return 1;
    }
    const auto& description = *found[0];

    // The real state: every continuous parameter at three quarters of its travel.
    auto source = createInstance (format, description);
    if (source == nullptr)
        return 1;
    setContinuousParameters (*source, 0.75f);
    const auto real = snapshotOf (*source);
    const auto realComponent = componentStateOf (real.state);
    Sections sections;
    if (!split (realComponent, sections) || sections.privateData.isEmpty())
    {
        fail ("the saved state does not end in the wrapper's private data section");
        return 1;
    }

    // Private data whose sizes add up but whose count of properties runs past its bytes.
    juce::MemoryOutputStream countPastEnd;
    countPastEnd.writeString (magic);
    countPastEnd.writeCompressedInt (std::numeric_limits<int>::max());
    // A processor state padded with zeros past the largest state a preset may be (16 MiB).
    juce::MemoryBlock padded (sections.processor);
    padded.setSize (17 * 1024 * 1024, true);

    struct Case
    {
        const char* name;
        juce::MemoryBlock component;
        bool restores;
    };
    const Case cases[] = {
        {"23 bytes and the magic (the size field is text)", bytesOf (std::string (23, 'x') + magic), false},
        {"the real state with a private size of 2^31", join (sections.processor, sections.privateData, 1ull << 31),
         false},
        {"a size of 2^64-1 and the magic", bytesOf (std::string (8, '\xff') + magic), false},
        {"the real state with a private size one larger than it is",
         join (sections.processor, sections.privateData, sections.privateData.getSize() + 1), false},
        {"the real state cut in half", juce::MemoryBlock (realComponent.getData(), realComponent.getSize() / 2), false},
        {"private data claiming 2^31-1 properties",
         join (sections.processor, countPastEnd.getMemoryBlock(), countPastEnd.getDataSize()), false},
        {"the real state padded past 16 MiB", join (padded, sections.privateData, sections.privateData.getSize()),
         false},
        {"the real state", realComponent, true},
    };

    for (const auto& c : cases)
    {
        auto target = createInstance (format, description);
        if (target == nullptr)
            return 1;
        // The instance a crafted state must leave alone, at its defaults.
        const auto before = snapshotOf (*target);
        const auto hostState = withComponentState (real.state, c.component);
        if (hostState.isEmpty())
        {
            fail (juce::String (c.name) + ": cannot build the host's state");
            continue;
        }
        target->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        processOneBlock (*target);
        const auto after = snapshotOf (*target);

        for (size_t i = 0; i < after.values.size(); ++i)
            if (!std::isfinite (after.values[i]) || after.values[i] < 0.0f || after.values[i] > 1.0f)
                fail (juce::String (c.name) + ": parameter " + juce::String ((int)i) + " reads " +
                      juce::String (after.values[i]));

        const auto& expected = c.restores ? real : before;
        if (after.values != expected.values || componentStateOf (after.state) != componentStateOf (expected.state))
            fail (juce::String (c.name) + (c.restores ? ": does not restore: " : ": is not refused whole: ") +
                  differenceOf (*target, expected, after));
    }

    // The real state made hostile: JUCE once read these attributes as an entity without end, as
    // elements nested past any stack or as attributes past the limit. Each restores the real
    // state's values; an attribute beyond what a state keeps leaves its save as the real one's.
    const auto stringOf = [] (const juce::MemoryBlock& block)
    { return std::string (static_cast<const char*> (block.getData()), block.getSize()); };
    const auto realText = hostile_states::textOf (stringOf (sections.processor));
    const auto restoreText = [&] (juce::AudioPluginInstance& target, const std::string& text, const std::string& what)
    {
        const auto chunk = hostile_states::chunkOf (text);
        const auto hostState =
            withComponentState (real.state, join (juce::MemoryBlock (chunk.data(), chunk.size()), sections.privateData,
                                                  sections.privateData.getSize()));
        const hostile_states::Watchdog watchdog ("restoring " + what);
        target.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        processOneBlock (target);
    };

    for (const auto& shape : hostile_states::shapes())
    {
        auto target = createInstance (format, description);
        if (target == nullptr)
            return 1;
        restoreText (*target, hostile_states::withRootAttribute (realText, shape.attribute), shape.what);
        const auto saved = componentStateOf (snapshotOf (*target).state);
        // The plug-in's own save, not the host's copy of the values: after a long restore on a busy
        // machine that copy may follow the plug-in's later.
        Sections restored;
        if (!split (saved, restored) ||
            hostile_states::parameterElementsIn (hostile_states::textOf (stringOf (restored.processor))) !=
                hostile_states::parameterElementsIn (realText))
            fail (juce::String (shape.what) + ": the state's values are not restored");
        if (shape.dropped && saved != realComponent)
            fail (juce::String (shape.what) + ": the next save takes " + juce::String (saved.getSize()) +
                  " bytes, the real state's " + juce::String (realComponent.getSize()));
    }

    // The second restore moves no parameter; its save must still hold the value the parameter took.
    for (const auto& row : hostile_states::outOfRangeValues())
    {
        const auto text = hostile_states::withParameterValue (realText, row.id, row.value);
        if (text.empty())
            continue; // not a parameter of this product
        auto target = createInstance (format, description);
        if (target == nullptr)
            return 1;
        std::string savedValues[2];
        for (auto& savedValue : savedValues)
        {
            restoreText (*target, text, std::string (row.id) + " = " + row.value);
            Sections restored;
            if (split (componentStateOf (snapshotOf (*target).state), restored))
                savedValue =
                    hostile_states::parameterValueIn (hostile_states::textOf (stringOf (restored.processor)), row.id);
        }
        if (savedValues[0].empty() || savedValues[1] != savedValues[0])
            fail (juce::String (row.id) + " = " + row.value + " restored twice: saved as " +
                  juce::String (savedValues[0]) + ", then as " + juce::String (savedValues[1]));
    }

    for (int i = 3; i < argc; ++i)
    {
        const juce::File file (argv[i]);
        juce::MemoryBlock saved;
        auto target = createInstance (format, description);
        if (target == nullptr)
            return 1;
        if (!file.loadFileAsData (saved))
        {
            fail ("cannot read " + file.getFullPathName());
            continue;
        }
        // The wrapper's section is the same whatever the processor's state: the bypass flag, off.
        const auto session = join (saved, sections.privateData, sections.privateData.getSize());
        const auto hostState = withComponentState (real.state, session);
        target->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        const auto after = snapshotOf (*target);
        Sections restored;
        if (!split (componentStateOf (after.state), restored) || restored.processor != saved)
            fail ("the saved session " + file.getFileName() + " is not restored and saved again byte for byte");
    }

    // A 50 MB component state handed straight to the component, with its size known or not: the
    // plug-in stops reading long before its end.
    {
        auto target = createInstance (format, description);
        if (target == nullptr)
            return 1;
        auto* component = componentOf (*target);
        constexpr Steinberg::int64 hugeBytes = 50 * 1000 * 1000;
        CountingStream stream (sections.processor, hugeBytes);
        if (component == nullptr)
            fail ("the host gives no component");
        else if (component->setState (&stream) == Steinberg::kResultTrue || stream.bytesRead > hugeBytes / 2)
            fail ("a 50 MB state: " + juce::String (stream.bytesRead) + " bytes read and it is " + "not refused");
    }

    // The real state through streams that break as a broken host's do: the call answers failure
    // and the state is not applied, or (where the stream only answers a wrong size) it is.
    {
        using Fault = BrokenStream::Fault;
        const auto size = static_cast<Steinberg::int64> (realComponent.getSize());
        const auto half = size / 2;
        struct StreamCase
        {
            const char* name;
            std::optional<Steinberg::int64> answeredSize; // none: no memory stream
            Fault fault;
            Steinberg::int64 faultAt;
            bool applies;
        };
        const StreamCase streamCases[] = {
            {"a stream whose first read says -1 bytes", size, Fault::minusOne, 0, false},
            {"a stream that says -1 bytes half-way", size, Fault::minusOne, half, false},
            {"a stream that fails half-way", size, Fault::fails, half, false},
            {"a stream that fails half-way with the bytes it read", size, Fault::failsWithBytes, half, false},
            {"a stream that says it read more than asked", size, Fault::moreThanAsked, half, false},
            {"a stream whose first read fails", size, Fault::fails, 0, false},
            {"a stream whose size is 0 and gives no bytes", 0, Fault::fails, 0, false},
            {"a stream without a size that says -1 bytes half-way", std::nullopt, Fault::minusOne, half, false},
            {"a stream without a size that fails half-way with the bytes it read", std::nullopt, Fault::failsWithBytes,
             half, false},
            {"a stream that answers a size of 2^62", Steinberg::int64 (1) << 62, Fault::none, 0, true},
            {"a stream that answers a size of -1", -1, Fault::none, 0, true},
            {"a stream that answers a size past its end", size + 1000, Fault::none, 0, true},
            {"a stream without a size", std::nullopt, Fault::none, 0, true},
            {"a stream of the real state", size, Fault::none, 0, true},
        };

        for (const auto& c : streamCases)
        {
            auto target = createInstance (format, description);
            if (target == nullptr)
                return 1;
            const auto before = snapshotOf (*target);
            auto* component = componentOf (*target);
            if (component == nullptr)
            {
                fail ("the host gives no component");
                break;
            }
            BrokenStream stream (realComponent, c.answeredSize, c.fault, c.faultAt);
            const auto result = component->setState (&stream);
            processOneBlock (*target);
            const auto after = componentStateOf (snapshotOf (*target).state);

            if ((result == Steinberg::kResultTrue) != c.applies)
                fail (juce::String (c.name) + ": setState answers " + juce::String (static_cast<int> (result)));
            if (after != componentStateOf ((c.applies ? real : before).state))
                fail (juce::String (c.name) + (c.applies ? ": does not restore" : ": is applied"));
        }
    }

    if (failures == 0)
        std::printf ("VST3 state check passed: %d crafted states\n", static_cast<int> (std::size (cases)));
    return failures == 0 ? 0 : 1;
}

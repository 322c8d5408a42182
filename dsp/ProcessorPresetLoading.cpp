#include "dsp/ConfigurableParamMapper.h"
#include "dsp/ParameterText.h"
#include "dsp/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <typeinfo>

namespace kwfx
{
namespace
{
juce::XmlElement* findMapperElement (const juce::XmlElement& parameterElement)
{
    for (auto* child : parameterElement.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("ConfigurableParamMapper"))
            return child;

    return nullptr;
}

/** A text that is no value (one without a number, for a number parameter) leaves the parameter
    alone. */
void setFromText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto normalised = normalisedValueForText (parameter, text);

    if (!normalised.has_value())
        return;

    parameter.setValue (*normalised);
    parameter.sendValueChangedMessageToListeners (*normalised);
}

double normalisedForText (const juce::RangedAudioParameter& parameter, const juce::String& text, double fallback)
{
    const auto normalised = normalisedValueForText (parameter, text);
    return normalised.has_value() ? static_cast<double> (*normalised) : fallback;
}

/** A node's setting run, ended however the load leaves. */
struct ScopedSettingRun
{
    explicit ScopedSettingRun (Processor& runNode) noexcept : node (runNode) { node.beginSettingRun(); }
    ~ScopedSettingRun() { node.endSettingRun(); }

    Processor& node;
    JUCE_DECLARE_NON_COPYABLE (ScopedSettingRun)
};

bool isBoolParameter (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}

const juce::AudioParameterFloat* asPlainFloat (const juce::AudioProcessorParameter* parameter)
{
    return typeid (*parameter) == typeid (juce::AudioParameterFloat)
               ? static_cast<const juce::AudioParameterFloat*> (parameter)
               : nullptr;
}

// Exact types only: a subclass may store or convert otherwise. A range of one number has no
// normalised positions to snap back from.
const juce::AudioParameterChoice* asChoice (const juce::AudioProcessorParameter* parameter)
{
    const auto* choice = typeid (*parameter) == typeid (juce::AudioParameterChoice)
                             ? static_cast<const juce::AudioParameterChoice*> (parameter)
                             : nullptr;
    return choice != nullptr && choice->choices.size() > 1 ? choice : nullptr;
}

const juce::AudioParameterInt* asInt (const juce::AudioProcessorParameter* parameter)
{
    const auto* integer = typeid (*parameter) == typeid (juce::AudioParameterInt)
                              ? static_cast<const juce::AudioParameterInt*> (parameter)
                              : nullptr;
    return integer != nullptr && integer->getRange().getEnd() > integer->getRange().getStart() ? integer : nullptr;
}

const juce::AudioParameterBool* asSwitch (const juce::AudioProcessorParameter* parameter)
{
    return typeid (*parameter) == typeid (juce::AudioParameterBool)
               ? static_cast<const juce::AudioParameterBool*> (parameter)
               : nullptr;
}

std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

using Memory = Processor::PresetSetting::Memory;

/** Whether setting `normalised` would leave the target's stored value exactly as it is; never for a
    kind of parameter that does not show it. On the audio thread (`audio`) the setting's memory
    keeps what a mapped value last asked of a plain float target. */
template <bool audio>
bool keepsValue (const Processor::PresetSetting& setting, float normalised, Memory* memory) noexcept
{
    if (const auto* plainTarget = setting.plainTarget)
    {
        const auto plain = bitsOf (plainTarget->get());

        if (!setting.mapping.has_value())
            return plain == setting.valuePlainBits;

        // The plain value the last apply left is what asking for the same value again stores.
        if (audio && normalised == memory->lastAsked)
            return plain == memory->lastHeldPlain;

        if (bitsOf (plainTarget->convertFrom0to1 (normalised)) != plain)
            return false;

        if (audio)
        {
            memory->lastAsked = normalised;
            memory->lastHeldPlain = plain;
        }
        return true;
    }

    // The number a choice or an integer holds is the one its normalised value snaps back to.
    if (setting.wholeTarget != nullptr)
    {
        const auto held = setting.choiceTarget != nullptr ? static_cast<float> (setting.choiceTarget->getIndex())
                                                          : static_cast<float> (setting.intTarget->get());
        const auto asked =
            !setting.mapping.has_value() ? setting.valueWhole : setting.wholeTarget->convertFrom0to1 (normalised);
        return held == asked;
    }

    if (setting.switchTarget != nullptr)
        return bitsOf (setting.target->getValue()) == bitsOf (normalised);

    // A kind of parameter of its own may store or convert otherwise: always a change.
    return false;
}

template <bool audio> void apply (const Processor::PresetSetting& setting, Memory* memory) noexcept
{
    const auto& mapping = setting.mapping;
    const auto normalised = !mapping.has_value() ? setting.value
                            : audio              ? mapping->evaluate (*memory->mapping)
                                                 : mapping->evaluateNow();
    auto* target = setting.target;

    // A document sets most of what it names to what it holds already (modes share most of their
    // settings): telling those listeners costs the block the most and changes nothing.
    if ((!setting.repeatsAct ||
         (setting.node != nullptr && !setting.node->actsOnRepeatedValueNow (target->getParameterIndex()))) &&
        keepsValue<audio> (setting, normalised, memory))
        return;

    target->setValue (normalised);

    // What a value asked for again leaves held is what it left last time (a parameter's own
    // conversion): read once here, it saves a skewed range's power function per setting in the
    // block a mode's document is applied. Read before the listeners run: another thread that sets
    // it while they work (a redesign takes a while) has moved it, which the next apply must see.
    if (audio && mapping.has_value() && setting.plainTarget != nullptr && !(normalised == memory->lastAsked))
    {
        memory->lastAsked = normalised;
        memory->lastHeldPlain = bitsOf (setting.plainTarget->get());
    }

    target->sendValueChangedMessageToListeners (normalised);
}

/** Tells the settings [setting, end), each node's in a row as one setting run; the audio thread's
    runs are left open for the caller to end together, any other thread's end one by one. Returns a
    node of the audio thread's runs, or null. */
template <bool audio>
Processor* applyRuns (const Processor::PresetSetting* setting, const Processor::PresetSetting* end,
                      Memory* memory) noexcept
{
    Processor* runNode = nullptr;
    Processor* anyNode = nullptr;

    for (; setting != end; ++setting)
    {
        if (setting->node != runNode)
        {
            if (!audio && runNode != nullptr)
                runNode->endSettingRun();

            runNode = setting->node;

            if (runNode != nullptr)
            {
                runNode->beginSettingRun();
                anyNode = runNode;
            }
        }

        apply<audio> (*setting, memory);

        if (audio)
            ++memory;
    }

    if (!audio && runNode != nullptr)
        runNode->endSettingRun();

    return anyNode;
}
} // namespace

std::vector<Processor::PresetSetting::Memory> Processor::makeMemory (const std::vector<PresetSetting>& settings)
{
    std::vector<PresetSetting::Memory> memory (settings.size());

    for (size_t i = 0; i < settings.size(); ++i)
        if (settings[i].mapping.has_value())
            memory[i].mapping = settings[i].mapping->makeMemory();

    return memory;
}

void Processor::applyPresetSettings (const std::vector<PresetSetting>& settings, size_t first, size_t last,
                                     std::vector<PresetSetting::Memory>* audioMemory) noexcept
{
    last = std::min (last, settings.size());

    if (first >= last)
        return;

    if (audioMemory == nullptr)
    {
        applyRuns<false> (settings.data() + first, settings.data() + last, nullptr);
        return;
    }

    jassert (audioMemory->size() == settings.size());
    auto* anyNode = applyRuns<true> (settings.data() + first, settings.data() + last, audioMemory->data() + first);

    if (anyNode == nullptr)
        return;

    // The runs end together, under one hold of the audio lock: each end that designs would take it
    // for itself. No setting is told here, so no parameter's listener lock is taken under it.
    const ScopedAudioLock lock (*anyNode);
    Processor* runNode = nullptr;

    for (auto* setting = settings.data() + first; setting != settings.data() + last; ++setting)
    {
        if (setting->node != runNode)
        {
            runNode = setting->node;

            if (runNode != nullptr)
                runNode->endSettingRun();
        }
    }
}

void Processor::prepareSwitchedMappers (std::vector<std::vector<PresetSetting>*> documents)
{
    std::set<const juce::AudioProcessorParameter*> mapped;
    for (const auto* settings : documents)
        for (const auto& setting : *settings)
            if (setting.mapping.has_value())
                mapped.insert (setting.target);

    for (auto* settings : documents)
    {
        for (auto& setting : *settings)
        {
            auto* node = setting.node;
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (setting.target);

            if (node == nullptr || ranged == nullptr || mapped.count (setting.target) == 0)
                continue;

            const auto slot = static_cast<size_t> (setting.target->getParameterIndex());
            auto& mappers = node->paramMappers;

            if (slot >= mappers.size())
                mappers.resize (slot + 1);
            if (mappers[slot] == nullptr)
                mappers[slot] = std::make_unique<ConfigurableParamMapper> (node->pluginProcessor, *ranged);

            setting.mapper = mappers[slot].get();
            setting.switchTo =
                setting.mapping.has_value() ? &setting.mapper->addSwitchable (*setting.mapping) : nullptr;
        }
    }
}

void Processor::showPresetMappings (const std::vector<PresetSetting>& settings, const std::vector<Processor*>& nodes)
{
    Processor* changed = nullptr;

    for (const auto& setting : settings)
    {
        if (setting.mapper == nullptr)
            continue;

        setting.mapper->showSwitched();

        // Which of a node's parameters follow a mapper may have changed.
        if (setting.node != changed)
        {
            changed = setting.node;
            changed->nodeListeners.call ([] (Listener& l) { l.onParamMappersChanged(); });
        }
    }

    for (auto* node : nodes)
        node->nodeListeners.call ([] (Listener& l) { l.onBackgroundPresetLoaded(); });
}

void Processor::describeTarget (PresetSetting& setting) const
{
    auto* parameter = setting.target;
    setting.plainTarget = asPlainFloat (parameter);
    setting.choiceTarget = asChoice (parameter);
    setting.intTarget = asInt (parameter);
    setting.wholeTarget = setting.choiceTarget != nullptr
                              ? static_cast<const juce::RangedAudioParameter*> (setting.choiceTarget)
                              : setting.intTarget;

    if (setting.wholeTarget != nullptr)
        setting.valueWhole = setting.wholeTarget->convertFrom0to1 (setting.value);
    setting.switchTarget = asSwitch (parameter);
    setting.repeatsAct = actsOnRepeatedValue (parameter->getParameterIndex());

    // A fixed value stores the same plain value every time: known now, no apply converts it to
    // tell whether it changes.
    if (setting.plainTarget != nullptr && !setting.mapping.has_value())
        setting.valuePlainBits = bitsOf (setting.plainTarget->convertFrom0to1 (setting.value));
}

void Processor::preparePresetXml (const juce::XmlElement& processorElement, std::vector<PresetSetting>& settings)
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto* parameterElement = processorElement.getChildByAttribute ("id", ranged->getParameterID());

        if (parameterElement == nullptr)
            continue;

        auto* mapperElement = findMapperElement (*parameterElement);

        if (mapperElement == nullptr)
        {
            const auto normalised = normalisedValueForText (*ranged, parameterElement->getStringAttribute ("value"));
            if (normalised.has_value())
            {
                settings.push_back ({parameter, *normalised, std::nullopt, this});
                describeTarget (settings.back());
            }
            continue;
        }

        // A shape text that is no value keeps the mapper's previous one: only a load knows it.
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto min = normalisedForText (*ranged, mapperElement->getStringAttribute ("min"), nan);
        const auto max = normalisedForText (*ranged, mapperElement->getStringAttribute ("max"), nan);

        if (std::isnan (min) || std::isnan (max))
            continue;

        auto mapping = ConfigurableParamMapper::Mapping::create (
            pluginProcessor, mapperElement->getStringAttribute ("sourceId"), min, max,
            mapperElement->getStringAttribute ("skew").getDoubleValue(),
            mapperElement->getStringAttribute ("symmetricSkew").getIntValue() != 0, isBoolParameter (*ranged));

        if (mapping.has_value())
        {
            settings.push_back ({parameter, 0.0f, std::move (mapping), this});
            describeTarget (settings.back());
        }
    }
}

void Processor::loadPresetXml (juce::XmlElement* processorElement,
                               std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    if (processorElement != nullptr)
    {
        const auto parameters = getParameters();
        const ScopedSettingRun run (*this);

        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = parameters.getUnchecked (index);

            if (filter && !filter (parameter))
                continue;

            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            auto* parameterElement = processorElement->getChildByAttribute ("id", ranged->getParameterID());

            if (parameterElement == nullptr)
                continue;

            const auto slot = static_cast<size_t> (index);
            auto* mapperElement = findMapperElement (*parameterElement);

            if (mapperElement == nullptr)
            {
                if (auto* mapper = getParamMapper (index))
                {
                    // A mapper made at start stays for the documents that switch it in.
                    if (mapper->isSwitchable())
                        mapper->switchTo (nullptr);
                    else
                        ConfigurableParamMapper::dispose (std::move (paramMappers[slot]));

                    nodeListeners.call ([] (Listener& l) { l.onParamMappersChanged(); });
                }

                setFromText (*ranged, parameterElement->getStringAttribute ("value"));
                continue;
            }

            if (slot >= paramMappers.size())
                paramMappers.resize (slot + 1);

            if (paramMappers[slot] == nullptr || getParamMapper (index) == nullptr)
            {
                if (paramMappers[slot] == nullptr)
                    paramMappers[slot] = std::make_unique<ConfigurableParamMapper> (pluginProcessor, *ranged);
                nodeListeners.call ([] (Listener& l) { l.onParamMappersChanged(); });
            }

            auto& mapper = *paramMappers[slot];
            const auto currentMin = static_cast<double> (mapper.min.getValue());
            const auto currentMax = static_cast<double> (mapper.max.getValue());

            // Source and shape change in one step: a block played between the two would hear the
            // new source through the old document's shape. The target takes its final value now
            // (the shape's own notifications arrive later on the message thread), so a render that
            // starts before the message thread runs (an offline bounce of a fresh instance, a mode
            // switched on the audio thread) hears the document. A bad source keeps the mapper's
            // previous one; the text of the error is not wanted here.
            juce::String error;
            mapper.setSourceAndShape (
                mapperElement->getStringAttribute ("sourceId"),
                normalisedForText (*ranged, mapperElement->getStringAttribute ("min"), currentMin),
                normalisedForText (*ranged, mapperElement->getStringAttribute ("max"), currentMax),
                mapperElement->getStringAttribute ("skew").getDoubleValue(),
                mapperElement->getStringAttribute ("symmetricSkew").getIntValue() != 0, error);
        }
    }

    nodeListeners.call ([] (Listener& l) { l.onBackgroundPresetLoaded(); });
}
} // namespace kwfx

#include "dsp/Crossover.h"

#include "dsp/ParameterForwarding.h"
#include "dsp/ParameterText.h"

namespace kwfx
{
namespace
{
constexpr int numBands = 3;

std::unique_ptr<juce::AudioParameterFloat> crossoverFrequencyParameter (const char* id, const char* name,
                                                                        float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, 1}, name, logarithmicRange (20.0f, 20000.0f), defaultValue,
        juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (decimalToString<1>));
}
} // namespace

Crossover::Crossover() : Processor (1, 3)
{
    const IIRFilter::FilterType edgeTypes[numFilters] = {IIRFilter::lowPass, IIRFilter::highPass, IIRFilter::lowPass,
                                                         IIRFilter::highPass};

    for (int i = 0; i < numFilters; ++i)
    {
        auto& filter = filters[static_cast<size_t> (i)];
        filter = std::make_unique<IIRFilter> (IIRFilter::extendedCutoffFlag);
        forwardPlainValue (*filter->getTypeParameter(), static_cast<float> (edgeTypes[i]));
        forwardPlainValue (*filter->getQParameter(), edgeQ);
    }

    // The mid band runs its two edges in series on the same samples.
    filters[midBandLowPass]->followInChain (*filters[midBandHighPass]);

    lowCrossoverFreq =
        addOwnedParameter (crossoverFrequencyParameter ("paramLowCrossoverFreq", "Low Crossover Freq", 88.3f));
    highCrossoverFreq =
        addOwnedParameter (crossoverFrequencyParameter ("paramHighCrossoverFreq", "High Crossover Freq", 2500.0f));
    slope = addOwnedParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"paramSlope", 1}, "Slope", juce::NormalisableRange<float> (6.0f, 60.0f, 6.0f), 24.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB/oct")));
    lowEnable = addOwnedParameter (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"paramLowEnable", 1}, "Low Enable", true));
    highEnable = addOwnedParameter (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"paramHighEnable", 1}, "High Enable", true));
    soloBand = addOwnedParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{"paramSoloBand", 1}, "Solo Band", juce::StringArray{"None", "Low", "Mid", "High"}, 0));

    const auto parameters = getParameters();

    for (auto* parameter : parameters)
        parameter->addListener (this);

    for (int i = 0; i < parameters.size(); ++i)
        parameterValueChanged (i, -1.0f);
}

Crossover::~Crossover()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void Crossover::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const ScopedAudioLock lock (*this);
    sampleRate = newSampleRate;

    for (auto& filter : filters)
    {
        filter->setRateAndBufferSizeDetails (newSampleRate, maximumBlockSize);
        filter->prepareToPlay (newSampleRate, maximumBlockSize);
    }

    reset();
}

void Crossover::reset()
{
    const ScopedAudioLock lock (*this);

    for (auto& filter : filters)
        filter->reset();

    for (auto& gain : bandGains)
        gain.reset (sampleRate, bandGainRampSeconds);
}

void Crossover::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const ScopedAudioLock lock (*this);
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    // A caller with fewer than the six channels of the three output buses gets the bands that fit;
    // the gains of the others still move on, so that every band keeps the same timing.
    const auto bandsPresent = std::min (numBands, buffer.getNumChannels() / 2);

    for (int band = 1; band < bandsPresent; ++band)
    {
        buffer.copyFrom (2 * band, 0, buffer, 0, 0, numSamples);
        buffer.copyFrom (2 * band + 1, 0, buffer, 1, 0, numSamples);
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto runEdge = [&] (int filterIndex, int band)
    {
        juce::AudioBuffer<float> view (channels + 2 * band, 2, numSamples);
        filters[static_cast<size_t> (filterIndex)]->processBlock (view, midi);
    };

    if (bandsPresent > 2)
    {
        // The outer edges hear the same signal: one pass runs both.
        juce::AudioBuffer<float> low (channels, 2, numSamples), high (channels + 4, 2, numSamples);
        IIRFilter::processSideBySide (*filters[lowBandLowPass], low, *filters[highBandHighPass], high, midi);
    }
    else
    {
        runEdge (lowBandLowPass, 0);
    }

    if (bandsPresent > 1)
    {
        runEdge (midBandHighPass, 1);
        runEdge (midBandLowPass, 1);
    }

    for (int band = 0; band < numBands; ++band)
    {
        auto& gain = bandGains[static_cast<size_t> (band)];

        if (band < bandsPresent)
            gain.applyGainToChannels (buffer, 2 * band, 2, 0, numSamples);
        else
            gain.skip (numSamples);
    }
}

void Crossover::setName (const juce::String& newName)
{
    Processor::setName (newName);

    for (int i = 0; i < numFilters; ++i)
        filters[static_cast<size_t> (i)]->setName (newName + ".filters[" + juce::String (i) + "]");
}

void Crossover::setPluginProcessor (NodeOwner* owner, bool recursive)
{
    Processor::setPluginProcessor (owner, recursive);

    // The edges are private parts of this node rather than children, and always share its lock.
    for (auto& filter : filters)
        filter->setPluginProcessor (owner, true);
}

void Crossover::beginSettingRun() noexcept
{
    for (auto& filter : filters)
        filter->beginSettingRun();
}

void Crossover::endSettingRun() noexcept
{
    for (auto& filter : filters)
        filter->endSettingRun();
}

void Crossover::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex == lowCrossoverFreq->getParameterIndex())
        forwardToEdges (*lowCrossoverFreq, {lowBandLowPass, midBandHighPass},
                        [] (IIRFilter& f) { return &f.getCutoffParameter(); });
    else if (parameterIndex == highCrossoverFreq->getParameterIndex())
        forwardToEdges (*highCrossoverFreq, {midBandLowPass, highBandHighPass},
                        [] (IIRFilter& f) { return &f.getCutoffParameter(); });
    else if (parameterIndex == slope->getParameterIndex())
        forwardToEdges (*slope, {lowBandLowPass, midBandHighPass, midBandLowPass, highBandHighPass},
                        [] (IIRFilter& f) { return f.getSlopeParameter(); });
    else if (parameterIndex == lowEnable->getParameterIndex() || parameterIndex == highEnable->getParameterIndex() ||
             parameterIndex == soloBand->getParameterIndex())
        updateBandGains();
}

void Crossover::forwardToEdges (juce::AudioParameterFloat& source, std::initializer_list<int> edges,
                                juce::AudioParameterFloat* (*parameterOfEdge) (IIRFilter&))
{
    // Without the audio lock held here: each filter designs outside it and takes it only to hand
    // the new design over. Two threads may forward at once, so this repeats until the value it
    // forwarded is still the source's: whoever forwards last leaves the edges on the newest value.
    for (;;)
    {
        const auto value = source.get();

        for (const auto edge : edges)
            forwardPlainValue (*parameterOfEdge (*filters[static_cast<size_t> (edge)]), value);

        if (approximatelyEqual (source.get(), value))
            return;
    }
}

void Crossover::updateBandGains()
{
    // Read under the lock, so that the last of several threads to get here sets what holds now.
    const ScopedAudioLock lock (*this);
    const auto solo = soloBand->getIndex();
    const auto lowOn = lowEnable->get();
    const auto highOn = highEnable->get();

    bandGains[0].setTargetValue ((solo == soloNone || solo == soloLow) && lowOn ? 1.0f : 0.0f);
    bandGains[1].setTargetValue (solo == soloNone || solo == soloMid ? 1.0f : 0.0f);
    bandGains[2].setTargetValue ((solo == soloNone || solo == soloHigh) && highOn ? 1.0f : 0.0f);

    // A disabled outer band takes its edge off the mid band, which then reaches over its range.
    forwardSwitch (filters[midBandHighPass]->getBypassSwitch(), !lowOn);
    forwardSwitch (filters[midBandLowPass]->getBypassSwitch(), !highOn);
}
} // namespace kwfx

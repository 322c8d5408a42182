#include "dsp/FFTDisplay.h"

#include <benchmark/benchmark.h>

namespace analyser_bench
{

// The spectrum analyser at the settings every Tone mode gives it, with an 800-pixel display on a
// logarithmic 20 Hz .. 20 kHz axis. Real-time factor: seconds of 48 kHz stereo audio per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

void setText (kwfx::Processor& node, int parameterIndex, const juce::String& text)
{
    auto* parameter = node.getParameters()[parameterIndex];
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
}

void runAnalyser (benchmark::State& state, const char* fftSize, const char* targetFPS)
{
    using Index = kwfx::FFTDisplay::ParameterIndex;
    const auto blockSize = static_cast<int> (state.range (0));

    kwfx::FFTDisplay analyser;
    setText (analyser, Index::fftSizeIndex, fftSize);
    setText (analyser, Index::windowingMethodIndex, "Triangular");
    setText (analyser, Index::ampMinIndex, "-80");
    setText (analyser, Index::ampMaxIndex, "0");
    setText (analyser, Index::attackIndex, "1");
    setText (analyser, Index::releaseIndex, "150");
    setText (analyser, Index::targetFPSIndex, targetFPS);
    setText (analyser, Index::minPixelsPerBandIndex, "3");
    analyser.setRateAndBufferSizeDetails (sampleRate, blockSize);
    analyser.prepareToPlay (sampleRate, blockSize);

    juce::NormalisableRange<float> axis (20.0f, 20000.0f);
    axis.setSkewForCentre (632.0f);
    analyser.setDisplayGeometry (axis, 800.0f, 200.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        analyser.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    kwfx::FFTDisplay::DisplayState shown;
    analyser.copyDisplayState (shown);
    state.counters["bands"] = static_cast<double> (shown.bands.size());
}

void analyserToneSettings (benchmark::State& state) { runAnalyser (state, "2048", "10"); }

/** The heaviest the parameters allow of a common size: 4096 points at 60 frames per second. */
void analyserBusy (benchmark::State& state) { runAnalyser (state, "4096", "60"); }
} // namespace

BENCHMARK (analyserToneSettings)->Arg (64)->Arg (512);
BENCHMARK (analyserBusy)->Arg (64)->Arg (512);

} // namespace analyser_bench

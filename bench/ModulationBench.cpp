/*
 * Benchmarks the phaser, chorus, pitch shifter and pitch drifter nodes one at a time, with the
 * drifter both active and idle. Each case passes runNode a set-up that sets parameters from text.
 * runNode prepares the node, then runs the set-up, then processes a fixed block of noise once per
 * iteration and reports the real-time factor. Every case is registered at 64 and 512-sample
 * blocks, which runNode reads as state.range (0).
 */
#include "dsp/Chorus.h"
#include "dsp/Phaser.h"
#include "dsp/PitchDrifter.h"
#include "dsp/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace modulation_bench
{

// The modulation and pitch nodes standalone, set as the Mod modes use them. Real-time factor:
// seconds of 48 kHz stereo audio processed per CPU second.

namespace
{
constexpr double sampleRate = 48000.0;

// Converts the text through the parameter's own getValueForText, so each string is read as that
// parameter reads its displayed value. When no parameter has the ID, the call silently does
// nothing, so a misspelt ID leaves the node at its default.
void setText (kwfx::Processor& node, const juce::String& id, const juce::String& text)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost (p->getValueForText (text));
}

void runNode (benchmark::State& state, kwfx::Processor& node, const std::function<void (kwfx::Processor&)>& setUp)
{
    const auto blockSize = static_cast<int> (state.range (0));
    node.setRateAndBufferSizeDetails (sampleRate, blockSize);
    node.prepareToPlay (sampleRate, blockSize);
    // The set-up runs after prepareToPlay, so its settings, and the reset the drifter cases end
    // with, act on the node that has already been prepared.
    setUp (node);

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Copies the noise back into both channels before every block so each iteration processes
        // the same input, while the node's delay lines and LFOs keep running across blocks.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        node.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The real-time factor counts 48 kHz audio: at 64-sample blocks, 75000 iterations come to
    // 4800000 / 48000 = 100 s of audio.
    const auto audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** "M Phaser": sixteen stages swept down from 4.3 kHz with feedback. */
void phaserSixteenStages (benchmark::State& state)
{
    kwfx::Phaser phaser;
    runNode (state, phaser,
             [] (kwfx::Processor& node)
             {
                 setText (node, "minCutoff", "4.3k");
                 setText (node, "maxCutoff", "144");
                 setText (node, "stereoPhase", "73.474");
                 setText (node, "feedback", "0.629");
                 setText (node, "lfoFreq", "0.4");
             });
}

/** "Thick": three voices, 17.2 ms base, 4.05 ms depth. */
void chorusThreeVoices (benchmark::State& state)
{
    kwfx::Chorus chorus;
    runNode (state, chorus,
             [] (kwfx::Processor& node)
             {
                 setText (node, "delay", "17.20");
                 setText (node, "depth", "4.05");
                 setText (node, "stereoPhase", "-92.24");
             });
}

/** A "Doubler" voice: 10 ms, detuned by a tenth of a semitone. */
void pitchShifterDetuned (benchmark::State& state)
{
    kwfx::PitchShifter shifter;
    runNode (state, shifter, [] (kwfx::Processor& node) { setText (node, "shiftFine", "-0.100"); });
}

/** Drift at 20 cents with jitter, crossfades off, as the modes set it. */
void pitchDrifterActive (benchmark::State& state)
{
    kwfx::PitchDrifter drifter;
    runNode (state, drifter,
             [] (kwfx::Processor& node)
             {
                 // The parameter's text parser reads "Off", "15.735", "20.0", "0.5" and "0.5" in
                 // the parameter's own terms.
                 setText (node, "paramCrossfadeEnable", "Off");
                 setText (node, "paramLfoJitterRate", "15.735");
                 setText (node, "paramLfoDepth", "20.0");
                 setText (node, "paramLfoRate", "0.5");
                 setText (node, "paramLfoJitter", "0.5");
                 // The reset follows the parameter changes, so the processing starts from state
                 // set up with these settings.
                 node.reset();
             });
}

/** Drift at 0: the drifter is idle. */
void pitchDrifterIdle (benchmark::State& state)
{
    kwfx::PitchDrifter drifter;
    runNode (state, drifter,
             [] (kwfx::Processor& node)
             {
                 // A depth of "0.0" is the only setting this case changes before its reset; every
                 // other parameter keeps its default.
                 setText (node, "paramLfoDepth", "0.0");
                 node.reset();
             });
}
} // namespace

BENCHMARK (phaserSixteenStages)->Arg (64)->Arg (512);
BENCHMARK (chorusThreeVoices)->Arg (64)->Arg (512);
BENCHMARK (pitchShifterDetuned)->Arg (64)->Arg (512);
BENCHMARK (pitchDrifterActive)->Arg (64)->Arg (512);
BENCHMARK (pitchDrifterIdle)->Arg (64)->Arg (512);

} // namespace modulation_bench

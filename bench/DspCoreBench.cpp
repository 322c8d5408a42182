/*
 * Times the small gain, mixer, multiplier, meter and delay nodes on their own through
 * node_bench::runNode, which takes the channel count and an optional per-block callback. The
 * ramping cases use that callback to switch a parameter between two values every block, so the
 * node's smoothing never settles, while the "at rest" cases keep their parameters fixed.
 */
#include "NodeBench.h"
#include "dsp/DelayLine.h"
#include "dsp/GainNodes.h"
#include "dsp/VolumeMeter.h"

#include <memory>

// The small nodes every module is built of, standalone.

namespace
{
using node_bench::runNode;
using node_bench::setPlain;

// 10^(24/20): the linear gain of +24 dB, passed to each Gain as its second constructor argument.
constexpr float plus24dB = 15.848932f;

void gainAtUnity (benchmark::State& state)
{
    kwfx::Gain gain (0.0f, plus24dB, 1.0f);
    runNode (state, gain, 2);
}

void gainAtRest (benchmark::State& state)
{
    kwfx::Gain gain (0.0f, plus24dB, 0.5f);
    runNode (state, gain, 2);
}

/** A new target every block keeps the ramp running through every sample (blocks up to 480). */
void gainRamping (benchmark::State& state)
{
    kwfx::Gain gain (0.0f, plus24dB, 0.5f);
    // The callback gets the block index from runNode; even blocks set parameter 0 to 0.25 and odd
    // blocks to 0.5.
    runNode (state, gain, 2,
             [] (kwfx::Processor& node, int block) { setPlain (node, 0, block % 2 == 0 ? 0.25f : 0.5f); });
}

void gainDBRamping (benchmark::State& state)
{
    kwfx::GainDB gain;
    // Parameter 0 switches between -12 and -6 every block.
    runNode (state, gain, 2,
             [] (kwfx::Processor& node, int block) { setPlain (node, 0, block % 2 == 0 ? -12.0f : -6.0f); });
}

void dryWetMixerAtRest (benchmark::State& state)
{
    kwfx::DryWetMixer mixer;
    setPlain (mixer, 0, 0.4f);
    runNode (state, mixer, 4);
}

void dryWetMixerRamping (benchmark::State& state)
{
    kwfx::DryWetMixer mixer;
    runNode (state, mixer, 4,
             [] (kwfx::Processor& node, int block) { setPlain (node, 0, block % 2 == 0 ? 0.25f : 0.5f); });
}

void multiplierProduct (benchmark::State& state)
{
    kwfx::Multiplier multiplier;
    runNode (state, multiplier, 4);
}

void meterPeak (benchmark::State& state)
{
    kwfx::VolumeMeter meter (kwfx::VolumeMeter::signalLevel, {});
    runNode (state, meter, 2);
}

void meterRMS (benchmark::State& state)
{
    kwfx::VolumeMeter meter (kwfx::VolumeMeter::signalLevel, {});
    setPlain (meter, 1, 1.0f); // calcMode: RMS
    runNode (state, meter, 2);
}

void meterGainAsReduction (benchmark::State& state)
{
    kwfx::VolumeMeter meter (kwfx::VolumeMeter::gainAsReduction, {});
    runNode (state, meter, 2);
}

void delayLineAtRest (benchmark::State& state)
{
    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    setPlain (delay, 0, 5.0f);
    runNode (state, delay, 2);
}

/** A new delay time whenever the last fade has ended: the stack is always fading between two taps.
    Includes making each new tap, as a parameter change on the audio thread would. */
void delayLineFading (benchmark::State& state)
{
    kwfx::DelayLine delay (kwfx::DelayLine::milliseconds, 100.0f);
    setPlain (delay, 0, 5.0f);
    const auto blockSize = static_cast<int> (state.range (0));
    runNode (state, delay, 2,
             [blockSize] (kwfx::Processor& node, int block)
             {
                 constexpr int fadeSamples = 480; // 10 ms at 48 kHz
                 // Ceiling division, so a new time never lands inside a running fade: at 64-sample
                 // blocks (480 + 63) / 64 = 8 blocks per fade, and at 512 it is 1 block.
                 const auto blocksPerFade = (fadeSamples + blockSize - 1) / blockSize;

                 // Changes fall on blocks 0, 8, 16 and so on at 64 samples, switching between 6
                 // and 5; the first change moves the time away from the 5 set before the run.
                 if (block % blocksPerFade == 0)
                     setPlain (node, 0, (block / blocksPerFade) % 2 == 0 ? 6.0f : 5.0f);
             });
}
} // namespace

// Each benchmark runs twice, with 64 and 512 as argument 0, the block size that delayLineFading
// reads through state.range (0).
BENCHMARK (gainAtUnity)->Arg (64)->Arg (512);
BENCHMARK (gainAtRest)->Arg (64)->Arg (512);
BENCHMARK (gainRamping)->Arg (64)->Arg (512);
BENCHMARK (gainDBRamping)->Arg (64)->Arg (512);
BENCHMARK (dryWetMixerAtRest)->Arg (64)->Arg (512);
BENCHMARK (dryWetMixerRamping)->Arg (64)->Arg (512);
BENCHMARK (multiplierProduct)->Arg (64)->Arg (512);
BENCHMARK (meterPeak)->Arg (64)->Arg (512);
BENCHMARK (meterRMS)->Arg (64)->Arg (512);
BENCHMARK (meterGainAsReduction)->Arg (64)->Arg (512);
BENCHMARK (delayLineAtRest)->Arg (64)->Arg (512);
BENCHMARK (delayLineFading)->Arg (64)->Arg (512);

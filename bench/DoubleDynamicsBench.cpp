#include "NodeBench.h"
#include "dsp/DoubleDynamics.h"

// The dual-threshold node as the Max module runs five of them: one stereo signal plus the two
// reduction channels.

namespace
{
using node_bench::runNode;
using node_bench::setPlain;
using Index = kwfx::DoubleDynamics;

/** Both sides active on -20 dBFS noise: most samples need the curve. */
void configureActive (kwfx::Processor& node, bool rms)
{
    setPlain (node, Index::aboveThresholdIndex, -24.0f);
    setPlain (node, Index::aboveRatioIndex, 4.0f);
    setPlain (node, Index::belowThresholdIndex, -30.0f);
    setPlain (node, Index::belowRatioIndex, 2.0f);
    setPlain (node, Index::kneeIndex, 6.0f);
    setPlain (node, Index::envelopeModeIndex, rms ? 1.0f : 0.0f);
}

void doubleDynamicsPeakActive (benchmark::State& state)
{
    kwfx::DoubleDynamics node;
    configureActive (node, false);
    runNode (state, node, 4);
}

void doubleDynamicsRmsActive (benchmark::State& state)
{
    kwfx::DoubleDynamics node;
    configureActive (node, true);
    runNode (state, node, 4);
}

/** The level sits between the thresholds: the curve is skipped. */
void doubleDynamicsRmsBetweenThresholds (benchmark::State& state)
{
    kwfx::DoubleDynamics node;
    setPlain (node, Index::aboveThresholdIndex, 0.0f);
    setPlain (node, Index::belowThresholdIndex, -60.0f);
    setPlain (node, Index::envelopeModeIndex, 1.0f);
    runNode (state, node, 4);
}

/** The Max module's "Open" nodes as its mode document sets them: a band (RMS detector in the second
    time mode, knees of 20 dB, the curve at work on every sample) and the first limiter (fast RMS
    detector, smoothed gain, ceiling -0.15 dB), on noise that the band lifts and the limiter holds. */
void doubleDynamicsMaxBand (benchmark::State& state)
{
    kwfx::DoubleDynamics node;
    setPlain (node, Index::timeParamModeIndex, 1.0f);
    setPlain (node, Index::envelopeModeIndex, 1.0f);
    setPlain (node, Index::aboveThresholdIndex, -33.8f);
    setPlain (node, Index::aboveRatioIndex, 66.7f);
    setPlain (node, Index::belowThresholdIndex, -40.8f);
    setPlain (node, Index::belowRatioIndex, 4.17f);
    setPlain (node, Index::kneeIndex, 20.0f);
    setPlain (node, Index::attackIndex, 47.8f);
    setPlain (node, Index::releaseIndex, 282.0f);
    setPlain (node, Index::preGainIndex, 5.2f);
    setPlain (node, Index::postGainIndex, 8.73f);
    setPlain (node, Index::wetMixIndex, 0.4f);
    runNode (state, node, 4);
}

void doubleDynamicsMaxLimiter (benchmark::State& state)
{
    kwfx::DoubleDynamics node;
    setPlain (node, Index::envelopeModeIndex, 1.0f);
    setPlain (node, Index::aboveThresholdIndex, -0.15f);
    setPlain (node, Index::aboveRatioIndex, 100.2f);
    setPlain (node, Index::belowThresholdIndex, -24.0f);
    setPlain (node, Index::belowRatioIndex, 1.0f);
    setPlain (node, Index::pfAttackIndex, 0.02f);
    setPlain (node, Index::pfReleaseIndex, 0.659f);
    setPlain (node, Index::attackIndex, 0.001f);
    setPlain (node, Index::releaseIndex, 71.518f);
    setPlain (node, Index::preGainIndex, 12.0f);
    setPlain (node, Index::postGainIndex, -1.0f);
    runNode (state, node, 4);
}
} // namespace

BENCHMARK (doubleDynamicsMaxBand)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsMaxLimiter)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsPeakActive)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsRmsActive)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsRmsBetweenThresholds)->Arg (64)->Arg (512);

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
} // namespace

BENCHMARK (doubleDynamicsPeakActive)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsRmsActive)->Arg (64)->Arg (512);
BENCHMARK (doubleDynamicsRmsBetweenThresholds)->Arg (64)->Arg (512);

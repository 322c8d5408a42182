/*
 * Runs stereo IIR cascades of biquad sections in double precision, each frame's left and right
 * samples held as a pair, one per vector lane. A StereoMultiStageFilter copies its design and
 * builds one StereoFilter for each section that is not an identity. Its process packs each
 * 64-frame piece into pairs, runs the sections in signal order four, two or one at a time, and
 * rounds the result back to float. After each block every state is snapped, and atRest records
 * whether all of them reached zero, so that later silent input can skip the filtering.
 * processSideBySide feeds one input to several cascades, packing it once and running their first
 * sections in one loop.
 */
#include "dsp/IIRFilterKernels.h"
#include "dsp/Silence.h"

#include <algorithm>

namespace kwfx
{
using namespace iirKernels;

//==============================================================================
IIRFilter::StereoFilter::StereoFilter (const Section& section) noexcept
    : b0 (Lanes::expand (section.b0)), b1 (Lanes::expand (section.b1)), b2 (Lanes::expand (section.b2)),
      a1 (Lanes::expand (section.a1)), a2 (Lanes::expand (section.a2)), state1 (Lanes::expand (0.0)),
      state2 (Lanes::expand (0.0))
{
}

// Both lanes of both states go to zero: this is the at-rest condition that the silence shortcut in
// StereoMultiStageFilter::process relies on.
void IIRFilter::StereoFilter::reset() noexcept
{
    state1 = Lanes::expand (0.0);
    state2 = Lanes::expand (0.0);
}

void IIRFilter::StereoFilter::process (double* pairs, int numPairs) noexcept
{
    // Transposed direct form II. The sum that does not depend on the new output is formed first,
    // which shortens the chain from one output to the next to a multiply, a subtract and an add.
    auto s1 = state1, s2 = state2;
    const auto c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;

    for (int i = 0; i < numPairs; ++i)
    {
        // pairs interleaves left and right, so pair i sits at pairs[2i] (left) and pairs[2i + 1]
        // (right), and one load fills both lanes.
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * c0 + s1;
        // With b0 = 1, b1 = a1, b2 = a2 and zero state, y = x, s1 = x*a1 - x*a1 = 0 and s2 = 0, so
        // the state stays exactly zero; setDesign relies on this when it leaves such sections out.
        s1 = (x * c1 + s2) - y * d1;
        s2 = x * c2 - y * d2;
        y.copyToRawArray (pairs + 2 * i);
    }

    // The state carries over to the next call, so consecutive blocks filter as one continuous
    // signal.
    state1 = s1;
    state2 = s2;
}

// The first section's output feeds the second in the same iteration and is never rounded in
// between. The result equals running process on each section in turn, but each pair is loaded and
// stored only once.
void IIRFilter::StereoFilter::processTwo (StereoFilter& first, StereoFilter& second, double* pairs,
                                          int numPairs) noexcept
{
    auto s1 = first.state1, s2 = first.state2, t1 = second.state1, t2 = second.state2;
    const auto c0 = first.b0, c1 = first.b1, c2 = first.b2, d1 = first.a1, d2 = first.a2;
    const auto e0 = second.b0, e1 = second.b1, e2 = second.b2, f1 = second.a1, f2 = second.a2;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * c0 + s1;
        s1 = (x * c1 + s2) - y * d1;
        s2 = x * c2 - y * d2;

        const auto z = y * e0 + t1;
        t1 = (y * e1 + t2) - z * f1;
        t2 = y * e2 - z * f2;
        z.copyToRawArray (pairs + 2 * i);
    }

    first.state1 = s1;
    first.state2 = s2;
    second.state1 = t1;
    second.state2 = t2;
}

void IIRFilter::StereoFilter::processFour (StereoFilter* stages, double* pairs, int numPairs) noexcept
{
    // Each section does exactly what process does; only the order in which the independent
    // operations are issued differs, so the result is the same bit for bit.
    auto& p = stages[0];
    auto& q = stages[1];
    auto& r = stages[2];
    auto& u = stages[3];
    auto p1 = p.state1, p2 = p.state2, q1 = q.state1, q2 = q.state2;
    auto r1 = r.state1, r2 = r.state2, u1 = u.state1, u2 = u.state2;

    for (int i = 0; i < numPairs; ++i)
    {
        const auto x = Lanes::fromRawArray (pairs + 2 * i);
        const auto y = x * p.b0 + p1;
        p1 = (x * p.b1 + p2) - y * p.a1;
        p2 = x * p.b2 - y * p.a2;

        const auto z = y * q.b0 + q1;
        q1 = (y * q.b1 + q2) - z * q.a1;
        q2 = y * q.b2 - z * q.a2;

        const auto v = z * r.b0 + r1;
        r1 = (z * r.b1 + r2) - v * r.a1;
        r2 = z * r.b2 - v * r.a2;

        const auto w = v * u.b0 + u1;
        u1 = (v * u.b1 + u2) - w * u.a1;
        u2 = v * u.b2 - w * u.a2;
        w.copyToRawArray (pairs + 2 * i);
    }

    p.state1 = p1;
    p.state2 = p2;
    q.state1 = q1;
    q.state2 = q2;
    r.state1 = r1;
    r.state2 = r2;
    u.state1 = u1;
    u.state2 = u2;
}

// The design starts with no sections, so a cascade built this way has no stages and process copies
// its input to its output.
IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter()
{
    design.sections.clear();
    stages.reserve (static_cast<size_t> (maximumSections));
}

IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter (const Design& d) : StereoMultiStageFilter()
{
    setDesign (d);
}

// A null design asserts in debug builds; otherwise the cascade stays empty and passes its input
// through.
IIRFilter::StereoMultiStageFilter::StereoMultiStageFilter (const std::shared_ptr<const Design>& d)
    : StereoMultiStageFilter()
{
    jassert (d != nullptr);

    if (d != nullptr)
        setDesign (*d);
}

// Rebuilding the stages discards all state. New stages start from zero state, so atRest is true
// until the next block is processed.
void IIRFilter::StereoMultiStageFilter::setDesign (const Design& newDesign, juce::uint64 serial) noexcept
{
    design = newDesign;
    designSerial = serial;
    stages.clear();
    atRest = true;

    // A section whose numerator equals its denominator (a peak or shelf at 0 dB) passes its input
    // bit for bit from a cleared state and keeps that state at zero, so it is left out. The
    // sections fit the room reserved at construction.
    for (const auto& section : design.sections)
        if (!(section.b0 == 1.0 && section.b1 == section.a1 && section.b2 == section.a2))
            stages.emplace_back (section);
}

// Only the states are cleared; the coefficients come from the design and are left unchanged.
void IIRFilter::StereoMultiStageFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    reset();
}

void IIRFilter::StereoMultiStageFilter::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    atRest = true;
}

void IIRFilter::StereoMultiStageFilter::process (const float* const* input, float* const* output,
                                                 int numSamples) noexcept
{
    // No stages means an empty design or one made only of identity sections. An output channel
    // that is the same buffer as its input is not written.
    if (stages.empty())
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::copy (output[ch], input[ch], numSamples);
        return;
    }

    // Silence through a cascade at rest is silence, and the state stays at rest.
    if (isAtRest() && isSilent (input[0], numSamples) && isSilent (input[1], numSamples))
    {
        for (int ch = 0; ch < 2; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::clear (output[ch], numSamples);
        return;
    }

    // The signal stays in double precision between the stages of a piece.
    constexpr int pieceLength = 64;
    // This holds 64 frames of two doubles. The alignment is required by packPairs and
    // splitRoundedPairs, which use aligned loads and stores.
    alignas (16) double pairs[2 * pieceLength];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        // The last piece may be short: 150 samples run as pieces of 64, 64 and 22. Every stage
        // finishes a piece before the next piece starts.
        const auto length = std::min (pieceLength, numSamples - start);
        const auto* inL = input[0] + start;
        const auto* inR = input[1] + start;

        packPairs (inL, inR, pairs, length);

        const auto numStages = stages.size();
        size_t k = 0;

        // Seven stages run as processFour on 0 to 3, processTwo on 4 and 5, then process on 6.
        // Writing the bounds as k + 3 < n keeps the unsigned index from wrapping when there are
        // fewer stages.
        for (; k + 3 < numStages; k += 4)
            StereoFilter::processFour (stages.data() + k, pairs, length);

        for (; k + 1 < numStages; k += 2)
            StereoFilter::processTwo (stages[k], stages[k + 1], pairs, length);

        if (k < numStages)
            stages[k].process (pairs, length);

        // Rounding to float happens only here, after the last stage.
        splitRoundedPairs (pairs, output[0] + start, output[1] + start, length);
    }

    bool allZero = true;

    // snapToZero is called before the &&, so every stage is snapped even after one is found
    // nonzero.
    for (auto& stage : stages)
        allZero = snapToZero (stage) && allZero;

    // The next block may take the silence shortcut only when every state is now zero.
    atRest = allZero;
}

void IIRFilter::StereoMultiStageFilter::processSideBySide (StereoMultiStageFilter* const* cascades,
                                                           float* const* const* outputs, int count,
                                                           const float* const* input, int numSamples) noexcept
{
    jassert (count <= maximumSideBySide);
#if KORVO_IIR_CHAINS
    // A cascade that copies, or clears on silence, does so on its own; the others run together.
    StereoMultiStageFilter* running[maximumSideBySide];
    float* const* runningOutputs[maximumSideBySide];
    int numRunning = 0;
    // 0 means not silent and 1 means silent. The check is made at most once, and only if some
    // cascade is at rest.
    int silentInput = -1; // not yet looked at

    for (int k = 0; k < std::min (count, maximumSideBySide); ++k)
    {
        auto& cascade = *cascades[k];
        auto alone = cascade.stages.empty();

        // An empty cascade, or one at rest on silent input, goes through its own process, which
        // copies or clears the input without filtering it.
        if (!alone && cascade.atRest)
        {
            if (silentInput < 0)
                silentInput = isSilent (input[0], numSamples) && isSilent (input[1], numSamples) ? 1 : 0;

            alone = silentInput == 1;
        }

        if (alone)
        {
            cascade.process (input, outputs[k], numSamples);
        }
        else
        {
            running[numRunning] = &cascade;
            runningOutputs[numRunning++] = outputs[k];
        }
    }

    if (numRunning == 0)
        return;

    // As process: the signal stays in double precision between the stages of a piece.
    constexpr int pieceLength = 64;
    // shared holds the packed input once for all cascades. pairs[k] is the working buffer of the
    // k-th running cascade.
    alignas (16) double shared[2 * pieceLength];
    alignas (16) double pairs[maximumSideBySide][2 * pieceLength];
    StereoFilter* firstSections[maximumSideBySide];
    double* ownPairs[maximumSideBySide];

    for (int k = 0; k < numRunning; ++k)
    {
        // Every running cascade has at least one stage, so data() points at a real first section.
        firstSections[k] = running[k]->stages.data();
        ownPairs[k] = pairs[k];
    }

#if KORVO_WIDE_VECTORS
    const auto wide = wideVectors::available();
    // wideVectors::available() decides at run time which packing, rounding and first-section
    // kernels to use, and the choice holds for the whole block.
    const auto pack = wide ? &packPairsWide : &packPairs;
    const auto split = wide ? &splitRoundedPairsWide : &splitRoundedPairs;
    const auto& groups = wide ? wideFirstSectionGroups : firstSectionGroups;
#else
    const auto& groups = firstSectionGroups;
    const auto pack = &packPairs;
    const auto split = &splitRoundedPairs;
#endif
    // The table is indexed by numRunning - 1, and numRunning is 1 to maximumSideBySide here: with
    // three running cascades this picks the three-section kernel.
    const auto runFirstSectionsOfAll = groups[static_cast<size_t> (numRunning - 1)];

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = std::min (pieceLength, numSamples - start);
        pack (input[0] + start, input[1] + start, shared, length);
        // Section 0 of every running cascade reads the same shared pairs and writes into that
        // cascade's own pairs.
        runFirstSectionsOfAll (firstSections, shared, ownPairs, length);

        for (int k = 0; k < numRunning; ++k)
        {
            auto& stages = running[k]->stages;
            auto* own = ownPairs[k];
            const auto numStages = stages.size();
            // Starts at 1 because section 0 already ran. With six stages, processFour covers
            // sections 1 to 4 and process covers section 5.
            size_t s = 1;

            for (; s + 3 < numStages; s += 4)
                StereoFilter::processFour (stages.data() + s, own, length);

            for (; s + 1 < numStages; s += 2)
                StereoFilter::processTwo (stages[s], stages[s + 1], own, length);

            if (s < numStages)
                stages[s].process (own, length);

            split (own, runningOutputs[k][0] + start, runningOutputs[k][1] + start, length);
        }
    }

    // As in process, every stage is snapped, and only an all-zero cascade is marked at rest.
    for (int k = 0; k < numRunning; ++k)
    {
        bool allZero = true;

        for (auto& stage : running[k]->stages)
            allZero = snapToZero (stage) && allZero;

        running[k]->atRest = allZero;
    }
#else
    // Without the vector kernels, each cascade runs its own process in turn on the same input.
    for (int k = 0; k < count; ++k)
        cascades[k]->process (input, outputs[k], numSamples);
#endif
}
} // namespace kwfx

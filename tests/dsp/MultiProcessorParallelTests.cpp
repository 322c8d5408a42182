#include "dsp/MultiProcessor.h"
#include "dsp/Waveshaper.h"
#include "support/TestHelpers.h"
#include "tests/dsp/NodeTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace multi_processor_parallel_tests
{

namespace
{
using namespace node_testing;

using MultiWaveshaper = kwfx::MultiProcessor<kwfx::Waveshaper, 3>;

constexpr double rate = 48000.0;
constexpr int preparedSize = 512;

struct ChildSettings
{
    const char* type;
    float shape, preGain, postGain, wet;
};

const ChildSettings children[3] = {
    {"Arctan", 1.0f, 5.0f, 0.34f, 0.38f},
    {"Tanh", 0.44f, 7.1f, 0.32f, 0.45f},
    {"Cubic", 0.76f, 15.8f, 0.075f, 0.29f},
};

void configure (kwfx::Waveshaper& shaper, const ChildSettings& s)
{
    setText (shaper, "type", s.type);
    setPlain (shaper, "shape", s.shape);
    setPlain (shaper, "pregain", s.preGain);
    setPlain (shaper, "postgain", s.postGain);
    setPlain (shaper, "wetMix", s.wet);
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Noise with a silent stretch and a burst of non-finite samples. */
float input (int ch, int i, juce::Random& random)
{
    if (i >= 3000 && i < 3400)
        return 0.0f;
    if (i >= 5000 && i < 5004)
        return (i + ch) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    return random.nextFloat() * 1.6f - 0.8f;
}
} // namespace

// The parallel topology is the average of the three children, each on its own copy of the block:
// out = ((y0 + y1) + y2) x (1 / 3), in float, summed in child order. Three stand-alone shapers with the
// children's settings give y0, y1 and y2; the container must match that sum bit for bit, in blocks of
// every size that matters.
TEST (MultiProcessor, ParallelIsTheAverageOfThreeStandAloneChildrenBitForBit)
{
    for (const int blockSize : {1, 17, 64, 333, 512})
    {
        MultiWaveshaper multi;
        kwfx::Waveshaper single[3];

        for (int k = 0; k < 3; ++k)
        {
            configure (multi.getProcessor (k), children[k]);
            configure (single[k], children[k]);
            prepare (single[k], rate, preparedSize);
        }

        setText (multi, "paramConfiguration", "Parallel");
        prepare (multi, rate, preparedSize);

        juce::Random random (blockSize);
        constexpr int total = 8192;
        juce::AudioBuffer<float> source (2, total);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                source.setSample (ch, i, input (ch, i, random));

        for (int start = 0; start + blockSize <= total; start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize), y[3];
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, start, blockSize);

            for (int k = 0; k < 3; ++k)
            {
                y[k].makeCopyOf (block);
                process (single[k], y[k]);
            }

            process (multi, block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    auto sum = y[0].getSample (ch, i);
                    sum = sum + y[1].getSample (ch, i);
                    sum = sum + y[2].getSample (ch, i);
                    const auto expected = sum * (1.0f / 3.0f);

                    ASSERT_TRUE (sameBits (block.getSample (ch, i), expected))
                        << "block " << blockSize << ", sample " << start + i << ", channel " << ch << ": "
                        << block.getSample (ch, i) << " instead of " << expected;
                }
        }
    }
}

} // namespace multi_processor_parallel_tests

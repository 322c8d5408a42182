// The rules every node shares, each defined once: decibel conversion and its silence floor, the ramp
// length, and the switch threshold. A slip here moves every gain, fade and switch of the system.

#include "bridge/Approx.h"
#include "bridge/LinearRamp.h"
#include "dsp/Decibels.h"
#include "dsp/WideVectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (SharedRules, decibelsAndGainsMeetAtTheSilenceFloor)
{
    // gain = 10^(dB / 20), computed in double from the same float input. The exponent is rounded to
    // float, which costs up to |dB| / 20 x ln 10 x 2^-24 relative (7e-7 at -100 dB): allow 2e-6.
    const struct
    {
        float decibels;
        float gain;
        const char* why;
    } toGain[] = {
        {0.0f, 1.0f, "unity"},
        {-6.0f, (float)std::pow (10.0, (double)-6.0f / 20.0), "a common cut"},
        {12.0f, (float)std::pow (10.0, (double)12.0f / 20.0), "a boost"},
        {-99.9f, (float)std::pow (10.0, (double)-99.9f / 20.0), "just above the floor is still a gain"},
        {-100.0f, 0.0f, "the floor itself is silence"},
        {-140.0f, 0.0f, "below the floor is silence"},
        {-std::numeric_limits<float>::infinity(), 0.0f, "minus infinity is silence"},
    };

    for (const auto& c : toGain)
        EXPECT_NEAR (kwfx::decibelsToGain (c.decibels), c.gain, 2.0e-6f * c.gain) << c.why;

    const struct
    {
        float gain;
        float decibels;
        const char* why;
    } toDecibels[] = {
        {1.0f, 0.0f, "unity"},
        {0.5f, (float)(20.0 * std::log10 (0.5)), "half"},
        {4.0f, (float)(20.0 * std::log10 (4.0)), "a boost"},
        {1.0e-6f, kwfx::silenceFloorDecibels, "quieter than the floor reads as the floor"},
        {0.0f, kwfx::silenceFloorDecibels, "silence"},
        {-0.5f, kwfx::silenceFloorDecibels, "a negative gain"},
        {std::numeric_limits<float>::quiet_NaN(), kwfx::silenceFloorDecibels, "not a number"},
    };

    for (const auto& c : toDecibels)
        EXPECT_NEAR (kwfx::gainToDecibels (c.gain), c.decibels, 1.0e-5f) << c.why;
}

TEST (SharedRules, rampLengthIsTheWholeSamplesOfItsTime)
{
    // floor(seconds x rate), never negative.
    const struct
    {
        double sampleRate, seconds;
        int samples;
        const char* why;
    } cases[] = {
        {48000.0, 0.01, 480, "10 ms at 48 kHz"},
        {44100.0, 0.01, 441, "10 ms at 44.1 kHz"},
        {22050.0, 0.0015, 33, "a fraction of a sample is dropped (33.075)"},
        {48000.0, 0.00001, 0, "less than a sample is no ramp"},
        {0.0, 0.01, 0, "before the rate is known"},
        {48000.0, -0.01, 0, "a negative time is no ramp"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kwfx::LinearRamp::lengthFor (c.sampleRate, c.seconds), c.samples) << c.why;

        kwfx::LinearRamp ramp;
        ramp.reset (c.sampleRate, c.seconds);
        EXPECT_EQ (ramp.getLength(), c.samples) << c.why;
    }
}

TEST (SharedRules, switchesAreOnFromOneHalf)
{
    EXPECT_FALSE (kwfx::isOn (0.0f));
    EXPECT_FALSE (kwfx::isOn (std::nextafter (0.5f, 0.0f)));
    EXPECT_TRUE (kwfx::isOn (0.5f));
    EXPECT_TRUE (kwfx::isOn (1.0f));
}

TEST (SharedRules, wideVectorBuildsCanBeTurnedOffForTests)
{
    const auto onThisCpu = kwfx::wideVectors::available();
    kwfx::wideVectors::setAllowed (false);
    EXPECT_FALSE (kwfx::wideVectors::available());
    kwfx::wideVectors::setAllowed (true);
    EXPECT_EQ (kwfx::wideVectors::available(), onThisCpu);
}

// The sidechain as hosts give it: the layouts Korvo Comp and Korvo Pro accept for it, and what reaches
// the ducking stage's key when the bus is off, mono, stereo, or silent because an LV2 host left its
// ports unconnected. The key never reaches the output by itself.

#include "dsp/VolumeMeter.h"
#include "products/comp/CompTestSupport.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace comp_sidechain_tests
{

using namespace testing_support;

namespace
{
using Set = juce::AudioChannelSet;

// Bus order matters here: the main input is input bus 0 and the sidechain is input bus 1, which is
// where both products look for the key.
juce::AudioProcessor::BusesLayout layoutOf (Set mainIn, Set mainOut, Set sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainIn);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (mainOut);
    return layout;
}
} // namespace

TEST (CompSidechain, TheSidechainIsOffMonoOrStereoAndNothingElseInBothProductsWithASidechain)
{
    struct Case
    {
        const char* what;
        Set mainIn, mainOut, sidechain;
        bool accepted;
    };
    const Case cases[] = {
        {"no sidechain", Set::stereo(), Set::stereo(), Set::disabled(), true},
        {"mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true},
        {"stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"mono track, stereo sidechain", Set::mono(), Set::stereo(), Set::stereo(), true},
        {"LCR sidechain", Set::stereo(), Set::stereo(), Set::createLCR(), false},
        {"quadraphonic sidechain", Set::stereo(), Set::stereo(), Set::quadraphonic(), false},
        {"5.1 sidechain", Set::stereo(), Set::stereo(), Set::create5point1(), false},
        {"7.1 sidechain", Set::stereo(), Set::stereo(), Set::create7point1(), false},
        {"three discrete channels", Set::stereo(), Set::stereo(), Set::discreteChannels (3), false},
        {"mono output", Set::stereo(), Set::mono(), Set::stereo(), false},
        {"5.1 track", Set::create5point1(), Set::stereo(), Set::disabled(), false},
    };

    // Each product is built fresh by a factory; Korvo Pro has to be created and then init() called
    // before it is used.
    const std::pair<const char*, std::function<std::unique_ptr<DulpAudioProcessor>()>> products[] = {
        {"Korvo Comp", [] { return std::unique_ptr<DulpAudioProcessor> (makeComp()); }},
        {"Korvo Pro",
         []
         {
             auto pro = std::make_unique<TelvarPluginProcessor>();
             pro->init();
             return std::unique_ptr<DulpAudioProcessor> (std::move (pro));
         }},
    };

    for (const auto& [name, make] : products)
    {
        SCOPED_TRACE (name);
        auto processor = make();
        // Bus 1 is the sidechain, and a freshly built processor must leave it disabled.
        EXPECT_FALSE (processor->getBus (true, 1)->isEnabled()) << "inactive until the host enables it";

        for (const auto& c : cases)
        {
            const auto layout = layoutOf (c.mainIn, c.mainOut, c.sidechain);
            // The support check and the actual set must agree with the expected answer for every
            // layout.
            EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted) << c.what;
            EXPECT_EQ (processor->setBusesLayout (layout), c.accepted) << c.what;
            // An accepted layout must read back unchanged, so no bus was quietly altered while it
            // was set.
            if (c.accepted)
                EXPECT_EQ (processor->getBusesLayout(), layout) << c.what;
        }
    }
}

TEST (CompSidechain, TheKeyReachesBothKeyChannelsAsTheBusCarriesItAndNeverTheOutput)
{
    struct Case
    {
        const char* what;
        Set sidechain;
        float left, right; // key amplitudes on the sidechain's channels
        bool keyHeard;
        bool keyChannelsEqual;
    };
    // The LV2 case declares a stereo sidechain but feeds it zero amplitude, which is how ports
    // left unconnected reach the plug-in.
    const Case cases[] = {
        {"sidechain off", Set::disabled(), 0.0f, 0.0f, false, true},
        {"stereo key", Set::stereo(), 0.5f, 0.1f, true, false},
        {"mono key, duplicated into both key channels", Set::mono(), 0.4f, 0.0f, true, true},
        // What cmake/lv2's entry gives the plug-in for ports the host left unconnected.
        {"LV2 sidechain ports left unconnected", Set::stereo(), 0.0f, 0.0f, false, true},
    };

    constexpr int blockSize = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case runs twice, once with a main signal and once with silent main channels, to see
        // whether the key alone can reach the output.
        for (const bool mainSilent : {false, true})
        {
            // A fresh instance per run keeps meter envelopes and bus layouts from carrying over
            // between runs.
            auto comp = makeComp();
            ASSERT_TRUE (comp->setBusesLayout (layoutOf (Set::stereo(), Set::stereo(), c.sidechain)));
            setPlain (*comp, "paramSidechainAmount", 1.0f);
            comp->prepareToPlay (48000.0, blockSize);
            drainMessages();

            // The buffer holds two main channels followed by the key channels: 2 when the
            // sidechain is off, 3 for mono, 4 for stereo.
            const auto keyChannels = c.sidechain.size();
            juce::AudioBuffer<float> buffer (2 + keyChannels, blockSize);
            juce::MidiBuffer midi;
            float outputPeak = 0.0f;
            // Twenty 512-sample blocks make about 0.21 s at 48 kHz, long enough for the key
            // meter's envelope to settle.
            for (int block = 0; block < 20; ++block)
            {
                for (int s = 0; s < blockSize; ++s)
                {
                    const auto t = static_cast<float> (block * blockSize + s);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, s, mainSilent ? 0.0f : 0.1f * std::sin (0.02f * t));
                    // Key channel 0 carries the left amplitude and channel 1 the right; a mono bus
                    // only gets the left value, such as 0.4.
                    for (int ch = 0; ch < keyChannels; ++ch)
                        buffer.setSample (2 + ch, s, (ch == 0 ? c.left : c.right) * std::sin (0.05f * t));
                }
                comp->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer));
                // The peak is taken over the two main channels only, since those are the ones the
                // processor writes as output.
                outputPeak = std::max (outputPeak, buffer.getMagnitude (0, 0, blockSize));
                outputPeak = std::max (outputPeak, buffer.getMagnitude (1, 0, blockSize));
            }

            const auto* keyMeter = comp->compressorModule.sidechainInputMeter;
            const auto left = keyMeter->getEnvelope (0), right = keyMeter->getEnvelope (1);
            // The 0.05 threshold separates a key of 0.4 or 0.5 from the zero-amplitude cases.
            EXPECT_EQ (left > 0.05f, c.keyHeard) << left;
            // Mono, off and unconnected must give equal envelopes on both key channels: a mono key
            // is copied to both, and the other two carry nothing.
            if (c.keyChannelsEqual)
                EXPECT_EQ (left, right);
            else
                EXPECT_GT (left, 2.0f * right) << "each key channel carries its own sidechain channel";

            // With the main channels silent, the output must be exactly zero, so the key itself
            // never leaks through.
            if (mainSilent)
                EXPECT_EQ (outputPeak, 0.0f) << "the key alone reaches the output";
            else
                EXPECT_GT (outputPeak, 0.01f);
        }
    }
}

} // namespace comp_sidechain_tests

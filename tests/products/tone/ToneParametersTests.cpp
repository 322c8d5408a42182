// Korvo Tone's parameters beyond what a host sees of every product's and its mode table: meta
// flags, and what each module control's listener does.

#include "dsp/GainNodes.h"
#include "products/HostParameterRows.h"
#include "products/tone/ToneTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace tone_parameters_tests
{

using namespace testing_support;

TEST (ToneParameters, MetaFlagsAndSigns)
{
    auto tone = makeTone();

    EXPECT_TRUE (hostParameter (*tone, "paramToneLPF").isMetaParameter());
    EXPECT_TRUE (hostParameter (*tone, "paramToneHPF").isMetaParameter());
    EXPECT_FALSE (hostParameter (*tone, "paramToneBandGain_Sub").isMetaParameter());

    // Air shows no sign; the bands do.
    EXPECT_EQ (hostParameter (*tone, "paramExciterGain").getText (0.25f, 100), "25");
    EXPECT_EQ (hostParameter (*tone, "paramToneBandFreq_Mid").getText (0.625f, 100), "+25");
}

TEST (ToneParameters, EachListenerReachesItsNode)
{
    auto tone = makeTone();
    auto& module = tone->toneModule;

    // The filter frequencies and slopes reach the pre-filters through the module.
    setPlain (*tone, "paramToneLPF", 5000.0f);
    EXPECT_NEAR (module.tonePreLPF->getCutoffParameter().get(), 5000.0f, 1.0f);
    setPlain (*tone, "paramToneHPF", 100.0f);
    EXPECT_NEAR (module.tonePreHPF->getCutoffParameter().get(), 100.0f, 0.1f);
    setPlain (*tone, "paramToneLPFSlope", 3.0f);
    EXPECT_EQ (module.tonePreLPF->getSlopeParameter()->get(), 48.0f);
    setPlain (*tone, "paramToneHPFSlope", 0.0f);
    EXPECT_EQ (module.tonePreHPF->getSlopeParameter()->get(), 6.0f);

    // A host moving the HPF against the LPF on its audio thread posts nothing there: the message
    // thread's timer makes the half-octave push, without the message loop running.
    setPlain (*tone, "paramToneLPF", 1200.0f);
    setPlain (*tone, "paramToneHPF", 20.0f);
    std::thread ([&] { setPlain (*tone, "paramToneHPF", 1000.0f); }).join();
    EXPECT_NEAR (plainValueOf (*tone, "paramToneLPF"), 1200.0f, 0.5f);
    tone->deliverAudioThreadSignals();
    EXPECT_NEAR (plainValueOf (*tone, "paramToneLPF"), 1000.0f * std::sqrt (2.0f), 0.2f);

    // The band and Air controls have no listener of their own: they act through the mode's mappers.
    for (const char* id : {"paramToneBandGain_Sub", "paramToneBandFreq_High", "paramExciterGain"})
    {
        auto& parameter = hostParameter (*tone, id);
        EXPECT_EQ (tone->getMappableParameter (id), &parameter) << id;
    }
}

} // namespace tone_parameters_tests

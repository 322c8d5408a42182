// Korvo Comp's parameters beyond what a host sees of every product's: Comp Color's resting place and
// its buses.

#include "products/HostParameterRows.h"
#include "products/comp/CompTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace comp_parameters_tests
{

using namespace testing_support;

TEST (CompParameters, CompColorRestsAtMidTravelAndTheModuleHoldsTheHostParameters)
{
    auto comp = makeComp();

    // Comp Color's default sits at mid-travel and reads 100.
    auto& colour = hostParameter (*comp, "paramCompColor");
    EXPECT_NEAR (colour.getDefaultValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (colour.getCurrentValueAsText(), "100");
    EXPECT_NEAR (colour.convertFrom0to1 (0.25f), std::sqrt (0.5f), 1.0e-5f);

    // The module's pointers are the host parameters.
    EXPECT_EQ (comp->compressorModule.paramComp, &hostParameter (*comp, "paramComp"));
    EXPECT_EQ (comp->compressorModule.paramCompColor, &hostParameter (*comp, "paramCompColor"));
    EXPECT_EQ (comp->compressorModule.paramSidechainAmount, &hostParameter (*comp, "paramSidechainAmount"));
}

TEST (CompParameters, TheSidechainBusIsStereoAndOffUntilAHostTurnsItOn)
{
    auto comp = makeComp();

    ASSERT_EQ (comp->getBusCount (true), 2);
    ASSERT_EQ (comp->getBusCount (false), 1);
    EXPECT_EQ (comp->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (comp->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (comp->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (comp->getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (comp->getBus (true, 1)->isEnabledByDefault());
    EXPECT_FALSE (comp->getBus (true, 1)->isEnabled());
    EXPECT_TRUE (comp->getBus (true, 0)->isEnabled());
    EXPECT_EQ (comp->getName(), "Korvo Comp");
}

} // namespace comp_parameters_tests

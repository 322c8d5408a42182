#include "support/TestProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new testing_support::TestProduct (KORVO_HAS_SIDECHAIN);
    processor->init();
    return processor;
}

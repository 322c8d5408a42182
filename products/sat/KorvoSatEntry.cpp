/*
 * The host's entry point: it gets a new SaturateProcessor whose init() has already run.
 */
#include "products/sat/SaturateProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new SaturateProcessor();
    processor->init();
    return processor;
}

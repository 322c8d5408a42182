/*
 * Host entry point: creates Korvo Pro's processor and initialises it before returning.
 */
#include "products/pro/TelvarPluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TelvarPluginProcessor();
    processor->init();
    return processor;
}

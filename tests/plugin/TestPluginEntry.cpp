/*
 * Plug-in entry point: builds the test processor, with a sidechain if KORVO_HAS_SIDECHAIN is set,
 * and calls init() before handing it over.
 */
#include "plugin/TestPluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TestPluginProcessor (KORVO_HAS_SIDECHAIN);
    processor->init();
    return processor;
}

/*
 * Plug-in entry point: each host call creates a TransientProcessor and runs init on it before
 * handing it over.
 */
#include "products/transient/TransientProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TransientProcessor();
    processor->init();
    return processor;
}

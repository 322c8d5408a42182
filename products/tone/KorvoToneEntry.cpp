/*
 * Host entry point: builds a Tone processor and runs init before returning it.
 */
#include "products/tone/ToneProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new ToneProcessor();
    processor->init();
    return processor;
}

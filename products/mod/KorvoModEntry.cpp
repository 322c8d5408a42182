/*
 * Host entry point: creates Korvo Mod's processor and initialises it before returning.
 */
#include "products/mod/SfxProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new SfxProcessor();
    processor->init();
    return processor;
}

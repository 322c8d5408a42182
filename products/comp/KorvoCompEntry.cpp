#include "products/comp/CompProcessor.h"

// JUCE's plug-in entry: creates Korvo Comp's processor and runs init before returning it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new CompProcessor();
    processor->init();
    return processor;
}

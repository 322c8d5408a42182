#include "products/max/MaxProcessor.h"

// JUCE's plug-in entry: creates Korvo Max's processor and runs init before returning it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new MaxProcessor();
    processor->init();
    return processor;
}

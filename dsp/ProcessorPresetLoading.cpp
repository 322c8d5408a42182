#include "dsp/Processor.h"

namespace kwfx
{
void Processor::loadPresetXml (juce::XmlElement*, std::function<bool (juce::AudioProcessorParameter*)>)
{
    nodeListeners.call ([] (Listener& l) { l.onBackgroundPresetLoaded(); });
}
} // namespace kwfx

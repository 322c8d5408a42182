#pragma once

#include "dsp/Compressor.h"
#include "tools/nodeviews/NodeViewSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kwfx
{
/** The compressor's view: its static transfer curve (make-up gain included) on
    logarithmic axes from -80 to +12 dB, and its threshold. */
class CompressorView : public juce::Component, public juce::AudioProcessorListener
{
public:
    explicit CompressorView (Compressor& node);
    ~CompressorView() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { repaintRequest.request(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The plot's level axis: 10^-4 (-80 dB) to 10^0.6 (+12 dB), logarithmic both ways. */
    static juce::NormalisableRange<float> makeLevelRange();

    /** The curve's output level for an input level: the static gain at the current parameters times
        the input and the make-up gain, kept within the plot's range. Public for the node view
        tests. */
    float outputLevelFor (float inputLevel) const;

    /** The threshold's position on the level axis, 0 to 1. Public for the node view tests. */
    float thresholdPosition() const;

private:
    Compressor& compressor;
    juce::NormalisableRange<float> levelRange;
    juce::RangedAudioParameter* threshold = nullptr;
    juce::RangedAudioParameter* ratio = nullptr;
    juce::RangedAudioParameter* knee = nullptr;
    juce::RangedAudioParameter* makeupGain = nullptr;
    MessageThreadRepaint repaintRequest{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorView)
};
} // namespace kwfx

#pragma once

#include "dsp/Waveshaper.h"
#include "tools/nodeviews/NodeViewSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kwfx
{
/** The waveshaper's view: its transfer function over inputs and outputs of -1.5 to +1.5,
    with the area between the curve and the zero line shaded. */
class WaveshaperView : public juce::Component, public juce::AudioProcessorListener
{
public:
    explicit WaveshaperView (Waveshaper& node);
    ~WaveshaperView() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { repaintRequest.request(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The curve's output for an input, at the current type, shape and gains (the gains count as 1
        while the type is Off); without the wet/dry mix. */
    float outputFor (float input) const;

private:
    Waveshaper& waveshaper;
    juce::RangedAudioParameter* shape = nullptr;
    juce::RangedAudioParameter* preGain = nullptr;
    juce::RangedAudioParameter* postGain = nullptr;
    MessageThreadRepaint repaintRequest{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshaperView)
};
} // namespace kwfx

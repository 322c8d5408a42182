#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the nodes' own views share: the plot frame of the curve views, their level
    texts, and a repaint request that may come from any thread. */
namespace kwfx
{
/** A level as the views label it: the decibels of the magnitude with one decimal, "+" from 0 dB on,
    " dB" after, and "-∞ dB" for silence (the -100 dB floor and below). */
juce::String nodeViewLevelText (float gain);

/** The square plot of a curve view: S = min(width, height), centred, offsets rounded towards zero. */
juce::Rectangle<int> centredPlotSquare (int width, int height);

/** The background of every view: the look-and-feel's resizable-window background, black
    where the look-and-feel has none. */
juce::Colour nodeViewBackground (juce::Component& view);

/** The node's parameter with that ID, or null (looked up once, when a view is built). */
juce::RangedAudioParameter* findNodeParameter (juce::AudioProcessor& node, const char* parameterID);

/** A parameter's current real value, or the fallback for a parameter the node does not have. */
float currentPlainValue (const juce::RangedAudioParameter* parameter, float fallback);

/** A level drawn on both axes of a curve view: its plot position (0 to 1) and its label. */
struct LabelledLevel
{
    float position = 0.0f;
    juce::String text;
};

/** Fills the view, moves the origin to the centred square, draws its outline, the labelled levels
    and the unity diagonal, and returns the square's side S. */
int paintCurveViewFrame (juce::Graphics& g, juce::Component& view, const std::vector<LabelledLevel>& levels);

/** Parameter notifications reach a view on whatever thread changed the parameter; this turns each
    into a repaint on the message thread: at once there, otherwise posted (coalesced, and dropped when
    the view is deleted first). */
class MessageThreadRepaint : private juce::AsyncUpdater
{
public:
    explicit MessageThreadRepaint (juce::Component& viewToRepaint) : view (viewToRepaint) {}
    ~MessageThreadRepaint() override { cancelPendingUpdate(); }

    void request();

private:
    void handleAsyncUpdate() override { view.repaint(); }

    juce::Component& view;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadRepaint)
};
} // namespace kwfx

#pragma once

#include "framework/DulpAudioProcessor.h"
#include "framework/TargetedUndoManagerReference.h"
#include "support/FakeCatalogue.h"
#include "tools/pictures/PictureTable.h"
#include "ui/GraphicsResource.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SpriteLinearSlider;

namespace testing_support
{
/** Encodes an image as PNG bytes for a fixture catalogue. */
std::string pngBytes (const juce::Image& image);

/** The colour a fixture sheet gives frame (column, row) at a density: every frame of every sheet
    is told apart by its centre pixel. The same frame code the test build stamps into Korvo Pro's
    sheets (tools/pictures/FrameCode.h). */
juce::Colour frameCode (int column, int row, int variant);

/** What a snapshot taken at a scale shows at a point given in component coordinates, named as a
    frame code ("frame (0, 64) at 2x"), so a failure says which frame was drawn there. */
juce::String frameCodeAt (const juce::Image& snapshot, juce::Point<float> at, float scale);

/** A sheet of columns x rows frames of frameWidth x frameHeight (1x), each filled with its code,
    drawn at the density's scale (variant 1: twice the size). */
juce::Image codedSheet (int columns, int rows, int frameWidth, int frameHeight, int variant);

/** Builds the registry over a fixture catalogue and table for one test, and drops it afterwards. */
class ScopedGraphics
{
public:
    ScopedGraphics (std::vector<std::pair<std::string, std::string>> files,
                    const GraphicsResource::SpriteSheetRow* table);
    ~ScopedGraphics();

    GraphicsResource& registry() { return *GraphicsResource::getInstance(); }

private:
    FakeCatalogue catalogue;
};

/** Builds the registry over Korvo Pro's own catalogue and table for one test. */
class ScopedProGraphics
{
public:
    ScopedProGraphics();
    ~ScopedProGraphics();
};

/** Builds the registry over the test build's copies of some of Korvo Pro's sheets, every frame
    stamped with its frame code, and Korvo Pro's own sprite table. */
class ScopedFrameCodedProGraphics
{
public:
    ScopedFrameCodedProGraphics();
    ~ScopedFrameCodedProGraphics();
};

/** A row of Korvo Pro's picture table (read with the picture generator's own reader): the shapes
    of the sheets it draws and the geometry of its faders. */
const pictures::Picture& proPicture (const juce::String& name);

/** Gives a fader the rail and thumb its picture is drawn for, and its reversed flag, as the
    editor's layout does. */
void layOutFader (SpriteLinearSlider& fader, const pictures::Picture& picture);

/** Keeps a snapshot as <name>.png in the build's snapshot folder, for a person to look at. */
void keepSnapshot (const juce::Image& snapshot, const juce::String& name);

/** A snapshot of a component at a pixel scale (1 or 2), as a host display of that density shows it. */
juce::Image snapshotAt (juce::Component& component, float scale);

/** A product with the kinds of parameters controls bind to, and an editor's undo reference. */
class UiProduct : public DulpAudioProcessor
{
public:
    UiProduct();

    void setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void setupGraph() override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::AudioParameterChoice* routing = nullptr; // "Tone Routing", three choices
    juce::AudioParameterFloat* amount = nullptr;   // "Amount", 0 to 10, default 5
    juce::AudioParameterFloat* mix = nullptr;      // "Mix", 0 to 1, default 0.25
    juce::AudioParameterFloat* gain = nullptr;     // "Input Gain", -24 to 24 dB, one decimal
};

struct UiFixture
{
    UiFixture();
    ~UiFixture();

    std::unique_ptr<UiProduct> product;
    TargetedUndoManagerReference undo;
    TargetedUndoManager& manager() { return *undo.getUndoManager(); }
};

/** Mouse input handed to a window's peer as the platform hands on what the system reports: presses,
    drags, releases, clicks and wheel steps at points in the window's coordinates. The window must
    be on the desktop (addToDesktop). Events carry a clock of their own: a press comes a second after
    the event before it, so it is a click of its own, and the second press of doubleClick comes 20 ms
    after the first click. The keyboard modifiers are set as the platform sets them before it hands
    on an event, and cleared when the mouse goes. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& window);
    ~PeerMouse();

    void move (juce::Point<float> to);
    void press (juce::Point<float> at, juce::ModifierKeys keys = {});
    void drag (juce::Point<float> to);
    void release (juce::Point<float> at);
    void click (juce::Point<float> at, juce::ModifierKeys keys = {});
    void doubleClick (juce::Point<float> at);
    void wheel (juce::Point<float> at, float deltaY);

private:
    void send (juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 after);

    juce::ComponentPeer& peer;
    juce::ModifierKeys keys;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

/** Runs the shared 16 ms tick now, as the message thread's timer would: the controls take up what
    other threads flagged. */
void runSharedTick();

/** Whether any pixel of the image is opaque magenta (the registry's error frame). */
bool hasOpaqueMagenta (const juce::Image& image);

/** How many listeners a parameter holds (JUCE keeps the list private). */
int countListeners (juce::AudioProcessorParameter& parameter);
} // namespace testing_support

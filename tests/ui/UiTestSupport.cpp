/*
 * Test helpers for UI tests: they encode and read frame-coded pictures, point the graphics
 * registry at a catalogue for one test's lifetime, build a small processor and undo fixture, drive
 * a window's peer with timed mouse events, and read a parameter's private listener list. PeerMouse
 * keeps its own clock and modifier keys across calls, so one instance must carry a whole gesture.
 * The Scoped* classes each set the registry's source in their constructor and clear it in their
 * destructor, so only one should be alive at a time.
 */
#include "ui/UiTestSupport.h"

#include "products/pro/KorvoProSpriteSheets.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "tools/pictures/FrameCode.h"
#include "ui/RefreshTicker.h"
#include "ui/SpriteSlider.h"

#include <KorvoProFrameCodes.h>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace testing_support
{
std::string pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The PNG stream is copied into a std::string byte for byte, so it can sit in a catalogue as
    // file contents.
    return {static_cast<const char*> (out.getData()), out.getDataSize()};
}

juce::Colour frameCode (int column, int row, int variant) { return pictures::frameCodeColour (column, row, variant); }

juce::String frameCodeAt (const juce::Image& snapshot, juce::Point<float> at, float scale)
{
    // Component coordinates are scaled and floored to a pixel: (10.5, 3.2) at scale 2 reads pixel
    // (21, 6). A point that falls off the image gives a message instead of a pixel read.
    const auto x = (int)std::floor (at.x * scale), y = (int)std::floor (at.y * scale);

    if (!snapshot.getBounds().contains (x, y))
        return "outside the snapshot";

    return pictures::describeFrameCode (snapshot.getPixelAt (x, y));
}

juce::Image codedSheet (int columns, int rows, int frameWidth, int frameHeight, int variant)
{
    // Variant 0 draws at 1x and variant 1 at 2x, so a 40 x 24 frame takes 80 x 48 pixels in
    // variant 1. The sheet starts cleared and each frame's rectangle is then filled with its own
    // code.
    const int scale = variant + 1;
    juce::Image sheet (juce::Image::ARGB, columns * frameWidth * scale, rows * frameHeight * scale, true);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            sheet.clear ({c * frameWidth * scale, r * frameHeight * scale, frameWidth * scale, frameHeight * scale},
                         frameCode (c, r, variant));

    return sheet;
}

ScopedGraphics::ScopedGraphics (std::vector<std::pair<std::string, std::string>> files,
                                const GraphicsResource::SpriteSheetRow* table)
    : catalogue (std::move (files))
{
    // The registry reads the catalogue member, so the catalogue has to live as long as this object
    // does.
    GraphicsResource::setSource ({catalogue.get(), table});
}

// The destructor body runs before the catalogue member is destroyed, so the registry lets go of
// the catalogue first.
ScopedGraphics::~ScopedGraphics() { GraphicsResource::setSource ({}); }

ScopedProGraphics::ScopedProGraphics()
{
    GraphicsResource::setSource ({getKorvoProCatalogue(), getKorvoProSpriteSheets()});
}

ScopedProGraphics::~ScopedProGraphics() { GraphicsResource::setSource ({}); }

ScopedFrameCodedProGraphics::ScopedFrameCodedProGraphics()
{
    GraphicsResource::setSource ({KORVO_ASSET_CATALOGUE (KorvoProFrameCodes), getKorvoProSpriteSheets()});
}

ScopedFrameCodedProGraphics::~ScopedFrameCodedProGraphics() { GraphicsResource::setSource ({}); }

const pictures::Picture& proPicture (const juce::String& name)
{
    // A function-local static reads the table once, on the first call, so references returned from
    // it stay valid for the rest of the run.
    static const auto table = pictures::readTable (juce::File (KORVO_PRO_PICTURE_TABLE));

    for (const auto& picture : table)
        if (picture.name == name)
            return picture;

    // An unknown name throws rather than returning some other row.
    throw std::runtime_error ("no picture " + name.toStdString() + " in Korvo Pro's table");
}

void layOutFader (SpriteLinearSlider& fader, const pictures::Picture& picture)
{
    const auto rail = picture.params.integers ("rail");
    const auto thumb = picture.params.size ("thumb", {10, 10});
    // ASSERT_EQ returns from this function when it fails, so a picture without two rail values
    // leaves the fader untouched.
    ASSERT_EQ (rail.size(), 2u) << picture.name;

    fader.setImageResourceName (picture.name);
    fader.railStart = rail[0];
    fader.railEnd = rail[1];
    fader.thumbWidth = thumb.x;
    fader.thumbHeight = thumb.y;
    fader.reversed = picture.params.text ("reversed") == "1";
    // These calls come after every field is set, so both of them see the new rail, thumb and
    // direction.
    fader.resized();
    fader.updateSprite();
}

void keepSnapshot (const juce::Image& snapshot, const juce::String& name)
{
    const juce::File folder (KORVO_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream writes at the end of a file that already exists, so the old snapshot is
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out)) << file.getFullPathName();
}

UiProduct::UiProduct() : DulpAudioProcessor (makeBuses (false), {"Korvo UI Test", false, {}}) {}

void UiProduct::setupParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    auto r = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"paramRouting", 1}, "Tone Routing",
                                                           juce::StringArray{"Pre", "Post", "Side"}, 0);
    auto a = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramAmount", 1}, "Amount",
                                                          juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f);
    auto m = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"paramMix", 1}, "Mix",
                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f);
    auto g = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"input_gain", 1}, "Input Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
            [] (float v, int) { return juce::String (v, 1); }));
    // The raw pointers are taken before ownership moves into the layout; the processor then owns
    // the parameters.
    gain = g.get();
    routing = r.get();
    amount = a.get();
    mix = m.get();
    layout.add (std::move (r), std::move (a), std::move (m), std::move (g));
}

void UiProduct::setupGraph()
{
    auto& g = getRootGraph();
    g.addConnectionToGraph (g.getInputNodeID(), g.getOutputNodeID(), 0, 0);
}

UiFixture::UiFixture() : product (std::make_unique<UiProduct>())
{
    product->init();
    undo.setUndoManager (new TargetedUndoManager (product.get()), true);
}

// The reference is cleared before either member is destroyed.
UiFixture::~UiFixture() { undo.setUndoManager (nullptr, false); }

juce::Image snapshotAt (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

PeerMouse::PeerMouse (juce::Component& window) : peer (*window.getPeer())
{
    // A window closed in the middle of a drag leaves the system's pointer down, and this window's
    // first press would be taken for more of that drag: let it go first, outside the window.
    if (juce::Desktop::getInstance().getMainMouseSource().isDragging())
        release ({-10.0f, -10.0f});
}

// The modifiers are global, so this clears any button or key still set and the next test starts
// with none.
PeerMouse::~PeerMouse() { juce::ModifierKeys::currentModifiers = {}; }

namespace
{
constexpr juce::int64 separateClickMs = 1000, quickMs = 20;
}

void PeerMouse::send (juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 after)
{
    // The keys stored by press are merged with the buttons and published before the peer sees the
    // event, as the platform would do.
    juce::ModifierKeys::currentModifiers = keys.withFlags (buttons.getRawFlags());
    // Pressure is 1 only while a button is down. The clock moves forward before each use: from T,
    // a move is stamped T+20 and a press after it T+1020.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                           buttons.isAnyMouseButtonDown() ? 1.0f : 0.0f, 0.0f, clock += after);
}

void PeerMouse::move (juce::Point<float> to) { send (to, {}, quickMs); }

void PeerMouse::press (juce::Point<float> at, juce::ModifierKeys withKeys)
{
    keys = withKeys;
    send (at, juce::ModifierKeys::leftButtonModifier, separateClickMs);
}

void PeerMouse::drag (juce::Point<float> to) { send (to, juce::ModifierKeys::leftButtonModifier, quickMs); }

void PeerMouse::release (juce::Point<float> at)
{
    send (at, {}, quickMs);
    // Keys last from the press until the release, so a later move carries no modifiers.
    keys = {};
    juce::ModifierKeys::currentModifiers = {};
}

void PeerMouse::click (juce::Point<float> at, juce::ModifierKeys withKeys)
{
    press (at, withKeys);
    release (at);
}

void PeerMouse::doubleClick (juce::Point<float> at)
{
    click (at);
    // This second press comes 20 ms after the click's release, so the peer counts it as the second
    // click at the same point.
    send (at, juce::ModifierKeys::leftButtonModifier, quickMs);
    release (at);
}

void PeerMouse::wheel (juce::Point<float> at, float deltaY)
{
    // A wheel step also moves the clock forward a full second.
    peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, clock += separateClickMs,
                           juce::MouseWheelDetails{0.0f, deltaY, false, false, false});
}

void runSharedTick()
{
    SharedRefreshTicker ticker;
    ticker->tick();
}

bool hasOpaqueMagenta (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    // Returns at the first matching pixel; an empty image returns false.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getARGB() == SpriteSheet::errorColour)
                return true;

    return false;
}
// JUCE keeps a parameter's listeners private; the list is read through an explicit template
// instantiation, which the language lets name a private member.
namespace
{
struct ParameterListeners
{
    using Member = juce::Array<juce::AudioProcessorParameter::Listener*> juce::AudioProcessorParameter::*;
    // Declaring the friend here lets argument-dependent lookup find memberOf for a
    // ParameterListeners argument. Its body comes from the instantiation below.
    friend Member memberOf (ParameterListeners);
};
template <typename Tag, typename Tag::Member member> struct ExposeMember
{
    friend typename Tag::Member memberOf (Tag) { return member; }
};
template struct ExposeMember<ParameterListeners, &juce::AudioProcessorParameter::listeners>;
} // namespace

int countListeners (juce::AudioProcessorParameter& parameter)
{
    // The member pointer is applied to the parameter, and the size of the resulting array is the
    // listener count.
    return (parameter.*memberOf (ParameterListeners{})).size();
}
} // namespace testing_support

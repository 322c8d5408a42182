// What Korvo Pro's pictures hold once its editor has shown everything it can show (the walk shared
// with the measurement program, bench/editor): the registry's decoded and packed pixels stay within
// the editor's memory ceiling at each density less what the window needs, and a second walk decodes
// and packs nothing more. The editor is painted into an image at the density's scale, each step
// the area it changed and the whole editor after every change of state, which is what a window
// repaints; no timing is involved. Decoding the 2x pictures takes most of the time, hence the
// snapshot program's longer timeout.

#include "products/pro/ProEditorFixture.h"
#include "snapshots/ProEditorWalk.h"

#include <gtest/gtest.h>

namespace pro_editor_picture_memory_tests
{

using namespace testing_support;

namespace
{
constexpr size_t mebibytes (size_t count) { return count << 20; }

struct Density
{
    int scale;
    /** The resident memory the first open editor may hold after the walk, its pictures included. */
    size_t ceiling;
    /** What the window needs besides the registry: its own image (four bytes a physical pixel: 2.9 MiB
        at 1x, 11.7 MiB at 2x), and as much again for the editor's own cached images (the EQ and
        analyser curves, the wave display's blurred lines and feathered edges, each a fraction of a
        layer) and its components. The rest of the editor's resident memory that korvo_editor_measure
        finds after the same walk (about 16 MiB at 1x, 21 MiB at 2x) is heap the decoding leaves behind
        and is not the registry's to answer for. */
    size_t allowance;
};

/** Paints the host editor into an image at the density's scale, only the area a step changed. */
struct Canvas
{
    Canvas (juce::Component& hostToPaint, int scaleToUse)
        : host (hostToPaint), scale (scaleToUse),
          image (juce::Image::ARGB, host.getWidth() * scale, host.getHeight() * scale, true, juce::SoftwareImageType())
    {
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float)scale));
        if (!area.isEmpty())
            g.reduceClipRegion (area);
        host.paintEntireComponent (g, true);
    }

    juce::Component& host;
    int scale;
    juce::Image image;
};

void expectTheWalkWithinTheCeiling (const Density& density)
{
    ProEditorScene<> scene;
    Canvas canvas (*scene.host, density.scale);
    const pro_editor_walk::Paint paint = [&canvas] (juce::Rectangle<int> area) { canvas.paint (area); };
    auto& registry = *GraphicsResource::getInstance();

    pro_editor_walk::walk (*scene.host, paint);
    const auto decoded = registry.getDecodedBytes(), packed = registry.getPackedBytes();
    EXPECT_LE (decoded + packed, density.ceiling - density.allowance)
        << (double)decoded / (double)mebibytes (1) << " MiB decoded and " << (double)packed / (double)mebibytes (1)
        << " MiB packed at " << density.scale << "x";
    EXPECT_GT (decoded, mebibytes (1)) << "the walk painted the pictures";

    pro_editor_walk::walk (*scene.host, paint);
    EXPECT_EQ (registry.getDecodedBytes(), decoded) << "a second walk decodes nothing more";
    EXPECT_EQ (registry.getPackedBytes(), packed) << "and packs nothing more";
}
} // namespace

TEST (ProEditorPictureMemory, AfterTheWalkAt1xThePicturesLeaveRoomForTheWindowUnderTheEditorsCeiling)
{
    expectTheWalkWithinTheCeiling ({1, mebibytes (96), mebibytes (6)});
}

TEST (ProEditorPictureMemory, AfterTheWalkAt2xThePicturesLeaveRoomForTheWindowUnderTheEditorsCeiling)
{
    expectTheWalkWithinTheCeiling ({2, mebibytes (256), mebibytes (24)});
}

} // namespace pro_editor_picture_memory_tests

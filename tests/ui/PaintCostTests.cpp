// What painting costs: a knob or fader paint is one blit of a frame the registry cut once, and
// allocates nothing; the pictures are decoded once per loaded plug-in, however many editors show them.

#include "editor/ToneAreaFixture.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteSlider.h"
#include "ui/UiTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace paint_cost_tests
{

using namespace testing_support;

namespace
{
/** A graphics context that records the images drawn into it and draws nothing, at a chosen pixel
    scale. Unlike JUCE's software renderer, which builds an edge table for every blit, it allocates
    nothing itself, so counting around a paint through it counts only what the component does. */
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    // Reserving capacity keeps push_back in drawImage from allocating during a counted paint, as
    // long as a paint records no more than 8 blits.
    explicit RecordingContext (float scaleToUse) : scale (scaleToUse) { draws.reserve (8); }

    struct Draw
    {
        // The pixel-data pointer identifies which image object was blitted, without comparing
        // pixels.
        juce::ImagePixelData* pixels;
        juce::AffineTransform transform;
    };

    std::vector<Draw> draws;
    int otherDrawing = 0;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override {}
    void addTransform (const juce::AffineTransform&) override {}
    // The reported scale is the density the painted component works at.
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    // A large fixed clip, with every clip test reporting a non-empty result, so no drawing is
    // skipped as lying outside the clip.
    juce::Rectangle<int> getClipBounds() const override { return {0, 0, 4096, 4096}; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType&) override {}
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    // Every non-image drawing call increments otherDrawing, so a test can require a paint to
    // consist of blits only.
    void fillRect (const juce::Rectangle<int>&, bool) override { ++otherDrawing; }
    void fillRect (const juce::Rectangle<float>&) override { ++otherDrawing; }
    void fillRectList (const juce::RectangleList<float>&) override { ++otherDrawing; }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { ++otherDrawing; }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        // Only the pixel-data pointer and the transform are stored. The push_back stays within the
        // capacity reserved in the constructor.
        draws.push_back ({image.getPixelData(), t});
    }
    void drawLine (const juce::Line<float>&) override { ++otherDrawing; }
    // The font is stored so getFont can return a reference to it.
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override { ++otherDrawing; }

private:
    float scale;
    juce::Font font;
};

} // namespace

TEST (PaintCost, aKnobOrFaderPaintIsOneBlitOfTheCutFrameAndAllocatesNothing)
{
    ScopedFrameCodedProGraphics graphics;
    SpriteKnob knob;
    knob.setImageResourceName ("pro-knob");
    SpriteVerticalSlider fader;
    layOutFader (fader, proPicture ("pro-sat-char-slider"));

    struct Case
    {
        SpriteSlider& control;
        double value;
        const char* why;
    };
    const Case cases[] = {{knob, 0.5, "knob"}, {fader, 0.25, "fader"}};

    for (const auto& c : cases)
    {
        // The value is set without notification, and updateSprite then chooses the frame the paint
        // will blit.
        c.control.setValue (c.value, juce::dontSendNotification);
        c.control.updateSprite();

        for (int variant = 0; variant < 2; ++variant)
        {
            // Variant 0 paints at 1x and variant 1 at 2x. The variant is also the density index
            // passed to getSpriteSheet below.
            const auto scale = float (variant + 1);
            RecordingContext context (scale);
            juce::Graphics g (context);
            c.control.paint (g); // the first paint may decode and cut the sheet
            // The warm-up draw is cleared. clear keeps the vector's capacity, so the counted
            // paint's push_back does not allocate.
            context.draws.clear();

            size_t allocations = 0;
            {
                ScopedAllocationCounter counter;
                // The second paint at the same scale is the one counted.
                c.control.paint (g);
                allocations = counter.count();
            }

            EXPECT_EQ (allocations, 0u) << c.why << " at " << variant + 1 << "x";
            ASSERT_EQ (context.draws.size(), 1u) << c.why << ": one blit";
            EXPECT_EQ (context.otherDrawing, 0) << c.why;

            // The blit is of the frame the registry cut, scaled from its density into the control.
            const auto* sheet = GraphicsResource::getInstance()->getSpriteSheet (variant, c.control.imageResourceName);
            // The frame the registry cut at the control's current column and row, for this density
            // and sheet name.
            const auto& frame = sheet->getFrame (c.control.spriteColumn, c.control.spriteRow);
            EXPECT_EQ (context.draws[0].pixels, frame.getPixelData()) << c.why;
            // Mapping the frame's bounds through the recorded transform must land exactly on the
            // control's local bounds.
            EXPECT_EQ (frame.getBounds().toFloat().transformedBy (context.draws[0].transform),
                       c.control.getLocalBounds().toFloat())
                << c.why << " at " << variant + 1 << "x";
        }
    }
}

namespace
{
/** The controls one editor shows, painted as a host would at one density and the other. */
struct EditorLikeUser
{
    EditorLikeUser()
    {
        knob.setImageResourceName ("pro-knob");
        layOutFader (fader, proPicture ("pro-sat-char-slider"));
        button.setImageResourceName ("bypass-button");
    }

    // Each control is snapshotted at 1x and 2x, so both densities' pictures get requested.
    void paintAtBothDensities()
    {
        for (float scale : {1.0f, 2.0f})
        {
            snapshotAt (knob, scale);
            snapshotAt (fader, scale);
            snapshotAt (button, scale);
        }
    }

    SpriteKnob knob;
    SpriteVerticalSlider fader;
    SpriteButton button;
};
} // namespace

TEST (PaintCost, furtherEditorsShareTheOneRegistryAndDecodeNothingMore)
{
    ScopedFrameCodedProGraphics graphics;
    auto first = std::make_unique<EditorLikeUser>();
    first->paintAtBothDensities();
    auto* registry = GraphicsResource::getInstance();
    // The bytes decoded by the first editor form the baseline that later editors must not
    // increase.
    const auto decoded = registry->getDecodedBytes();
    ASSERT_GT (decoded, 0u);

    std::vector<std::unique_ptr<EditorLikeUser>> more;

    for (int editor = 2; editor <= 3; ++editor)
    {
        more.push_back (std::make_unique<EditorLikeUser>());
        more.back()->paintAtBothDensities();
        // Editors 2 and 3 see the same registry instance and the same decoded count, so they
        // decode nothing new.
        EXPECT_EQ (GraphicsResource::getInstance(), registry) << "editor " << editor;
        EXPECT_EQ (registry->getDecodedBytes(), decoded) << "editor " << editor;
    }

    // Destroying the first editor leaves the registry and its pictures in place, and the last
    // editor paints without decoding.
    first.reset();
    more.back()->paintAtBothDensities();
    EXPECT_EQ (GraphicsResource::getInstance(), registry) << "closing the first editor keeps the pictures";
    EXPECT_EQ (registry->getDecodedBytes(), decoded);
}

TEST (PaintCost, anEQRepaintForAHoverOrADragBlitsTheCachedCurveAndFiveHandlesAndAllocatesNothing)
{
    ToneArea area;
    auto& curve = *area.curve;

    for (const auto scale : {1.0f, 2.0f})
    {
        RecordingContext context (scale);
        juce::Graphics g (context);
        // The height grows by one before each scale, so the first paint at that scale renders the
        // cached curve again, outside the counted paints.
        curve.setSize (curve.getWidth(), curve.getHeight() + 1); // a new size: the next paint renders
        curve.paint (g);

        struct Case
        {
            int hovered, dragged;
            const char* why;
        };
        // Hover, drag and idle each repaint with no allocation: the cached curve image first, then
        // five handle blits, six in all.
        for (const auto& c : {Case{2, -1, "hover"}, Case{-1, 4, "drag"}, Case{-1, -1, "idle"}})
        {
            curve.hoveredHandle = c.hovered;
            curve.draggedHandle = c.dragged;
            context.draws.clear();

            size_t allocations = 0;
            {
                ScopedAllocationCounter counter;
                curve.paint (g);
                allocations = counter.count();
            }

            EXPECT_EQ (allocations, 0u) << c.why << " at " << scale << "x";
            ASSERT_EQ (context.draws.size(), 6u) << c.why << ": the curve and five handles";
            EXPECT_EQ (context.draws[0].pixels, curve.curveImage.getPixelData()) << "the cached curve first";
            EXPECT_EQ (context.otherDrawing, 0) << c.why;
        }

        // Both handle indices go back to -1, so no handle is left hovered or dragged after the
        // loop.
        curve.hoveredHandle = curve.draggedHandle = -1;
        // The cached image is sized in physical pixels. For example, a curve 301 wide gives an
        // image 301 wide at 1x and 602 wide at 2x.
        EXPECT_EQ (curve.curveImage.getWidth(), static_cast<int> (std::ceil (scale * curve.getWidth())));
    }
}

} // namespace paint_cost_tests

// The blurred shadow the displays draw with: what a radius means on screen at 1x and 2x, that a
// blur keeps the path's ink and stays centred on it, and that an unchanged shadow is not rendered
// again.

#include "ui/BlurredShadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
const juce::Colour ink{0xffccdff6};
constexpr float size = 100.0f; // points
constexpr float discRadius = 10.0f;
const juce::Point<float> centre{50.0f, 50.0f};

juce::Path disc()
{
    juce::Path path;
    path.addEllipse (centre.x - discRadius, centre.y - discRadius, 2.0f * discRadius, 2.0f * discRadius);
    return path;
}

juce::Image draw (BlurredShadow& shadow, const juce::Path& path, float scale)
{
    const auto pixels = juce::roundToInt (size * scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    shadow.render (g, path);
    return image;
}

int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

double totalAlpha (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += alphaAt (image, x, y);
    return sum;
}

/** How far to the right of the disc's edge, in pixels, the last pixel with any ink lies on the
    centre row. */
int reachRightOfDisc (const juce::Image& image, float scale)
{
    const auto row = juce::roundToInt (centre.y * scale);
    const auto edge = juce::roundToInt ((centre.x + discRadius) * scale);
    auto last = edge;
    for (int x = edge; x < image.getWidth(); ++x)
        if (alphaAt (image, x, row) > 0)
            last = x + 1;
    return last - edge;
}

TEST (BlurredShadow, aRadiusSpreadsThePathsInkThatFarAndNoFurtherAtEachPixelScale)
{
    for (const auto radius : {0, 1, 4, 20})
    {
        for (const auto scale : {1.0f, 2.0f})
        {
            for (const auto opacity : {0.3f, 1.0f})
            {
                SCOPED_TRACE ("radius " + juce::String (radius) + " at " + juce::String (scale) + "x, opacity " +
                              juce::String (opacity));
                BlurredShadow crisp, shadow;
                for (auto* s : {&crisp, &shadow})
                {
                    s->setColour (ink);
                    s->setOpacity (opacity);
                }
                shadow.setRadius (radius);

                const auto crispImage = draw (crisp, disc(), scale);
                const auto image = draw (shadow, disc(), scale);
                const auto reach = BlurredShadow::reachInPixels (radius, scale);
                EXPECT_EQ (reach, juce::roundToInt (static_cast<float> (radius) * scale));

                if (radius == 0)
                {
                    // The disc itself: inside, the ink at the opacity; outside, nothing beyond the
                    // one pixel of anti-aliasing.
                    const auto expectedAlpha = juce::roundToInt (opacity * 255.0f);
                    for (int y = 0; y < image.getHeight(); ++y)
                    {
                        for (int x = 0; x < image.getWidth(); ++x)
                        {
                            const auto distance = juce::Point<float> ((static_cast<float> (x) + 0.5f) / scale,
                                                                      (static_cast<float> (y) + 0.5f) / scale)
                                                      .getDistanceFrom (centre) *
                                                  scale;
                            const auto pixel = image.getPixelAt (x, y);
                            if (distance < discRadius * scale - 1.0f)
                            {
                                ASSERT_NEAR (pixel.getAlpha(), expectedAlpha, 1) << x << ", " << y;
                                ASSERT_NEAR (pixel.getRed(), ink.getRed(), 2) << x << ", " << y;
                                ASSERT_NEAR (pixel.getBlue(), ink.getBlue(), 2) << x << ", " << y;
                            }
                            else if (distance > discRadius * scale + 1.0f)
                            {
                                ASSERT_EQ (pixel.getAlpha(), 0) << x << ", " << y;
                            }
                        }
                    }
                    continue;
                }

                // The blur moves ink, it neither adds nor loses it.
                EXPECT_NEAR (totalAlpha (image) / totalAlpha (crispImage), 1.0, 0.02);

                // It fades out within the radius: never beyond it, and visibly most of the way.
                const auto measured = reachRightOfDisc (image, scale);
                EXPECT_LE (measured, reach + 1);
                EXPECT_GE (measured, reach / 2);

                // Centred on the disc: left and right, up and down, and across the diagonal mirror, within 2
                // levels (the crisp disc's own anti-aliased edge differs by up to 11 between mirrored pixels).
                const auto pixels = image.getWidth();
                for (int y = 0; y < pixels; y += 3)
                {
                    for (int x = 0; x < pixels / 2; ++x)
                    {
                        ASSERT_NEAR (alphaAt (image, x, y), alphaAt (image, pixels - 1 - x, y), 2) << x << ", " << y;
                        ASSERT_NEAR (alphaAt (image, y, x), alphaAt (image, y, pixels - 1 - x), 2) << y << ", " << x;
                        ASSERT_NEAR (alphaAt (image, x, y), alphaAt (image, y, x), 2) << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST (BlurredShadow, rendersAgainOnlyWhenThePathTheScaleOrTheRadiusChanged)
{
    BlurredShadow shadow;
    shadow.setColour (ink);
    shadow.setRadius (4);
    const auto first = draw (shadow, disc(), 1.0f);
    ASSERT_EQ (shadow.getRenderCount(), 1);

    const auto again = draw (shadow, disc(), 1.0f);
    EXPECT_EQ (shadow.getRenderCount(), 1) << "nothing changed";
    EXPECT_EQ (totalAlpha (again), totalAlpha (first));

    // Colour and opacity are applied as it is drawn: a fade costs no rendering.
    shadow.setOpacity (0.5f);
    shadow.setColour (juce::Colours::red);
    const auto faded = draw (shadow, disc(), 1.0f);
    EXPECT_EQ (shadow.getRenderCount(), 1);
    EXPECT_NEAR (totalAlpha (faded), totalAlpha (first) * 0.5, totalAlpha (first) * 0.01);
    EXPECT_GT (faded.getPixelAt (50, 50).getRed(), 250);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    auto path = disc();
    auto scale = 1.0f;
    const Change changes[] = {
        {"the radius", [&] { shadow.setRadius (5); }},
        {"the pixel scale", [&] { scale = 2.0f; }},
        {"the path", [&] { path.applyTransform (juce::AffineTransform::translation (1.0f, 0.0f)); }},
    };

    for (const auto& change : changes)
    {
        const auto before = shadow.getRenderCount();
        change.make();
        draw (shadow, path, scale);
        EXPECT_EQ (shadow.getRenderCount(), before + 1) << change.what;
        draw (shadow, path, scale);
        EXPECT_EQ (shadow.getRenderCount(), before + 1) << change.what << ", drawn twice";
    }

    // A stroked path is the same shadow only with the same stroke.
    juce::Path line;
    line.startNewSubPath (10.0f, 50.0f);
    line.lineTo (90.0f, 40.0f);
    juce::Image image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto before = shadow.getRenderCount();
    shadow.render (g, line, juce::PathStrokeType (2.0f));
    shadow.render (g, line, juce::PathStrokeType (2.0f));
    EXPECT_EQ (shadow.getRenderCount(), before + 1);
    shadow.render (g, line, juce::PathStrokeType (3.0f));
    EXPECT_EQ (shadow.getRenderCount(), before + 2);
}

/** A wave as the wave display strokes it: one segment per point across the whole width. */
juce::Path wave (float phase)
{
    juce::Path path;
    for (int x = 0; x <= static_cast<int> (size); ++x)
    {
        const auto y = 50.0f + 30.0f * std::sin (juce::MathConstants<float>::twoPi * (phase + 0.013f * (float)x));
        if (x == 0)
            path.startNewSubPath (0.0f, y);
        else
            path.lineTo ((float)x, y);
    }
    return path;
}

/** An opaque background whose every pixel differs from its neighbours, so that a pixel the
    shadow should have left alone, or one it missed, shows. */
juce::Image patterned (int pixels)
{
    juce::Image image (juce::Image::ARGB, pixels, pixels, false, juce::SoftwareImageType());
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 7 + y * 3), (juce::uint8) (x * 5 ^ y * 11),
                                            (juce::uint8) (x + y * 13), (juce::uint8)255));
    return image;
}

TEST (BlurredShadow, drawingOnlyTheStripsThatHoldInkDrawsTheSamePictureAsTheWholeShadow)
{
    // A faint wide glow (the dither's thresholds decide its last pixels), a strong narrow one and
    // one drawn crisp; at 1x, 2x and a fractional scale, where the whole image is drawn anyway.
    struct Look
    {
        int radius;
        float opacity;
    };
    for (const auto look : {Look{8, 0.05f}, Look{3, 0.8f}, Look{0, 1.0f}})
        for (const auto scale : {1.0f, 2.0f, 1.5f})
        {
            BlurredShadow strips, whole;
            whole.drawOnlyInkedStrips = false;
            const auto pixels = juce::roundToInt (size * scale);
            auto stripsImage = patterned (pixels), wholeImage = patterned (pixels);

            // Several frames of a moving wave through one shadow: each is drawn over what the last
            // one left, as the display's frames are, into a coverage of the same size.
            for (const auto phase : {0.0f, 0.1f, 0.37f})
                for (auto* drawn : {&strips, &whole})
                {
                    drawn->setColour (ink);
                    drawn->setRadius (look.radius);
                    drawn->setOpacity (look.opacity);
                    juce::Graphics g (drawn == &strips ? stripsImage : wholeImage);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    drawn->render (g, wave (phase), juce::PathStrokeType (2.0f));
                }

            int differing = 0;
            for (int y = 0; y < pixels; ++y)
                for (int x = 0; x < pixels; ++x)
                    differing += stripsImage.getPixelAt (x, y) != wholeImage.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "radius " << look.radius << ", opacity " << look.opacity << ", at " << scale
                                     << "x";
            EXPECT_NE (stripsImage.getPixelAt (pixels / 2, pixels / 2), patterned (pixels).getPixelAt (0, 0))
                << "the background is not a flat colour";
        }

    // A rendering into the same size of coverage starts from nothing: the last path leaves no ink.
    BlurredShadow reused, fresh;
    for (auto* shadow : {&reused, &fresh})
    {
        shadow->setColour (ink);
        shadow->setRadius (3);
    }
    juce::Path shifted = wave (0.25f);
    shifted.applyTransform (juce::AffineTransform::translation (0.0f, 3.0f));
    juce::Image scratch (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    {
        juce::Graphics g (scratch);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        reused.render (g, wave (0.25f), juce::PathStrokeType (2.0f));
    }
    juce::Image afterReuse (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    juce::Image afterFresh (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    for (auto [shadow, image] : {std::pair{&reused, &afterReuse}, std::pair{&fresh, &afterFresh}})
    {
        juce::Graphics g (*image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        shadow->render (g, shifted, juce::PathStrokeType (2.0f));
    }
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differing += afterReuse.getPixelAt (x, y) != afterFresh.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (BlurredShadow, holdsOnlyWhatItsLastPixelScaleNeeds)
{
    // A window walked through UI scales: whatever came before, a shadow holds what one drawn only at
    // its last scale holds, so a display that left 150 % on a 2x screen gives the memory back.
    struct Walk
    {
        std::vector<float> scales;
        const char* why;
    };
    const Walk walks[] = {
        {{3.0f, 2.0f}, "150 % on a 2x screen, back to 100 %"},
        {{1.5f, 1.0f}, "150 % on a 1x screen, back to 100 %"},
        {{2.0f, 3.0f, 2.0f, 3.0f, 2.0f}, "there and back twice"},
        {{1.0f, 0.5f}, "down to 50 %"},
        {{1.0f, 2.0f}, "a growing scale needs more"},
    };
    const auto heldBefore = BlurredShadow::getBytesHeldByAll();

    for (const auto& walk : walks)
    {
        BlurredShadow walked, fresh;
        for (auto* shadow : {&walked, &fresh})
        {
            shadow->setColour (ink);
            shadow->setRadius (4);
        }
        for (const auto scale : walk.scales)
            draw (walked, wave (0.0f), scale);
        draw (fresh, wave (0.0f), walk.scales.back());

        ASSERT_GT (fresh.getHeldBytes(), 0u) << walk.why;
        EXPECT_EQ (walked.getHeldBytes(), fresh.getHeldBytes()) << walk.why;
        EXPECT_EQ (BlurredShadow::getBytesHeldByAll(), heldBefore + walked.getHeldBytes() + fresh.getHeldBytes())
            << walk.why;
    }

    EXPECT_EQ (BlurredShadow::getBytesHeldByAll(), heldBefore) << "a shadow that goes takes its bytes off the count";
}

TEST (BlurredShadow, anEmptyPathOrATransparentShadowDrawsNothing)
{
    BlurredShadow shadow;
    shadow.setColour (ink);
    shadow.setRadius (4);
    EXPECT_EQ (totalAlpha (draw (shadow, {}, 2.0f)), 0.0);

    shadow.setOpacity (0.0f);
    EXPECT_EQ (totalAlpha (draw (shadow, disc(), 1.0f)), 0.0);
}
} // namespace

/*
 * Builds named vector glyphs in a unit box and draws them fitted into any area. A function-local
 * map ties each name to a factory lambda; glyphNamed finds the entry and runs it, so each call
 * builds a fresh Glyph, and it throws for an unknown name. A glyph holds up to three paths: faint
 * guide lines, the main stroked outline and filled marks, plus a stroke share that drawGlyph turns
 * into a width for the target size. Helper builders turn a function into a plotted curve, or make
 * compression curves, equaliser responses, wave bundles, band bars and arrows, which the table
 * entries combine and decorate.
 */
#include "Glyphs.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace pictures
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** A curve y = f(x) over x in [-1, 1], y in [-1, 1] up, mapped into the unit box. */
juce::Path plot (const std::function<float (float)>& f, float from = -1.0f, float to = 1.0f, int steps = 96)
{
    juce::Path path;

    // steps + 1 points are taken so the last one lands exactly on `to`; the default 96 steps gives
    // 97 points.
    for (int i = 0; i <= steps; ++i)
    {
        // With the default -1 to 1, step 48 of 96 is x = 0.
        const auto x = from + (to - from) * (float)i / (float)steps;
        // Values are kept within ±1.05, so a curve that leaves the range runs along just outside
        // the box instead of far beyond it.
        const auto y = juce::jlimit (-1.05f, 1.05f, f (x));
        // x -1..1 maps to 0..1 left to right, and y is flipped because the box grows downwards:
        // (0, 0) lands at (0.5, 0.5) and y = 1 at the top edge.
        const juce::Point<float> p{(x + 1.0f) * 0.5f, (1.0f - y) * 0.5f};

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

// The unity line from bottom-left to top-right, where output equals input.
juce::Path diagonal()
{
    juce::Path path;
    path.startNewSubPath (0.0f, 1.0f);
    path.lineTo (1.0f, 0.0f);
    return path;
}

// The horizontal middle of the box, which is y = 0 in plot terms: no boost or cut on an equaliser
// glyph.
juce::Path centreLine()
{
    juce::Path path;
    path.startNewSubPath (0.0f, 0.5f);
    path.lineTo (1.0f, 0.5f);
    return path;
}

// Dividing by tanh(drive) pins ±1 to ±1 whatever the drive, so curves of different drive share
// their end points. A drive of 0 gives 0/0.
float normalisedTanh (float x, float drive) { return std::tanh (drive * x) / std::tanh (drive); }

Glyph saturation (std::function<float (float)> curve)
{
    // The curve is drawn over the faint unity diagonal so its bend reads against a straight line.
    Glyph glyph;
    glyph.stroked = plot (curve);
    glyph.faint = diagonal();
    return glyph;
}

/** Output level over input level of a compressor with threshold, ratio and knee (all on a 0..1 scale). */
Glyph compression (float threshold, float ratio, float knee)
{
    // x, threshold and output are all on the 0..1 level scale. Below the knee (over < -knee/2) the
    // output equals the input, inside the knee a quadratic blends the two slopes, and above it the
    // excess is divided by the ratio. With threshold 0.45, ratio 3, knee 0.3, x = 0.9 gives 0.45 +
    // 0.45 / 3 = 0.6.
    const auto out = [=] (float x)
    {
        const auto over = x - threshold;

        if (2.0f * over < -knee)
            return x;
        // The knee > 0 test keeps a zero knee out of the division; a hard knee then switches
        // straight from the first branch to the last at the threshold.
        if (2.0f * std::abs (over) <= knee && knee > 0.0f)
            return x + (1.0f / ratio - 1.0f) * (over + knee * 0.5f) * (over + knee * 0.5f) / (2.0f * knee);
        return threshold + over / ratio;
    };

    Glyph glyph;
    // The plot's x of -1..1 becomes the 0..1 input, and out's 0..1 result is stretched back to
    // -1..1 for plot.
    glyph.stroked = plot ([&] (float x) { return out ((x + 1.0f) * 0.5f) * 2.0f - 1.0f; });
    glyph.faint = diagonal();
    // The threshold dot is placed on out's 0..1 scale directly in box coordinates, flipped for the
    // downward y, 0.12 across. For dyn-vintage, out(0.45) = 0.45 - (2/3)(0.15²)/0.6 = 0.425, so
    // the dot centres at (0.45, 0.575).
    const auto y = out (threshold);
    glyph.filled.addEllipse (threshold - 0.06f, 1.0f - y - 0.06f, 0.12f, 0.12f);
    return glyph;
}

float bell (float x, float centre, float width, float gain)
{
    // A Gaussian bump: the full gain at the centre, and gain / e one width away on either side.
    return gain * std::exp (-((x - centre) / width) * ((x - centre) / width));
}

// Logistic steps 0.06 wide: half the gain at the corner, the full gain well above it for the high
// shelf and well below it for the low shelf; sums of these and bells make the response curves.
float highShelf (float x, float corner, float gain) { return gain / (1.0f + std::exp (-(x - corner) / 0.06f)); }
float lowShelf (float x, float corner, float gain) { return gain / (1.0f + std::exp ((x - corner) / 0.06f)); }

/** An equaliser response over a logarithmic frequency axis, x in [0, 1]. */
Glyph equaliser (std::function<float (float)> response)
{
    Glyph glyph;
    // The response takes x on 0..1 (the logarithmic frequency position) and its value is used as y
    // on -1..1 unchanged; the faint centre line marks 0.
    glyph.stroked = plot ([&] (float x) { return response ((x + 1.0f) * 0.5f); });
    glyph.faint = centreLine();
    return glyph;
}

Glyph waves (std::initializer_list<std::function<float (float)>> shapes)
{
    Glyph glyph;

    // Each shape becomes its own sub-path of the stroked outline. Capturing shape by reference
    // holds up because plot calls the lambda at once, before the loop moves on.
    for (const auto& shape : shapes)
        glyph.stroked.addPath (plot ([&] (float x) { return shape ((x + 1.0f) * 0.5f); }));

    // Wave glyphs carry no faint layer and a thinner stroke than most.
    glyph.strokeShare = 0.065f;
    return glyph;
}

/** Three band bars (low, mid, high) with an optional ceiling line. */
Glyph bands (std::initializer_list<float> heights, float ceiling, bool arrows)
{
    Glyph glyph;
    // Bars are 0.2 wide, stepping 0.3, so three bars sit at 0.1, 0.4 and 0.7 with 0.1 between
    // them, each rising from the bottom edge by its height.
    float x = 0.1f;

    for (const auto height : heights)
    {
        glyph.stroked.addRoundedRectangle (x, 1.0f - height, 0.2f, height, 0.05f);
        x += 0.3f;
    }

    // A ceiling of 0 means no line; any positive ceiling becomes a faint horizontal line that high
    // above the bottom.
    if (ceiling > 0.0f)
    {
        glyph.faint.startNewSubPath (0.0f, 1.0f - ceiling);
        glyph.faint.lineTo (1.0f, 1.0f - ceiling);
    }

    // Over each bar centre, an upward triangle (apex at 0.08) above a downward one (apex at 0.39).
    if (arrows)
        for (const auto cx : {0.2f, 0.5f, 0.8f})
        {
            glyph.filled.addTriangle (cx - 0.07f, 0.2f, cx + 0.07f, 0.2f, cx, 0.08f);
            glyph.filled.addTriangle (cx - 0.07f, 0.0f + 0.27f, cx + 0.07f, 0.27f, cx, 0.39f);
        }

    return glyph;
}

// An open polyline a → tip → b; never closed, so only the two arms are stroked.
juce::Path chevron (juce::Point<float> a, juce::Point<float> tip, juce::Point<float> b)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.lineTo (tip);
    path.lineTo (b);
    return path;
}

Glyph stroke (juce::Path path, float share)
{
    Glyph glyph;
    // Only the stroked layer is set; faint and filled stay empty.
    glyph.stroked = std::move (path);
    glyph.strokeShare = share;
    return glyph;
}

Glyph curvedArrow (bool forward)
{
    Glyph glyph;
    // A straight run to the right, a cubic turning back below it, and a shorter run leftwards,
    // with the arrowhead at the top-left end pointing left.
    glyph.stroked.startNewSubPath (0.3f, 0.38f);
    glyph.stroked.lineTo (0.58f, 0.38f);
    glyph.stroked.cubicTo (0.86f, 0.38f, 0.86f, 0.78f, 0.58f, 0.78f);
    glyph.stroked.lineTo (0.36f, 0.78f);
    glyph.filled.addTriangle (0.12f, 0.38f, 0.32f, 0.22f, 0.32f, 0.54f);
    glyph.strokeShare = 0.08f;

    if (forward)
    {
        // Scaling x by -1 and then moving by 1 maps x to 1 - x, mirroring both layers about the
        // box's vertical centre so redo points right.
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f).translated (1.0f, 0.0f);
        glyph.stroked.applyTransform (mirror);
        glyph.filled.applyTransform (mirror);
    }

    return glyph;
}

using Factory = std::function<Glyph()>;

const std::map<juce::String, Factory>& factories()
{
    // Built once, on the first call, as a function-local static; every entry stores a factory
    // rather than a Glyph, so callers can change the glyph they get without touching the table.
    static const std::map<juce::String, Factory> table{
        // Saturation characters as transfer curves.
        {"sat-nstrip", [] { return saturation ([] (float x) { return normalisedTanh (x, 1.1f); }); }},
        {"sat-astrip",
         [] { return saturation ([] (float x) { return x >= 0.0f ? 0.75f * normalisedTanh (x, 3.0f) : 0.95f * x; }); }},
        {"sat-bus",
         []
         {
             return saturation (
                 [] (float x) {
                     // An odd exponential curve, normalised by 1 - e^-5 so that x = ±1 reaches
                     // exactly ±0.8.
                     return (x < 0 ? -1.0f : 1.0f) * (1.0f - std::exp (-5.0f * std::abs (x))) /
                            (1.0f - std::exp (-5.0f)) * 0.8f;
                 });
         }},
        {"sat-tape",
         []
         {
             Glyph glyph;
             // Two copies of the same curve shifted 0.18 left and right make the stroked outline
             // two sub-paths over the diagonal.
             glyph.stroked = plot ([] (float x) { return normalisedTanh (x + 0.18f, 2.0f) * 0.9f; });
             glyph.stroked.addPath (plot ([] (float x) { return normalisedTanh (x - 0.18f, 2.0f) * 0.9f; }));
             glyph.faint = diagonal();
             return glyph;
         }},
        {"sat-cassette",
         [] {
             // A small 0.07 sine ripple is added to a softened curve, so the end points no longer
             // sit exactly at ±0.85.
             return saturation ([] (float x)
                                { return 0.85f * normalisedTanh (x, 1.8f) + 0.07f * std::sin (9.0f * x); });
         }},
        {"sat-drive", [] { return saturation ([] (float x) { return juce::jlimit (-0.72f, 0.72f, 2.2f * x); }); }},

        // Compressor characters as static curves, each with a mark of its own.
        {"dyn-vintage",
         []
         {
             auto glyph = compression (0.45f, 3.0f, 0.3f);
             // The arc is centred at (0.5, 0.62) with radius 0.46 across ±0.3π, JUCE angles
             // running clockwise from 12 o'clock; the ticks use sin for x and minus cos for y so
             // they follow the same angles, running outwards from radius 0.46 to 0.54.
             glyph.faint.addCentredArc (0.5f, 0.62f, 0.46f, 0.46f, 0.0f, -0.3f * pi, 0.3f * pi, true);
             for (const auto a : {-0.3f, -0.15f, 0.0f, 0.15f, 0.3f})
             {
                 const auto x = 0.5f + 0.46f * std::sin (a * pi), y = 0.62f - 0.46f * std::cos (a * pi);
                 glyph.faint.startNewSubPath (x, y);
                 glyph.faint.lineTo (0.5f + 0.54f * std::sin (a * pi), 0.62f - 0.54f * std::cos (a * pi));
             }
             return glyph;
         }},
        {"dyn-opto",
         []
         {
             auto glyph = compression (0.35f, 2.5f, 0.7f);
             // A dot centred at (0.14, 0.14) with radius 0.08 is added beside the threshold dot;
             // three faint rays leave it at 0.15, 0.4 and 0.65 of a quarter turn, from radius 0.14
             // to 0.25, pointing down and to the right.
             glyph.filled.addEllipse (0.06f, 0.06f, 0.16f, 0.16f);
             for (const auto a : {0.15f, 0.4f, 0.65f})
             {
                 const auto dx = std::cos (a * pi * 0.5f), dy = std::sin (a * pi * 0.5f);
                 glyph.faint.startNewSubPath (0.14f + 0.14f * dx, 0.14f + 0.14f * dy);
                 glyph.faint.lineTo (0.14f + 0.25f * dx, 0.14f + 0.25f * dy);
             }
             return glyph;
         }},
        {"dyn-solid",
         []
         {
             auto glyph = compression (0.55f, 5.0f, 0.0f);
             // The dot gives way to a square spanning 0.49..0.61 and 0.39..0.51: with a zero knee
             // out(0.55) = 0.55, so its centre (0.55, 0.45) is the threshold point.
             glyph.filled.clear();
             glyph.filled.addRectangle (0.49f, 0.39f, 0.12f, 0.12f);
             return glyph;
         }},
        {"dyn-glue",
         []
         {
             auto glyph = compression (0.3f, 1.8f, 0.2f);
             // A copy of the curve shifted 0.12 down joins the faint layer as a second, parallel
             // curve.
             auto second = glyph.stroked;
             second.applyTransform (juce::AffineTransform::translation (0.0f, 0.12f));
             glyph.faint.addPath (second);
             return glyph;
         }},
        {"dyn-fet",
         []
         {
             auto glyph = compression (0.6f, 20.0f, 0.02f);
             // The threshold dot is cleared, and the closed bolt shape becomes the filled layer.
             glyph.filled.clear();
             juce::Path bolt;
             bolt.startNewSubPath (0.2f, 0.02f);
             bolt.lineTo (0.08f, 0.22f);
             bolt.lineTo (0.16f, 0.22f);
             bolt.lineTo (0.1f, 0.38f);
             bolt.lineTo (0.26f, 0.16f);
             bolt.lineTo (0.18f, 0.16f);
             bolt.closeSubPath();
             glyph.filled = bolt;
             return glyph;
         }},
        {"dyn-satin",
         []
         {
             auto glyph = compression (0.4f, 1.4f, 0.6f);
             glyph.filled.clear();
             // The faint wiggle is plotted only over x from -0.9 to -0.1, near the top left,
             // around y 0.75, which maps to a box y of about 0.125.
             glyph.faint.addPath (
                 plot ([] (float x) { return 0.75f + 0.06f * std::sin (6.0f * pi * x); }, -0.9f, -0.1f));
             return glyph;
         }},

        // Equaliser voicings as response curves.
        {"tone-clean", [] { return equaliser ([] (float x) { return bell (x, 0.78f, 0.14f, 0.18f); }); }},
        {"tone-present", [] { return equaliser ([] (float x) { return bell (x, 0.66f, 0.1f, 0.7f); }); }},
        {"tone-warm",
         [] { return equaliser ([] (float x) { return lowShelf (x, 0.3f, 0.6f) + highShelf (x, 0.72f, -0.45f); }); }},
        {"tone-blue", []
         { return equaliser ([] (float x) { return bell (x, 0.38f, 0.12f, -0.5f) + highShelf (x, 0.78f, 0.55f); }); }},
        {"tone-tube",
         []
         {
             return equaliser (
                 [] (float x) {
                     return bell (x, 0.2f, 0.11f, 0.55f) + bell (x, 0.55f, 0.16f, 0.25f) + highShelf (x, 0.86f, -0.5f);
                 });
         }},
        {"tone-clarity",
         [] { return equaliser ([] (float x) { return lowShelf (x, 0.12f, -0.8f) + highShelf (x, 0.62f, 0.6f); }); }},

        // Modulation kinds as waves.
        {"mod-chorus",
         []
         {
             // Two sines of 2 and 2.25 cycles across the box, the second offset in phase, so they
             // drift apart and back.
             return waves ({[] (float x) { return 0.5f * std::sin (2.0f * pi * 2.0f * x); },
                            [] (float x) { return 0.5f * std::sin (2.0f * pi * 2.25f * x + 0.7f); }});
         }},
        {"mod-doubler",
         []
         {
             return waves ({[] (float x) { return 0.16f + 0.36f * std::sin (2.0f * pi * 1.5f * x); },
                            [] (float x) { return -0.16f + 0.36f * std::sin (2.0f * pi * 1.5f * x - 0.5f); }});
         }},
        {"mod-thick",
         []
         {
             return waves ({[] (float x) { return 0.42f * std::sin (2.0f * pi * 1.75f * x); },
                            [] (float x) { return 0.42f * std::sin (2.0f * pi * 1.75f * x + 2.1f); },
                            [] (float x) { return 0.42f * std::sin (2.0f * pi * 1.75f * x + 4.2f); }});
         }},
        {"mod-phaser",
         []
         {
             return waves ({[] (float x)
                            {
                                // A flat line at 0.45 minus three Gaussian notches of depth 1 and
                                // width 0.05; at a notch centre y falls to about -0.55.
                                float y = 0.45f;
                                for (const auto notch : {0.22f, 0.5f, 0.78f})
                                    y -= 1.0f * std::exp (-((x - notch) / 0.05f) * ((x - notch) / 0.05f));
                                return y;
                            }});
         }},
        {"mod-retro",
         []
         {
             // The phase of a two-cycle sine is swung by a one-cycle sine, so the wave bunches and
             // stretches across the box.
             return waves (
                 {[] (float x) { return 0.55f * std::sin (2.0f * pi * 2.0f * x + 1.1f * std::sin (2.0f * pi * x)); }});
         }},

        // Maximiser characters as band levels under a ceiling.
        {"max-ott",
         [] {
             // Middling bars with the paired arrows and no ceiling line.
             return bands ({0.42f, 0.5f, 0.46f}, 0.0f, true);
         }},
        {"max-massive",
         [] {
             return bands ({0.86f, 0.8f, 0.86f}, 0.9f, false);
         }},
        {"max-tight",
         [] {
             return bands ({0.55f, 0.55f, 0.55f}, 0.6f, false);
         }},
        {"max-open",
         [] {
             return bands ({0.4f, 0.62f, 0.84f}, 0.0f, false);
         }},
        {"max-crush",
         [] {
             // A sine of 0.75 cycles across the box, amplified by 1.6 and clipped flat at ±0.55.
             return saturation ([] (float x) { return juce::jlimit (-0.55f, 0.55f, 1.6f * std::sin (pi * 1.5f * x)); });
         }},

        // Button symbols.
        {"close",
         []
         {
             juce::Path p;
             // The two strokes of the cross are separate sub-paths, so no line joins their ends.
             p.startNewSubPath (0.2f, 0.2f);
             p.lineTo (0.8f, 0.8f);
             p.startNewSubPath (0.8f, 0.2f);
             p.lineTo (0.2f, 0.8f);
             return stroke (p, 0.12f);
         }},
        {"arrow-left",
         [] {
             return stroke (chevron ({0.58f, 0.3f}, {0.4f, 0.5f}, {0.58f, 0.7f}), 0.06f);
         }},
        {"arrow-right",
         [] {
             return stroke (chevron ({0.42f, 0.3f}, {0.6f, 0.5f}, {0.42f, 0.7f}), 0.06f);
         }},
        {"chevron-left",
         [] {
             return stroke (chevron ({0.8f, 0.1f}, {0.2f, 0.5f}, {0.8f, 0.9f}), 0.16f);
         }},
        {"chevron-right",
         [] {
             return stroke (chevron ({0.2f, 0.1f}, {0.8f, 0.5f}, {0.2f, 0.9f}), 0.16f);
         }},
        {"chevron-down",
         [] {
             return stroke (chevron ({0.15f, 0.3f}, {0.5f, 0.72f}, {0.85f, 0.3f}), 0.16f);
         }},
        {"power",
         []
         {
             juce::Path p;
             // The arc runs clockwise from 0.2π to 1.8π, leaving a gap at the top that the
             // vertical line from 0.14 to 0.5 passes through.
             p.addCentredArc (0.5f, 0.54f, 0.3f, 0.3f, 0.0f, 0.2f * pi, 1.8f * pi, true);
             p.startNewSubPath (0.5f, 0.14f);
             p.lineTo (0.5f, 0.5f);
             return stroke (p, 0.1f);
         }},
        {"undo", [] { return curvedArrow (false); }},
        {"redo", [] { return curvedArrow (true); }},
        {"save",
         []
         {
             juce::Path p;
             p.addRoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.08f);
             p.startNewSubPath (0.34f, 0.2f);
             p.lineTo (0.34f, 0.38f);
             p.lineTo (0.62f, 0.38f);
             p.lineTo (0.62f, 0.2f);
             p.addRectangle (0.32f, 0.55f, 0.36f, 0.25f);
             return stroke (p, 0.065f);
         }},
        {"trash",
         []
         {
             juce::Path p;
             p.startNewSubPath (0.28f, 0.32f);
             p.lineTo (0.33f, 0.82f);
             p.lineTo (0.67f, 0.82f);
             p.lineTo (0.72f, 0.32f);
             p.startNewSubPath (0.2f, 0.26f);
             p.lineTo (0.8f, 0.26f);
             p.startNewSubPath (0.42f, 0.26f);
             p.lineTo (0.44f, 0.18f);
             p.lineTo (0.56f, 0.18f);
             p.lineTo (0.58f, 0.26f);
             return stroke (p, 0.07f);
         }},
        {"document",
         []
         {
             juce::Path p;
             p.startNewSubPath (0.25f, 0.1f);
             p.lineTo (0.6f, 0.1f);
             p.lineTo (0.75f, 0.25f);
             p.lineTo (0.75f, 0.9f);
             p.lineTo (0.25f, 0.9f);
             p.closeSubPath();
             for (const auto y : {0.42f, 0.56f, 0.7f})
             {
                 p.startNewSubPath (0.36f, y);
                 p.lineTo (0.64f, y);
             }
             return stroke (p, 0.07f);
         }},
        {"help",
         []
         {
             juce::Path p;
             p.addRoundedRectangle (0.12f, 0.18f, 0.76f, 0.52f, 0.12f);
             p.startNewSubPath (0.3f, 0.7f);
             p.lineTo (0.26f, 0.86f);
             p.lineTo (0.46f, 0.7f);
             return stroke (p, 0.07f);
         }},
        {"history",
         []
         {
             juce::Path p;
             // The arc skips from 1.5π round to -0.35π, leaving a gap at the upper left where the
             // filled triangle sits, pointing down.
             p.addCentredArc (0.5f, 0.5f, 0.36f, 0.36f, 0.0f, -0.35f * pi, 1.5f * pi, true);
             p.startNewSubPath (0.5f, 0.28f);
             p.lineTo (0.5f, 0.5f);
             p.lineTo (0.66f, 0.6f);
             Glyph glyph = stroke (p, 0.07f);
             glyph.filled.addTriangle (0.02f, 0.36f, 0.24f, 0.36f, 0.13f, 0.5f);
             return glyph;
         }},
    };
    return table;
}
} // namespace

Glyph glyphNamed (const juce::String& name)
{
    // The lookup is an exact, case-sensitive key match; an unknown name throws std::runtime_error
    // rather than giving an empty glyph.
    const auto found = factories().find (name);

    if (found == factories().end())
        throw std::runtime_error ("unknown glyph " + name.toStdString());

    return found->second();
}

void drawGlyph (juce::Graphics& g, const Glyph& glyph, juce::Rectangle<float> area, juce::Colour colour,
                float minimumStroke)
{
    // The glyph keeps its aspect ratio: a 100 by 60 area at the origin gives a 60 square from x 20
    // to 80, so the unit point (0.5, 0.5) lands at (50, 30).
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = area.withSizeKeepingCentre (size, size);
    const auto toArea = juce::AffineTransform::scale (size).translated (box.getX(), box.getY());
    // The stroke width scales with the square but never drops below minimumStroke: a share of
    // 0.065 in a 60 square gives 3.9.
    const auto width = juce::jmax (minimumStroke, glyph.strokeShare * size);
    const juce::PathStrokeType strokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (!glyph.faint.isEmpty())
    {
        // The faint layer is drawn first at 30% of the colour's alpha and 45% of the main width
        // (floored at half the minimum), so the solid layers cover it where they cross.
        g.setColour (colour.withMultipliedAlpha (0.3f));
        g.strokePath (glyph.faint, juce::PathStrokeType (juce::jmax (minimumStroke * 0.5f, width * 0.45f)), toArea);
    }

    g.setColour (colour);

    if (!glyph.stroked.isEmpty())
        g.strokePath (glyph.stroked, strokeType, toArea);

    // The filled layer is drawn last, so arrowheads and dots sit on top of the stroked outline.
    if (!glyph.filled.isEmpty())
        g.fillPath (glyph.filled, toArea);
}
} // namespace pictures

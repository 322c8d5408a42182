/*
 * Draws each kind of picture a table can name into a sprite sheet. renderPicture picks a painter
 * by the picture's kind, makes a clear image of the picture's size times the scale, and calls the
 * painter once per frame. Each call is clipped to that frame's cell and scaled, so the painter
 * works in 1x frame coordinates with the frame at the origin. Painters read their settings from
 * the picture's parameters and their value or look from the frame's row and column; bad parameters
 * throw through fail with the picture's name. The fader geometry serves both for drawing caps and
 * for placing test-build frame codes.
 */
#include "Painters.h"

#include "FrameCode.h"
#include "Glyphs.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace pictures
{
namespace
{
using Rect = juce::Rectangle<float>;
constexpr float pi = juce::MathConstants<float>::pi;

// Knobs sweep 270 degrees, from 7:30 to 4:30 (JUCE angles: 0 at 12 o'clock, clockwise).
constexpr float knobStart = -0.75f * pi;
// With these bounds, value 0 points to 7:30, value 0.5 points straight up at angle 0, and value 1
// points to 4:30.
constexpr float knobEnd = 0.75f * pi;

// Holds references to the picture and fonts, so it is valid only during the painter call that
// receives it. area always starts at the origin because renderPicture moves the origin to the
// frame's cell.
struct Frame
{
    const Picture& picture;
    const Fonts& fonts;
    Rect area; // (0, 0, frame width, frame height)
    int column = 0;
    int row = 0;

    float rowValue() const;
};

/** The value a row of a 128-position sheet stands for: row k shows k / (rows - 1). */
float rowValueOf (const Picture& picture, int row)
{
    // With 128 rows, row 64 stands for 64 / 127 ≈ 0.504, not exactly 0.5. A single-row picture
    // always gives 0, which avoids dividing by zero.
    const auto v = picture.rows > 1 ? (float)row / (float)(picture.rows - 1) : 0.0f;
    // Only the exact text 1 reverses, and then row 0 stands for 1 and the last row for 0.
    return picture.params.text ("reversed") == "1" ? 1.0f - v : v;
}

float Frame::rowValue() const { return rowValueOf (picture, row); }

// Always throws, so callers can index a parameter list right after their check; code after a
// failed check never runs.
void fail (const Picture& picture, const std::string& why)
{
    throw std::runtime_error (picture.name.toStdString() + ": " + why);
}

juce::Font labelFont (const Fonts& fonts, const Params& params, float defaultSize, Fonts::Style defaultStyle,
                      float defaultKerning)
{
    // An unknown style name is not an error here, because styleNamed falls back to semi-bold.
    const auto style = params.has ("style") ? Fonts::styleNamed (params.text ("style")) : defaultStyle;
    return fonts.get (style, params.number ("size", defaultSize), params.number ("kerning", defaultKerning));
}

void drawSingleLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, Rect area,
                     juce::Justification justification, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    // With ellipses off, no ellipsis is added to text that does not fit the area.
    g.drawText (text, area, justification, false);
}

void fillShadowedRoundRect (juce::Graphics& g, Rect r, float radius, float depth)
{
    // Draws three translucent layers, farthest first. With depth 1.5 they sit 1.5, 1 and 0.5 below
    // the rectangle and grow by 1.5, 1 and 0.5, so the 12% blacks stack up darkest close to the
    // edge.
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRoundedRectangle (r.translated (0.0f, depth * (float)i / 3.0f).expanded ((float)i * 0.5f),
                                radius + (float)i * 0.5f);
    }
}

/** A dark plate with a soft top light, the face of every raised control. */
void drawPlate (juce::Graphics& g, Rect r, float radius, juce::Colour face, bool raised)
{
    // The shadow goes down first, so the face covers all of it except what spills past the edges.
    if (raised)
        fillShadowedRoundRect (g, r, radius, 1.5f);

    g.setGradientFill (juce::ColourGradient (face.brighter (0.12f), r.getX(), r.getY(), face.darker (0.25f), r.getX(),
                                             r.getBottom(), false));
    g.fillRoundedRectangle (r, radius);
    // The outline is stroked half a pixel inside, so a 1-pixel line falls on whole pixels when the
    // rectangle has whole-pixel edges; its gradient runs from light at the top to dark at the
    // bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4b55), r.getX(), r.getY(), juce::Colour (0xff202127),
                                             r.getX(), r.getBottom(), false));
    g.drawRoundedRectangle (r.reduced (0.5f), radius, 1.0f);
}

/** The corner radius of the backdrop's panels, which a veil over a panel follows. */
constexpr float panelRadius = 7.0f;

// ---------------------------------------------------------------------------------------------
// Knobs

void drawArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width,
              juce::Colour colour)
{
    // A value at the arc's start, or at the centre of a bipolar knob, gives a zero span; skipping
    // it keeps a round-capped stroke from showing as a dot.
    if (std::abs (to - from) < 0.001f)
        return;

    juce::Path arc;
    // addCentredArc gets the smaller angle first, so a bipolar arc below centre still draws: value
    // 0.25 gives angle −0.375π, swept from there to 0.
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The defaults are the active look; paintKnob overrides them for the inactive column.
struct KnobLook
{
    float value = 0.0f;
    bool bipolar = false;
    juce::Colour arc = colours::lit;
    juce::Colour pointer = colours::lit;
    juce::Colour bodyOutline{0xff4a4b55};
    bool glow = true;
};

void drawKnob (juce::Graphics& g, Rect area, const KnobLook& look)
{
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    // Everything scales with the smaller side: a 48-pixel knob has a ring of radius 19.2 and width
    // max(1.3, 2.16) = 2.16.
    const auto ringRadius = size * 0.40f;
    const auto ringWidth = juce::jmax (1.3f, size * 0.045f);
    const auto angle = knobStart + look.value * (knobEnd - knobStart);
    // A bipolar arc starts at 12 o'clock (angle 0); a unipolar arc starts where the sweep starts.
    const auto from = look.bipolar ? 0.0f : knobStart;

    // The full sweep is laid down first as a dark slot, and the value arc goes over it.
    drawArc (g, c, ringRadius, knobStart, knobEnd, ringWidth, colours::slot);

    // A glow 2.8 times as wide, at 12% alpha, goes under the value arc; it is drawn first so the
    // arc itself stays crisp on top.
    if (look.glow)
        drawArc (g, c, ringRadius, from, angle, ringWidth * 2.8f, look.arc.withAlpha (0.12f));

    drawArc (g, c, ringRadius, from, angle, ringWidth, look.arc);

    if (look.bipolar)
    {
        g.setColour (colours::text.withAlpha (0.5f));
        const auto tick = ringWidth * 0.6f;
        // The centre tick sits just outside the ring at 12 o'clock.
        g.fillEllipse (c.x - tick * 0.5f, c.y - ringRadius - ringWidth * 1.6f - tick * 0.5f, tick, tick);
    }

    const auto bodyRadius = size * 0.29f;
    // A body radius of 0.29 of the size keeps the body inside the ring; at 48 pixels the body
    // radius is 13.9 and the ring's inner edge is at about 18.1.
    const auto body = Rect (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (c);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff303139), c.x, body.getY(), juce::Colour (0xff17181c),
                                             c.x, body.getBottom(), false));
    g.fillEllipse (body);
    g.setGradientFill (juce::ColourGradient (look.bodyOutline, c.x, body.getY(), juce::Colour (0xff1b1c21), c.x,
                                             body.getBottom(), false));
    // The outline is at least one pixel wide, however small the knob.
    g.drawEllipse (body.reduced (0.5f), juce::jmax (1.0f, size * 0.01f));

    // The cap is inset by a fifth of the body radius and shaded the opposite way to the body, dark
    // at the top.
    const auto cap = body.reduced (bodyRadius * 0.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f2025), c.x, cap.getY(), juce::Colour (0xff2a2b32), c.x,
                                             cap.getBottom(), false));
    g.fillEllipse (cap);

    // JUCE angles run clockwise from 12 o'clock with y pointing down, so the direction is (sin,
    // −cos). Angle 0 gives (0, −1), straight up; value 0 gives about (−0.71, 0.71), down and to
    // the left.
    const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
    juce::Path pointer;
    // The pointer runs from 35% to 82% of the body radius, leaving the middle of the cap bare.
    pointer.startNewSubPath (c + direction * (bodyRadius * 0.35f));
    pointer.lineTo (c + direction * (bodyRadius * 0.82f));
    g.setColour (look.pointer);
    g.strokePath (pointer, juce::PathStrokeType (juce::jmax (1.2f, size * 0.03f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

// Knob sheets: rows are positions, column 0 the normal look, column 1 the inactive look.
void paintKnob (juce::Graphics& g, const Frame& f)
{
    KnobLook look;
    look.value = f.rowValue();
    look.bipolar = f.picture.params.text ("arc") == "bi";

    // Only column 1 is inactive; any other column is drawn like column 0.
    if (f.column == 1)
    {
        look.arc = colours::accent;
        look.pointer = colours::text.withAlpha (0.45f);
        look.glow = false;
    }

    drawKnob (g, f.area, look);
}

/** Knobs of a dozen pixels: a ring with the value arc and a pointer, no shading, so they stay crisp. */
void drawSmallKnob (juce::Graphics& g, Rect area, float value, bool bipolar, int state)
{
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    // Small knobs use fixed line widths of 1.2 and 1.4 pixels instead of widths that scale with
    // size, and their pointer starts at the centre.
    const auto radius = size * 0.4f;
    const auto angle = knobStart + value * (knobEnd - knobStart);
    // States are 0 idle, 1 mouse over, 2 dragged and 3 inactive. Over and dragged share the
    // brighter arc, and dragged also lightens the body.
    const auto active = state != 3;
    const auto arc = !active ? colours::accent : state == 0 ? colours::lit : colours::litBright;

    drawArc (g, c, radius, knobStart, knobEnd, 1.2f, colours::slot);
    drawArc (g, c, radius, bipolar ? 0.0f : knobStart, angle, 1.4f, arc);

    const auto body = Rect (size * 0.44f, size * 0.44f).withCentre (c);
    g.setColour (juce::Colour (state == 2 ? 0xff34353d : 0xff2a2b32));
    g.fillEllipse (body);

    const auto d = juce::Point<float> (std::sin (angle), -std::cos (angle));
    juce::Path pointer;
    pointer.startNewSubPath (c);
    pointer.lineTo (c + d * (size * 0.28f));
    g.setColour (active ? (state == 0 ? colours::text : colours::bright) : colours::text.withAlpha (0.35f));
    g.strokePath (pointer, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The module trim knob: columns are normal, mouse over, dragged and inactive.
void paintTrim (juce::Graphics& g, const Frame& f) { drawSmallKnob (g, f.area, f.rowValue(), true, f.column); }

// The filter-slope knob: rows are the four slope choices, columns idle, over, pressed, inactive
// and one unused column drawn like idle.
void paintSlope (juce::Graphics& g, const Frame& f)
{
    // Column 4 maps to state 0. With four rows, the rows stand for 0, 1/3, 2/3 and 1, so the
    // pointer steps through four positions of the sweep.
    drawSmallKnob (g, f.area, f.rowValue(), false, f.column == 4 ? 0 : f.column);
}

// ---------------------------------------------------------------------------------------------
// Faders

/** The toolkit's fader geometry: the range of the thumb centre along the rail and the thumb
    rectangle at a value, exactly as the sprite sliders compute them. */
struct FaderGeometry
{
    bool horizontal = false;
    int width = 0, height = 0;
    int railStart = -1, railEnd = -1;
    int thumbWidth = 10, thumbHeight = 10;

    // Worked example, vertical: height 200, rail=10,190, thumb 20 × 30 gives half = 15, start =
    // 10, railLength = 180 and travel = 150, so thumb centres run from y 25 to y 175.
    Rect sliderBounds() const
    {
        const auto length = horizontal ? width : height;
        const auto extent = horizontal ? thumbWidth : thumbHeight;
        const auto half = extent / 2;
        // A negative railStart counts as 0, and a negative railEnd makes the whole frame length
        // the rail. A railEnd below the start pulls the start down to it, which gives a
        // zero-length rail.
        auto start = juce::jmax (railStart, 0);
        auto railLength = length;

        if (railEnd >= 0)
        {
            start = juce::jmin (start, railEnd);
            railLength = railEnd - start;
        }

        // Integer division halves an odd thumb downward, so an 11-pixel thumb gives half = 5.
        // Travel never goes below 0, even when the thumb is longer than the rail.
        const auto travel = juce::jmax (railLength - 2 * half, 0);
        return horizontal ? juce::Rectangle<int> (start + half, 0, travel, juce::jmax (height, 0)).toFloat()
                          : juce::Rectangle<int> (0, start + half, juce::jmax (width, 0), travel).toFloat();
    }

    Rect thumb (float value) const
    {
        const auto b = sliderBounds();
        const auto tw = (float)thumbWidth, th = (float)thumbHeight;

        // Horizontal: value 0 puts the thumb centre at the left end of the travel, value 1 at the
        // right end.
        if (horizontal)
            return {b.getX() + b.getWidth() * value - tw / 2.0f, b.getY() + (b.getHeight() - th) / 2.0f, tw, th};

        // Vertical values run upward: in the example above, value 0 centres the thumb at y 175 and
        // value 1 at y 25.
        return {b.getX() + (b.getWidth() - tw) / 2.0f, b.getY() + b.getHeight() * (1.0f - value) - th / 2.0f, tw, th};
    }
};

FaderGeometry faderGeometry (const Picture& picture, bool horizontal)
{
    // rail= is required; thumb= defaults to 10 × 10 pixels.
    const auto rail = picture.params.integers ("rail");
    const auto thumb = picture.params.size ("thumb", {10, 10});

    if (rail.size() != 2)
        fail (picture, "a fader needs rail=start,end");

    FaderGeometry geometry;
    geometry.horizontal = horizontal;
    geometry.width = picture.frameWidth();
    geometry.height = picture.frameHeight();
    geometry.railStart = rail[0];
    geometry.railEnd = rail[1];
    geometry.thumbWidth = thumb.x;
    geometry.thumbHeight = thumb.y;
    return geometry;
}

void drawCap (juce::Graphics& g, Rect cap, bool active, bool horizontalLine)
{
    // The corner radius is 30% of the cap's shorter side, capped at 5.
    const auto radius = juce::jmin (5.0f, juce::jmin (cap.getWidth(), cap.getHeight()) * 0.3f);
    drawPlate (g, cap, radius, juce::Colour (0xff2b2c33), true);

    const auto c = cap.getCentre();
    g.setColour (active ? colours::lit : colours::text.withAlpha (0.45f));

    if (horizontalLine)
    {
        if (cap.getHeight() >= 30.0f)
        {
            g.setColour (juce::Colour (0xff16171b));
            for (const auto dy : {-8.0f, 8.0f})
                g.fillRect (Rect (cap.getWidth() * 0.5f, 1.0f).withCentre ({c.x, c.y + dy}));
            g.setColour (active ? colours::lit : colours::text.withAlpha (0.45f));
        }

        // Horizontal-line caps belong to vertical faders and vertical-line caps to horizontal
        // ones, so the line always runs across the direction of travel.
        g.fillRoundedRectangle (Rect (cap.getWidth() * 0.62f, 2.0f).withCentre (c), 1.0f);
    }
    else
    {
        g.fillRoundedRectangle (Rect (2.0f, cap.getHeight() * 0.5f).withCentre (c), 1.0f);
    }
}

// Vertical faders: rows are positions (value 0 at the bottom), column 0 normal, column 1 inactive.
void paintVerticalFader (juce::Graphics& g, const Frame& f)
{
    const auto geometry = faderGeometry (f.picture, false);
    const auto active = f.column == 0;
    const auto value = f.rowValue();
    const auto travel = geometry.sliderBounds();
    const auto thumb = geometry.thumb (value);
    const auto cx = thumb.getCentreX();
    const auto trackWidth = f.picture.params.number ("track", 4.0f);
    // Without cap=, the cap is 6 pixels smaller than the thumb in each direction, leaving 3 pixels
    // clear on every side.
    const auto capSize = f.picture.params.size ("cap", {geometry.thumbWidth - 6, geometry.thumbHeight - 6});
    const auto cap = Rect ((float)capSize.x, (float)capSize.y).withCentre (thumb.getCentre());

    // Scale marks beside the cap, where there is room for them.
    const auto markX = cap.getWidth() * 0.5f + 3.0f;
    // Eleven marks at tenths of the travel, longer at 0, 5 and 10. They are drawn only with
    // marks=1 and only when the right-hand mark fits inside the frame with 4 pixels to spare.
    if (f.picture.params.text ("marks") == "1" && cx + markX + 4.0f <= f.area.getRight())
    {
        g.setColour (colours::accent.withAlpha (0.7f));
        for (int i = 0; i <= 10; ++i)
        {
            const auto y = travel.getY() + travel.getHeight() * (float)i / 10.0f;
            const auto length = i % 5 == 0 ? 5.0f : 3.0f;
            g.fillRect (Rect (cx - markX - length, y - 0.5f, length, 1.0f));
            g.fillRect (Rect (cx + markX, y - 0.5f, length, 1.0f));
        }
    }

    // The track is one track width longer than the travel, so its rounded ends reach half a width
    // past the thumb's extreme centres.
    const auto track = Rect (trackWidth, travel.getHeight() + trackWidth).withCentre (travel.getCentre());
    g.setColour (colours::slot);
    g.fillRoundedRectangle (track, trackWidth * 0.5f);

    // fill=centre fills from the middle of the travel; any other value fills from the bottom. With
    // travel 25..175 and the thumb centre at 140, a centred fill runs from 100 to 140, 40 pixels
    // high.
    const auto fillFrom = f.picture.params.text ("fill") == "centre" ? travel.getCentreY() : travel.getBottom();
    const auto fill = Rect (cx - trackWidth * 0.5f, juce::jmin (fillFrom, thumb.getCentreY()), trackWidth,
                            std::abs (fillFrom - thumb.getCentreY()));

    // A fill under half a pixel tall, which happens at the value where the fill starts, draws
    // nothing.
    if (fill.getHeight() > 0.5f)
    {
        if (active)
        {
            g.setColour (colours::lit.withAlpha (0.14f));
            // The halo is the fill widened by one track width on each side, at 14% alpha, and
            // appears only on active frames.
            g.fillRoundedRectangle (fill.expanded (trackWidth, 0.0f), trackWidth);
        }

        g.setColour (active ? colours::lit : colours::accent);
        g.fillRoundedRectangle (fill, trackWidth * 0.5f);
    }

    drawCap (g, cap, active, true);
}

// The filter faders: rows are positions, column 0 normal, column 1 inactive. The two filters share
// one place on screen, so each draws only its cap and the band it cuts away, and stays clear
// everywhere else.
void paintHorizontalFader (juce::Graphics& g, const Frame& f)
{
    const auto geometry = faderGeometry (f.picture, true);
    const auto active = f.column == 0;
    const auto thumb = geometry.thumb (f.rowValue());
    const auto travel = geometry.sliderBounds();
    const auto capSize = f.picture.params.size ("cap", {geometry.thumbWidth - 6, geometry.thumbHeight - 6});
    const auto cap = Rect ((float)capSize.x, (float)capSize.y).withCentre (thumb.getCentre());
    const auto cutLeft = f.picture.params.text ("cut") == "left";
    // The rail's ends are the travel widened by half the thumb on each side, with the same integer
    // halving the geometry uses.
    const auto railFrom = travel.getX() - (float)(geometry.thumbWidth / 2);
    const auto railTo = travel.getRight() + (float)(geometry.thumbWidth / 2);
    // cut=left lights the band from the rail's start to the thumb centre; anything else lights it
    // from the thumb centre to the rail's end. The band is 18 pixels tall and centred on the
    // frame.
    const auto band = cutLeft ? Rect (railFrom, 0.0f, thumb.getCentreX() - railFrom, 0.0f)
                              : Rect (thumb.getCentreX(), 0.0f, railTo - thumb.getCentreX(), 0.0f);
    const auto bandArea = band.withY (f.area.getCentreY() - 9.0f).withHeight (18.0f);

    // A band under half a pixel wide is skipped, so a thumb at the rail's end leaves no sliver.
    if (bandArea.getWidth() > 0.5f)
    {
        g.setColour ((active ? colours::lit : colours::text).withAlpha (active ? 0.07f : 0.03f));
        g.fillRoundedRectangle (bandArea, 3.0f);
        g.setColour ((active ? colours::lit : colours::text).withAlpha (active ? 0.35f : 0.15f));
        // A 2-pixel line runs through the middle of the band, stronger than the band's fill.
        g.fillRect (bandArea.withY (f.area.getCentreY() - 1.0f).withHeight (2.0f));
    }

    drawCap (g, cap, active, false);
}

// ---------------------------------------------------------------------------------------------
// Meter: rows are levels; a row of segments lit up to the level.
void paintMeter (juce::Graphics& g, const Frame& f)
{
    const auto bar = f.picture.params.rect ("bar");
    const auto segment = 2.0f, gap = 1.0f;
    // Segments are 2 pixels wide with 1-pixel gaps. A bar 59 pixels wide holds (59 + 1) / 3 = 20
    // segments, and the level spans 0 to 20 × 3 − 1 = 59 pixels.
    const auto count = (int)((bar.getWidth() + gap) / (segment + gap));
    const auto level = f.rowValue() * ((float)count * (segment + gap) - gap);

    for (int i = 0; i < count; ++i)
    {
        const auto x = (float)i * (segment + gap);
        const auto r = Rect (bar.getX() + x, bar.getY(), segment, bar.getHeight());
        // A segment lights in proportion to how much of its 2 pixels the level covers: level 7
        // fully lights the segments at x 0 and 3 and lights the one at x 6 to half.
        const auto lit = juce::jlimit (0.0f, 1.0f, (level - x) / segment);
        // The top tenth of the segments (the last two of 20) light brighter.
        const auto top = (float)i >= (float)count * 0.9f;

        // Each segment's slot is filled first, and the lit colour goes over it at partial alpha.
        g.setColour (colours::slot);
        g.fillRect (r);

        if (lit > 0.0f)
        {
            g.setColour ((top ? colours::litBright : colours::lit).withAlpha (lit));
            g.fillRect (r);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Buttons: the parameter rows= gives each sheet row its look, a state letter (n normal, o mouse
// over, d pressed, x disabled), prefixed by L when the row shows the lit (on, selected) state.

struct RowLook
{
    bool lit = false;
    char state = 'n';
};

RowLook rowLook (const Frame& f)
{
    // rows= lists one token per sheet row, for example n,o,d,x,Ln,Lo,Ld,Lx for an eight-row sheet.
    const auto looks = juce::StringArray::fromTokens (f.picture.params.text ("rows"), ",", {});

    if (looks.size() != f.picture.rows)
        fail (f.picture, "rows= must name one look per sheet row");

    // Only the first and last characters count: an L prefix marks the lit state, and the last
    // character is the state letter.
    const auto token = looks[f.row];
    RowLook look;
    look.lit = token.startsWith ("L");
    look.state = (char)token.getLastCharacter();

    // A state letter other than n, o, d or x stops the run and names the token.
    if (juce::String ("nodx").indexOfChar ((juce::juce_wchar)look.state) < 0)
        fail (f.picture, "unknown row look " + token.toStdString());

    return look;
}

juce::Colour contentColour (RowLook look)
{
    if (look.lit)
    {
        switch (look.state)
        {
        case 'o':
            return colours::litBright;
        case 'd':
            return colours::lit.withAlpha (0.8f);
        case 'x':
            return colours::lit.withAlpha (0.4f);
        default:
            return colours::lit;
        }
    }

    switch (look.state)
    {
    case 'o':
        return colours::bright;
    case 'd':
        return colours::text.withAlpha (0.75f);
    case 'x':
        return colours::text.withAlpha (0.28f);
    default:
        return colours::text;
    }
}

juce::Colour plateColour (RowLook look)
{
    // Disabled rows keep the normal plate; only their content dims.
    switch (look.state)
    {
    case 'o':
        return colours::plateOver;
    case 'd':
        return colours::plateDown;
    default:
        return colours::plate;
    }
}

juce::String glyphForRow (const Frame& f)
{
    const auto glyphs = juce::StringArray::fromTokens (f.picture.params.text ("glyph"), ",", {});

    if (glyphs.isEmpty())
        return {};

    // Each glyph covers three sheet rows, and the last glyph covers every row past the list: with
    // two glyphs, rows 0 to 2 use the first and every later row uses the second.
    return glyphs[juce::jmin (glyphs.size() - 1, f.row / 3)];
}

/** The symbol and the text of a button, side by side and centred in the area. */
void drawButtonContent (juce::Graphics& g, const Frame& f, Rect area, juce::Colour colour, bool glowing)
{
    const auto glyphName = glyphForRow (f);
    const auto text = f.picture.params.text ("text");
    auto size = f.picture.params.number ("size", 11.0f);
    auto font = f.fonts.get (Fonts::Style::semiBold, size, 0.1f);
    // A glyph alone fills the smaller side of the area; next to text it is half the area's height,
    // at most 16 pixels.
    const auto glyphSize =
        text.isEmpty() ? juce::jmin (area.getWidth(), area.getHeight()) : juce::jmin (area.getHeight() * 0.5f, 16.0f);
    auto textWidth = text.isEmpty() ? 0.0f : font.getStringWidthFloat (text);
    auto spacing = glyphName.isNotEmpty() && text.isNotEmpty() ? 7.0f : 0.0f;
    const auto glyphWidth = glyphName.isEmpty() ? 0.0f : glyphSize;

    // A label too long for its plate is set closer and smaller, never run past the plate's edges.
    if (text.isNotEmpty() && glyphWidth + spacing + textWidth > area.getWidth())
    {
        // Spacing first drops to 5 pixels. The font then shrinks in quarter-point steps, down to
        // no less than 6 points, until the text fits the room left beside the glyph.
        spacing = juce::jmin (spacing, 5.0f);
        const auto room = area.getWidth() - glyphWidth - spacing;
        while (textWidth > room && size > 6.0f)
        {
            size -= 0.25f;
            font = f.fonts.get (Fonts::Style::semiBold, size, 0.1f);
            textWidth = font.getStringWidthFloat (text);
        }
    }

    const auto total = glyphWidth + spacing + textWidth;
    // Glyph, spacing and text are centred together; x then moves past the glyph to where the text
    // begins.
    auto x = area.getCentreX() - total * 0.5f;

    if (glyphName.isNotEmpty())
    {
        const auto glyph = glyphNamed (glyphName);
        const auto box = Rect (x, area.getCentreY() - glyphSize * 0.5f, glyphSize, glyphSize);

        // The glow is the same glyph drawn first at 18% alpha, with a minimum stroke of 22% of the
        // glyph size, forming a thick halo behind the normal stroke.
        if (glowing)
            drawGlyph (g, glyph, box, colour.withAlpha (0.18f), glyphSize * 0.22f);

        drawGlyph (g, glyph, box, colour);
        x += glyphSize + spacing;
    }

    if (text.isNotEmpty())
    {
        if (glowing)
        {
            g.setColour (colour.withAlpha (0.12f));
            g.setFont (font);
            // The text's glow is two faint copies shifted 0.8 pixels to the left and to the right.
            for (const auto offset : {-0.8f, 0.8f})
                g.drawText (text, Rect (x + offset, area.getY(), textWidth + 2.0f, area.getHeight()),
                            juce::Justification::centredLeft, false);
        }

        drawSingleLine (g, text, font, Rect (x, area.getY(), textWidth + 2.0f, area.getHeight()),
                        juce::Justification::centredLeft, colour);
    }
}

void paintLogo (juce::Graphics& g, const Frame& f, RowLook look)
{
    // The word takes the unlit colour of the row's state, so hover, press and disabled still show.
    // Only the badge takes the lit colour; an unlit badge uses the accent colour.
    const auto colour = contentColour ({false, look.state});
    const auto word = f.fonts.get (Fonts::Style::bold, 22.0f, 0.16f);
    const auto badge = f.fonts.get (Fonts::Style::bold, 10.5f, 0.2f);
    const auto wordWidth = word.getStringWidthFloat ("KORVO");
    const auto badgeText = f.picture.params.text ("badge", "PRO");
    const auto badgeWidth = badge.getStringWidthFloat (badgeText) + 12.0f;
    // The word starts 10 pixels from the left and the badge 8 pixels after the word, both centred
    // on the frame's middle.
    const auto left = 10.0f;
    const auto cy = f.area.getCentreY();

    drawSingleLine (g, "KORVO", word, Rect (left, cy - 14.0f, wordWidth + 4.0f, 28.0f),
                    juce::Justification::centredLeft, colour);

    const auto badgeArea = Rect (left + wordWidth + 8.0f, cy - 8.5f, badgeWidth, 17.0f);
    const auto badgeColour = look.lit ? contentColour (look) : colours::accent;

    if (look.lit)
    {
        g.setColour (badgeColour.withAlpha (0.12f));
        g.fillRoundedRectangle (badgeArea.expanded (2.5f), 5.0f);
    }

    g.setColour (badgeColour);
    g.drawRoundedRectangle (badgeArea.reduced (0.5f), 3.5f, 1.0f);
    drawSingleLine (g, badgeText, badge, badgeArea.withTrimmedLeft (1.5f), juce::Justification::centred, badgeColour);
}

void paintButton (juce::Graphics& g, const Frame& f)
{
    const auto look = rowLook (f);
    const auto style = f.picture.params.text ("style", "plain");
    const auto colour = contentColour (look);
    // A pressed row shifts its content half a pixel down.
    const auto pressed = look.state == 'd' ? 0.5f : 0.0f;
    auto content = f.area.translated (0.0f, pressed);

    // Logo, dot and frame styles draw everything themselves and return. Key, pill, led and round
    // draw a plate and narrow the content area. Any other style, plain by default, puts the
    // content over the whole frame.
    if (style == "logo")
    {
        paintLogo (g, f, look);
        return;
    }

    if (style == "dot")
    {
        const auto dot = f.area.reduced (0.25f);
        juce::Colour fill = colours::accent;

        // Lit dots ignore hover and press; only a disabled lit dot dims.
        if (look.lit)
            fill = look.state == 'x' ? colours::lit.withAlpha (0.35f) : colours::lit;
        else if (look.state == 'o')
            fill = colours::text.withAlpha (0.75f);
        else if (look.state == 'd')
            fill = colours::text;
        else if (look.state == 'x')
            fill = colours::accent.withAlpha (0.5f);

        g.setColour (fill);
        g.fillEllipse (dot);
        return;
    }

    if (style == "key" || style == "pill" || style == "led")
    {
        // A taller frame than its neighbours' (a larger button to click) keeps its face as high as
        // theirs at the top, so a row of them stands level.
        const auto face = f.picture.params.number ("plate", f.area.getHeight());
        // Example: a 40-pixel frame with plate=32 gets a face 32 high at the top, reduced by 2.5
        // on every side to 27 high. A plate= taller than the frame is held to the frame's height.
        const auto plate = f.area.withHeight (juce::jmin (face, f.area.getHeight())).reduced (2.5f);
        const auto radius = style == "key" ? 6.0f : 7.0f;
        // Pressed plates are drawn without their shadow.
        drawPlate (g, plate, radius, plateColour (look), look.state != 'd');

        if (look.lit && style == "key")
        {
            g.setColour (colours::lit.withAlpha (0.22f));
            g.drawRoundedRectangle (plate.reduced (1.5f), radius - 1.0f, 1.0f);
        }

        // Content sits 6 pixels in from the plate's sides and 4 from its top and bottom, and it
        // shifts down when pressed.
        content = plate.reduced (6.0f, 4.0f).translated (0.0f, pressed);
    }
    else if (style == "round")
    {
        // The round plate's diameter is the frame's smaller side less 6 pixels, and it is centred
        // in the frame.
        const auto size = juce::jmin (f.area.getWidth(), f.area.getHeight()) - 6.0f;
        const auto plate = Rect (size, size).withCentre (f.area.getCentre());

        if (look.lit)
        {
            g.setColour (colours::lit.withAlpha (0.10f));
            g.fillEllipse (plate.expanded (2.5f));
        }

        // A press makes the shadow shallower, from 1.5 to 0.5 pixels.
        fillShadowedRoundRect (g, plate, size * 0.5f, look.state == 'd' ? 0.5f : 1.5f);
        g.setGradientFill (juce::ColourGradient (plateColour (look).brighter (0.15f), 0.0f, plate.getY(),
                                                 plateColour (look).darker (0.3f), 0.0f, plate.getBottom(), false));
        g.fillEllipse (plate);
        g.setColour (look.lit ? colours::lit.withAlpha (0.45f) : colours::plateOutline);
        g.drawEllipse (plate.reduced (0.5f), 1.0f);
        // The content box is inset by 27% of the diameter on each side, leaving the middle 46%.
        content = plate.reduced (size * 0.27f).translated (0.0f, pressed);
    }
    else if (style == "frame")
    {
        // Radio buttons: a frame whose middle stays clear, so the label the backdrop prints under it
        // shows through.
        const auto box = f.area.reduced (3.5f);

        if (look.lit)
        {
            g.setColour (colours::lit.withAlpha (look.state == 'd' ? 0.16f : 0.10f));
            g.fillRoundedRectangle (box, 5.0f);
            g.setColour (colours::lit.withAlpha (0.08f));
            g.drawRoundedRectangle (box.expanded (1.5f), 6.5f, 2.0f);
        }
        else if (look.state == 'd')
        {
            g.setColour (colours::text.withAlpha (0.06f));
            g.fillRoundedRectangle (box, 5.0f);
        }

        // Lit frames are outlined in the lit colour, dimmer when pressed; unlit frames use a fixed
        // dark grey whatever their state.
        g.setColour (look.lit ? colours::lit.withAlpha (look.state == 'd' ? 0.6f : 0.85f) : juce::Colour (0xff3b3d48));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        return;
    }

    // Led buttons reach here after their plate branch above: a 5-pixel lamp sits 3 pixels into the
    // content, and the text is pushed 10 pixels to the right.
    if (style == "led")
    {
        const auto led = Rect (5.0f, 5.0f).withCentre ({content.getX() + 3.0f, content.getCentreY()});

        if (look.lit)
        {
            g.setColour (colours::lit.withAlpha (0.25f));
            g.fillEllipse (led.expanded (2.5f));
        }

        g.setColour (look.lit ? colours::lit : colours::accent);
        g.fillEllipse (led);
        content = content.withTrimmedLeft (10.0f);
    }

    // Lit content glows unless the row is disabled.
    drawButtonContent (g, f, content, colour, look.lit && look.state != 'x');
}

// ---------------------------------------------------------------------------------------------
// Module titles, mode icons and mode names: row 0 lit, row 1 dimmed.

void paintTitle (juce::Graphics& g, const Frame& f)
{
    const auto text = f.picture.params.text ("text");
    const auto font = f.fonts.get (Fonts::Style::bold, 14.0f, 0.16f);

    // Row 0 is the lit title: two copies shifted one pixel left and right, at 10% alpha, form a
    // halo under the bright text. Every other row is dim and has no halo.
    if (f.row == 0)
    {
        g.setColour (colours::lit.withAlpha (0.10f));
        g.setFont (font);
        for (const auto dx : {-1.0f, 1.0f})
            g.drawText (text, f.area.translated (dx, 0.0f), juce::Justification::centred, false);
    }

    drawSingleLine (g, text, font, f.area, juce::Justification::centred, f.row == 0 ? colours::bright : colours::dim);
}

void paintModeIcon (juce::Graphics& g, const Frame& f)
{
    const auto lit = f.row == 0;
    const auto glyph = glyphNamed (f.picture.params.text ("glyph"));
    const auto size = juce::jmin (f.area.getWidth(), f.area.getHeight());
    // The ring is the frame's square less 8 pixels, and the glyph fills the ring's middle half,
    // inset a quarter on each side.
    const auto ring = Rect (size - 8.0f, size - 8.0f).withCentre (f.area.getCentre());
    const auto colour = lit ? colours::lit : colours::dim;

    if (lit)
    {
        // The radial fill runs from 10% at the ring's centre to clear at its top edge, which is
        // one ring radius away.
        g.setGradientFill (juce::ColourGradient (colours::lit.withAlpha (0.10f), ring.getCentreX(), ring.getCentreY(),
                                                 colours::lit.withAlpha (0.0f), ring.getCentreX(), ring.getY(), true));
        g.fillEllipse (ring);
    }

    g.setColour (lit ? colours::lit.withAlpha (0.35f) : colours::dim.withAlpha (0.6f));
    g.drawEllipse (ring.reduced (0.5f), 1.0f);

    const auto inner = ring.reduced (ring.getWidth() * 0.25f);

    // A lit icon first draws its glyph as a faint halo, with a stroke of at least a fifth of the
    // box width.
    if (lit)
        drawGlyph (g, glyph, inner, colours::lit.withAlpha (0.16f), inner.getWidth() * 0.2f);

    drawGlyph (g, glyph, inner, colour, 1.2f);
}

void paintModeLabel (juce::Graphics& g, const Frame& f)
{
    const auto font = f.fonts.get (Fonts::Style::semiBold, 10.5f, 0.14f);
    drawSingleLine (g, f.picture.params.text ("text"), font, f.area, juce::Justification::centred,
                    f.row == 0 ? juce::Colour (0xffc5c8d3) : colours::dim);
}

// ---------------------------------------------------------------------------------------------
// Single pictures.

void paintGlow (juce::Graphics& g, const Frame& f)
{
    const auto tint = f.picture.params.text ("tint") == "air" ? colours::litBright : colours::lit;
    const auto c = f.area.getCentre();
    const auto strength = f.picture.params.number ("alpha", 0.2f);
    // The gradient is set up on a unit circle: full strength at the centre, clear at radius 1. The
    // transform below stretches that circle to the frame's ellipse, so one gradient fits any frame
    // shape.
    juce::ColourGradient gradient (tint.withAlpha (strength), 0.0f, 0.0f, tint.withAlpha (0.0f), 1.0f, 0.0f, true);
    // A stop at 45% of the radius holds 45% of the peak strength.
    gradient.addColour (0.45, tint.withAlpha (strength * 0.45f));

    // The saved state keeps the stretching transform from affecting later drawing.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (
        juce::AffineTransform::scale (f.area.getWidth() * 0.5f, f.area.getHeight() * 0.5f).translated (c.x, c.y));
    g.setGradientFill (gradient);
    g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
}

void paintVeil (juce::Graphics& g, const Frame& f)
{
    // An edge of the veil inside a panel would cut its controls in two, half dimmed. Given panels,
    // the veil dims each of them whole and leaves clear what else its rectangle reaches, where the
    // controls show their own inactive looks.
    const auto& p = f.picture.params;
    // Panel rectangles are given in frame coordinates and are moved by the area's origin.
    auto panels = p.rects ("panel");
    for (auto& panel : panels)
        panel = panel.translated (f.area.getX(), f.area.getY());

    // The default strength is 0.72 of a near-black. With no panel= listed, the whole area is
    // veiled with 5-pixel corners instead.
    g.setColour (juce::Colour (0xff08090b).withAlpha (p.number ("alpha", 0.72f)));
    for (const auto& panel : panels)
        g.fillRoundedRectangle (panel, panelRadius);
    if (panels.empty())
        g.fillRoundedRectangle (f.area, 5.0f);

    if (p.has ("text"))
    {
        // In the middle of the area given (where no control lies beneath), else of its one panel,
        // else of the whole picture.
        const auto captionArea = p.has ("caption")    ? p.rect ("caption").translated (f.area.getX(), f.area.getY())
                                 : panels.size() == 1 ? panels.front()
                                                      : f.area;
        const auto font = f.fonts.get (Fonts::Style::bold, 26.0f, 0.5f);
        drawSingleLine (g, p.text ("text"), font, captionArea, juce::Justification::centred,
                        colours::text.withAlpha (0.55f));
    }
}

/** 0 at or below 0, 1 at or above 1, with a level start and end between. */
float smoothStep (float x)
{
    // Clamped first, then 3x² − 2x³: 0.25 gives 0.156, 0.5 gives 0.5, and the slope is zero at
    // both ends.
    x = juce::jlimit (0.0f, 1.0f, x);
    return x * x * (3.0f - 2.0f * x);
}

void paintGlare (juce::Graphics& g, const Frame& f)
{
    // A glare may start inside a panel, over the controls: its sheen rises from nothing at its left
    // and top edges and fades to nothing along the diagonal, so no edge of the picture shows as a
    // seam. Worked out per device pixel, which no gradient fill can do.
    constexpr float peakAlpha = 0.045f;
    constexpr float edgeFade = 48.0f, topFade = 16.0f; // 1x pixels over which the sheen rises
    const auto r = f.area;
    // The context reports the scale that renderPicture's transform applies, so a 2x render builds
    // the sheen at twice the size.
    const auto density = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (r.getWidth() * density), height = juce::roundToInt (r.getHeight() * density);
    // The sheen fades along the diagonal toward the point 35% across and 90% down. It is gone on
    // and beyond the line through that point that stands at right angles to the diagonal.
    const auto reachX = r.getWidth() * 0.35f, reachY = r.getHeight() * 0.9f; // where the sheen has gone
    const auto reachSquared = reachX * reachX + reachY * reachY;

    juce::Image sheen (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (sheen, juce::Image::BitmapData::writeOnly);

        for (int py = 0; py < height; ++py)
        {
            // Each pixel is sampled at its centre in 1x units, which is why half a pixel is added
            // before dividing by the density.
            const auto y = ((float)py + 0.5f) / density;
            const auto fromTop = smoothStep (y / topFade);

            for (int px = 0; px < width; ++px)
            {
                const auto x = ((float)px + 0.5f) / density;
                const auto along = 1.0f - juce::jlimit (0.0f, 1.0f, (x * reachX + y * reachY) / reachSquared);
                // Alpha is the product of four factors: the 4.5% peak, the diagonal fade squared,
                // the rise over the top 16 pixels and the rise over the left 48. At the top-left
                // corner both rises are 0.
                const auto alpha = peakAlpha * along * along * fromTop * smoothStep (x / edgeFade);
                pixels.setPixelColour (px, py, juce::Colours::white.withAlpha (alpha));
            }
        }
    }

    // Scaling by 1 / density cancels the context's scale, so the sheen is drawn pixel for pixel at
    // the frame's position.
    g.drawImageTransformed (sheen, juce::AffineTransform::scale (1.0f / density).translated (r.getX(), r.getY()));

    juce::ColourGradient edge (juce::Colours::white.withAlpha (0.0f), r.getX(), 0.0f,
                               juce::Colours::white.withAlpha (0.0f), r.getRight(), 0.0f, false);
    // A 1-pixel highlight runs along the top edge, clear at both ends and 6% white in the middle.
    edge.addColour (0.5, juce::Colours::white.withAlpha (0.06f));
    g.setGradientFill (edge);
    g.fillRect (r.withHeight (1.0f));
}

/** A speech bubble: a body with rounded corners and a tail at the middle of its top or bottom edge. */
juce::Path bubblePath (Rect body, bool tailUp, float tailHeight, float tailWidth)
{
    const auto radius = 4.0f;
    const auto cx = body.getCentreX();
    juce::Path p;
    // The outline runs clockwise from just past the top-left corner. An upward tail is cut into
    // the top edge on the way right; a downward tail is cut into the bottom edge on the way back
    // left.
    p.startNewSubPath (body.getX() + radius, body.getY());

    if (tailUp)
    {
        p.lineTo (cx - tailWidth * 0.5f, body.getY());
        p.lineTo (cx, body.getY() - tailHeight);
        p.lineTo (cx + tailWidth * 0.5f, body.getY());
    }

    p.lineTo (body.getRight() - radius, body.getY());
    // Each corner is a quadratic curve whose control point is the sharp corner itself, rounding it
    // over 4 pixels.
    p.quadraticTo (body.getRight(), body.getY(), body.getRight(), body.getY() + radius);
    p.lineTo (body.getRight(), body.getBottom() - radius);
    p.quadraticTo (body.getRight(), body.getBottom(), body.getRight() - radius, body.getBottom());

    if (!tailUp)
    {
        p.lineTo (cx + tailWidth * 0.5f, body.getBottom());
        p.lineTo (cx, body.getBottom() + tailHeight);
        p.lineTo (cx - tailWidth * 0.5f, body.getBottom());
    }

    p.lineTo (body.getX() + radius, body.getBottom());
    p.quadraticTo (body.getX(), body.getBottom(), body.getX(), body.getBottom() - radius);
    p.lineTo (body.getX(), body.getY() + radius);
    p.quadraticTo (body.getX(), body.getY(), body.getX() + radius, body.getY());
    p.closeSubPath();
    return p;
}

// Value bubbles. The text field the toolkit lays over them sits 3 px from the top, or 6 px in the
// bubbles whose tail points up (their text offset), so the body is placed to centre it.
void paintBubble (juce::Graphics& g, const Frame& f)
{
    const auto tailUp = f.picture.params.text ("tail") == "up";
    const auto bodyHeight = 26.0f;
    // The half-pixel inset puts the 1-pixel outline on whole pixels. An upward tail needs 3 more
    // pixels above the body, which is why that body's top is at 3.5.
    const auto body = Rect (0.5f, tailUp ? 3.5f : 0.5f, f.area.getWidth() - 1.0f, bodyHeight - 1.0f);
    // Upward tails are 3 pixels high and 8 wide; downward tails are 5.5 high and 10 wide.
    const auto path = bubblePath (body, tailUp, tailUp ? 3.0f : 5.5f, tailUp ? 8.0f : 10.0f);

    g.setColour (colours::dialog.withAlpha (0.94f));
    g.fillPath (path);
    g.setColour (colours::dialogOutline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void drawCard (juce::Graphics& g, Rect area)
{
    g.setColour (colours::dialog.withAlpha (0.95f));
    // Fill and outline share the same half-pixel inset, so the card's edge lines up with its
    // outline.
    g.fillRoundedRectangle (area.reduced (0.5f), 5.0f);
    g.setColour (colours::dialogOutline);
    g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, 1.0f);
}

void paintTooltip (juce::Graphics& g, const Frame& f)
{
    drawCard (g, f.area);

    const auto titleFont = f.fonts.get (Fonts::Style::bold, 12.5f, 0.02f);
    const auto bodyFont = f.fonts.get (Fonts::Style::regular, 11.5f);

    // Title and text sit in the middle of the card, however tall the card is.
    juce::AttributedString measured;
    measured.append (f.picture.params.text ("text"), bodyFont);
    juce::TextLayout layout;
    // The body is measured at the card width less 28, the same 14-pixel margins the content area
    // uses.
    layout.createLayout (measured, f.area.getWidth() - 28.0f);
    const auto blockHeight = 22.0f + layout.getHeight();
    // The block is the 22-pixel title line plus the body, centred vertically, floored to a whole
    // pixel and never less than 11 from the top: a 100-pixel card with a 40-pixel body gives (100
    // − 62) / 2 = 19.
    const auto top = juce::jmax (11.0f, std::floor ((f.area.getHeight() - blockHeight) * 0.5f));
    const auto content = f.area.reduced (14.0f, 0.0f).withTrimmedTop (top).withTrimmedBottom (8.0f);

    g.setColour (colours::lit);
    // A 5-pixel dot sits left of the title, centred 8 pixels below the content top; the title
    // starts 11 pixels in to clear it.
    g.fillEllipse (Rect (5.0f, 5.0f).withCentre ({content.getX() + 2.5f, content.getY() + 8.0f}));
    drawSingleLine (g, f.picture.params.text ("title"), titleFont, content.withTrimmedLeft (11.0f).withHeight (16.0f),
                    juce::Justification::centredLeft, colours::bright);

    g.setColour (colours::text);
    g.setFont (bodyFont);
    const auto bodyArea = content.withTrimmedTop (22.0f);
    // The line count is the body height divided by 14 pixels, at least one. A minimum horizontal
    // scale of 1 means the text is never squeezed to fit.
    g.drawFittedText (f.picture.params.text ("text"), bodyArea.toNearestInt(), juce::Justification::topLeft,
                      juce::jmax (1, (int)(bodyArea.getHeight() / 14.0f)), 1.0f);
}

void paintNotice (juce::Graphics& g, const Frame& f)
{
    // The warning triangle is as tall and as wide as the frame less 3 pixels, with its left edge 1
    // pixel in. The exclamation stroke is 35% of that height, nudged half a pixel down.
    const auto size = f.area.getHeight() - 3.0f;
    const auto mark = Rect (size, size).withCentre ({size * 0.5f + 1.0f, f.area.getCentreY()});
    juce::Path triangle;
    triangle.addTriangle (mark.getCentreX(), mark.getY(), mark.getRight(), mark.getBottom(), mark.getX(),
                          mark.getBottom());
    g.setColour (colours::warning);
    g.strokePath (triangle, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRect (Rect (1.2f, size * 0.35f).withCentre ({mark.getCentreX(), mark.getCentreY() + 0.5f}));

    const auto font = f.fonts.get (Fonts::Style::medium, 10.5f, 0.03f);
    // The text begins 7 pixels past the triangle.
    drawSingleLine (g, f.picture.params.text ("text"), font, f.area.withTrimmedLeft (size + 7.0f),
                    juce::Justification::centredLeft, juce::Colour (0xffe6a89b));
}

// ---------------------------------------------------------------------------------------------
// Backdrops: the elements listed under the picture, drawn in order.

void drawWordmark (juce::Graphics& g, const Fonts& fonts, juce::Point<float> centre, float size,
                   const juce::String& badgeText)
{
    const auto word = fonts.get (Fonts::Style::bold, size, 0.18f);
    const auto badge = fonts.get (Fonts::Style::bold, size * 0.42f, 0.22f);
    const auto wordWidth = word.getStringWidthFloat ("KORVO");
    // Every gap and pad is a share of the size (badge font 42%, gap 30%, badge padding 50%), so
    // the whole mark scales together and its total width is centred on centre.x.
    const auto badgeWidth = badge.getStringWidthFloat (badgeText) + size * 0.5f;
    const auto total = wordWidth + size * 0.3f + badgeWidth;
    const auto x = centre.x - total * 0.5f;

    drawSingleLine (g, "KORVO", word, Rect (x, centre.y - size * 0.6f, wordWidth + 4.0f, size * 1.2f),
                    juce::Justification::centredLeft, colours::bright);

    const auto badgeArea = Rect (x + wordWidth + size * 0.3f, centre.y - size * 0.32f, badgeWidth, size * 0.64f);
    g.setColour (colours::lit.withAlpha (0.1f));
    g.fillRoundedRectangle (badgeArea.expanded (3.0f), size * 0.16f);
    g.setColour (colours::lit);
    g.drawRoundedRectangle (badgeArea, size * 0.12f, juce::jmax (1.0f, size * 0.035f));
    drawSingleLine (g, badgeText, badge, badgeArea, juce::Justification::centred, colours::lit);
}

void drawEqGrid (juce::Graphics& g, Rect r)
{
    // A logarithmic frequency axis from 20 Hz to 20 kHz with the decades marked stronger.
    const auto xOf = [&] (float hz) { return r.getX() + r.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f); };

    // Positions are log(hz / 20) / log(1000), since 20 kHz is 1000 times 20 Hz: 20 Hz maps to the
    // left edge, 20 kHz to the right and 1 kHz to about 56.6% across.
    for (const auto hz : {50.0f, 200.0f, 500.0f, 2000.0f, 5000.0f})
    {
        g.setColour (juce::Colour (0xff16171c));
        g.fillRect (Rect (xOf (hz), r.getY(), 1.0f, r.getHeight()));
    }

    // The decades are drawn after the lines between them, in a lighter grey.
    for (const auto hz : {100.0f, 1000.0f, 10000.0f})
    {
        g.setColour (juce::Colour (0xff1e2027));
        g.fillRect (Rect (xOf (hz), r.getY(), 1.0f, r.getHeight()));
    }

    for (const auto share : {0.25f, 0.75f})
    {
        g.setColour (juce::Colour (0xff16171c));
        g.fillRect (Rect (r.getX(), r.getY() + r.getHeight() * share, r.getWidth(), 1.0f));
    }

    // The centre line is drawn last and lightest, over the quarter lines.
    g.setColour (juce::Colour (0xff23252d));
    g.fillRect (Rect (r.getX(), r.getCentreY(), r.getWidth(), 1.0f));
}

/** A line of text centred on x at height y. */
void drawCentredLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                      juce::Colour colour)
{
    // The measured width and height each get 4 pixels of slack, and the box is centred on the
    // point.
    const auto width = font.getStringWidthFloat (text) + 4.0f, height = font.getHeight() + 4.0f;
    drawSingleLine (g, text, font, Rect (x - width * 0.5f, y - height * 0.5f, width, height),
                    juce::Justification::centred, colour);
}

/** The credit screen of a single-module plug-in, laid out alike in every one of them around the
    places its editor gives the UI-size buttons (`sizes=` first left, last right), the version
    label (`version=` top) and the three link buttons (`buttons=` top): the UI-size caption and
    rule, the wordmark over the version, the product's line (`text=`) and the thanks to
    `product=` between the version and the buttons, and one footer line. */
void drawCredits (juce::Graphics& g, const Fonts& fonts, const Picture& picture, const Params& p)
{
    constexpr float versionHeight = 32.0f, lineStep = 22.0f, footerHeight = 32.0f;
    const auto width = (float)picture.width, height = (float)picture.height, centre = width * 0.5f;
    const auto sizes = p.integers ("sizes");
    const auto version = p.number ("version", 0.0f), buttons = p.number ("buttons", 0.0f);

    // sizes= is required; version= and buttons= default to 0.
    if (sizes.size() != 2)
        fail (picture, "credits need sizes=left,right");

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff17181d), 0.0f, 0.0f, juce::Colour (0xff0d0e11), 0.0f, height, false));
    g.fillAll();
    {
        juce::ColourGradient glow (colours::lit.withAlpha (0.07f), 0.0f, 0.0f, colours::lit.withAlpha (0.0f), 1.0f,
                                   0.0f, true);
        juce::Graphics::ScopedSaveState state (g);
        // The glow ellipse is centred at half the version's y plus 20, with a radius of 250 across
        // and half the version's y plus 10 down.
        g.addTransform (
            juce::AffineTransform::scale (250.0f, version * 0.5f + 10.0f).translated (centre, version * 0.5f + 20.0f));
        g.setGradientFill (glow);
        g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    }

    const auto caption = fonts.get (Fonts::Style::semiBold, 9.0f, 0.14f);
    const auto captionWidth = caption.getStringWidthFloat ("UI SIZE") + 4.0f;
    // The caption ends 11 pixels left of sizes' first value, spanning y 26 to 40. The rule at y 47
    // runs from the first value to the second.
    drawSingleLine (g, "UI SIZE", caption, Rect ((float)sizes[0] - 11.0f - captionWidth, 26.0f, captionWidth, 14.0f),
                    juce::Justification::centred, colours::label);
    const juce::Colour rule{0xff26272d};
    g.setColour (rule);
    g.fillRect (Rect ((float)sizes[0], 47.0f, (float)(sizes[1] - sizes[0]), 1.0f));

    // The wordmark's centre sits 62 pixels above the version label, and the byline 22 pixels above
    // it.
    drawWordmark (g, fonts, {centre, version - 62.0f}, 44.0f, p.text ("badge", "PRO"));
    drawCentredLine (g, "by Tesk Audio", fonts.get (Fonts::Style::medium, 14.0f, 0.02f), centre, version - 22.0f,
                     juce::Colour (0xff7f8293));

    const auto body = fonts.get (Fonts::Style::regular, 13.0f, 0.02f);
    // The two body lines are centred, 22 pixels apart, between the version label's bottom (version
    // + 32) and the buttons: version 200 and buttons 300 put the middle at 266 and the lines at
    // 255 and 277.
    const auto middle = (version + versionHeight + buttons) * 0.5f;
    drawCentredLine (g, p.text ("text"), body, centre, middle - lineStep * 0.5f, colours::label);
    drawCentredLine (g, "Thank you for making music with " + p.text ("product") + ".", body, centre,
                     middle + lineStep * 0.5f, colours::label);

    g.setColour (rule);
    // The footer rule stops 120 pixels short of each side and sits 32 pixels above the bottom,
    // with the footer line centred below it.
    g.fillRect (Rect (120.0f, height - footerHeight, width - 240.0f, 1.0f));
    drawCentredLine (g,
                     "Design, DSP and code: Tesk Audio    Typeface: Inter, by The Inter Project Authors, "
                     "SIL Open Font License 1.1",
                     fonts.get (Fonts::Style::regular, 10.0f, 0.02f), centre, height - footerHeight * 0.5f,
                     juce::Colour (0xff6b6e7e));
}

void drawElement (juce::Graphics& g, const Fonts& fonts, const Picture& picture, const Element& e)
{
    const auto& p = e.params;

    // These three kinds share one vertical gradient whose top and bottom colours have defaults; a
    // footer also gets a one-pixel line along its top.
    if (e.kind == "gradient" || e.kind == "band" || e.kind == "footer")
    {
        const auto r = p.rect ("rect");
        const auto top = p.colour ("top", juce::Colour (0xff15161a));
        const auto bottom = p.colour ("bottom", juce::Colour (0xff111215));
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
        g.fillRect (r);

        if (e.kind == "footer")
        {
            g.setColour (juce::Colour (0xff24252b));
            g.fillRect (r.withHeight (1.0f));
        }
    }
    else if (e.kind == "hline" || e.kind == "vline")
    {
        g.setColour (p.colour ("colour", colours::panelOutline));
        g.fillRect (p.rect ("rect"));
    }
    else if (e.kind == "panel")
    {
        const auto r = p.rect ("rect");
        fillShadowedRoundRect (g, r, panelRadius, 2.0f);
        g.setGradientFill (
            juce::ColourGradient (colours::panelTop, 0.0f, r.getY(), colours::panelBottom, 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, panelRadius);
        g.setColour (colours::panelOutline);
        g.drawRoundedRectangle (r.reduced (0.5f), panelRadius, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        // A one-pixel highlight sits one pixel below the panel's top, inset by the corner radius
        // so it stays inside the rounded corners.
        g.fillRect (r.reduced (panelRadius, 0.0f).withY (r.getY() + 1.0f).withHeight (1.0f));
    }
    else if (e.kind == "display" || e.kind == "box")
    {
        const auto r = p.rect ("rect");
        // Only tone=faint changes the fill and outline colours.
        const auto faint = p.text ("tone") == "faint";
        g.setColour (faint ? juce::Colour (0xff101115) : colours::display);
        g.fillRoundedRectangle (r, 5.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0.0f, r.getY(),
                                                 juce::Colours::black.withAlpha (0.0f), 0.0f, r.getY() + 6.0f, false));
        // An inner shadow fades from 35% black at the top to clear over 6 pixels, filled in a band
        // at most 8 pixels tall with the same corners.
        g.fillRoundedRectangle (r.withHeight (juce::jmin (8.0f, r.getHeight())), 5.0f);
        g.setColour (faint ? juce::Colour (0xff1c1d23) : colours::displayOutline);
        g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
    }
    else if (e.kind == "slot" || e.kind == "track")
    {
        const auto r = p.rect ("rect");
        g.setColour (colours::slot);
        // A radius of half the shorter side gives a pill with fully round ends.
        g.fillRoundedRectangle (r, juce::jmin (r.getWidth(), r.getHeight()) * 0.5f);
    }
    else if (e.kind == "eqgrid")
    {
        drawEqGrid (g, p.rect ("rect"));
    }
    else if (e.kind == "glow")
    {
        const auto r = p.rect ("rect");
        // Drawn the same way as the glow picture: a gradient on the unit circle, stretched to the
        // rectangle's ellipse.
        juce::ColourGradient gradient (colours::lit.withAlpha (p.number ("alpha", 0.1f)), 0.0f, 0.0f,
                                       colours::lit.withAlpha (0.0f), 1.0f, 0.0f, true);
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (r.getWidth() * 0.5f, r.getHeight() * 0.5f)
                            .translated (r.getCentreX(), r.getCentreY()));
        g.setGradientFill (gradient);
        g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    }
    else if (e.kind == "label")
    {
        const auto at = p.integers ("at");

        if (at.size() != 2)
            fail (picture, "a label needs at=x,y");

        const auto font = labelFont (fonts, p, 8.5f, Fonts::Style::semiBold, 0.14f);
        const auto text = p.text ("text");
        const auto width = font.getStringWidthFloat (text) + 4.0f;
        const auto align = p.text ("align", "centre");
        // align=left puts at's x at the text's left edge and align=right at its right edge;
        // anything else centres it, so a 40-pixel box centred at x 100 starts at 80.
        const auto x = align == "left"    ? (float)at[0]
                       : align == "right" ? (float)at[0] - width
                                          : (float)at[0] - width * 0.5f;
        // The label is centred vertically on at's y.
        const auto height = font.getHeight() + 4.0f;
        drawSingleLine (g, text, font, Rect (x, (float)at[1] - height * 0.5f, width, height),
                        juce::Justification::centred, p.colour ("colour", colours::label));
    }
    else if (e.kind == "credits")
    {
        drawCredits (g, fonts, picture, p);
    }
    else if (e.kind == "wordmark")
    {
        const auto at = p.integers ("at");
        drawWordmark (g, fonts, {(float)at[0], (float)at[1]}, p.number ("size", 40.0f), p.text ("badge", "PRO"));
    }
    else
    {
        // An unknown element stops the run and names the element.
        fail (picture, "unknown backdrop element " + e.kind.toStdString());
    }
}

void paintBackdrop (juce::Graphics& g, const Frame& f)
{
    // Elements are drawn in table order, each over the ones before it.
    for (const auto& element : f.picture.elements)
        drawElement (g, f.fonts, f.picture, element);
}

using Painter = void (*) (juce::Graphics&, const Frame&);

Painter painterFor (const Picture& picture)
{
    // The map is built once, on first use.
    static const std::map<juce::String, Painter> painters{
        {"knob", paintKnob},
        {"trim", paintTrim},
        {"slope", paintSlope},
        {"vfader", paintVerticalFader},
        {"hfader", paintHorizontalFader},
        {"meter", paintMeter},
        {"button", paintButton},
        {"title", paintTitle},
        {"modeicon", paintModeIcon},
        {"modelabel", paintModeLabel},
        {"glow", paintGlow},
        {"veil", paintVeil},
        {"glare", paintGlare},
        {"bubble", paintBubble},
        {"tooltip", paintTooltip},
        {"notice", paintNotice},
        {"backdrop", paintBackdrop},
    };

    const auto found = painters.find (picture.kind);

    // An unknown kind fails before any image is made, because renderPicture looks up the painter
    // first.
    if (found == painters.end())
        fail (picture, "unknown kind " + picture.kind.toStdString());

    return found->second;
}
} // namespace

juce::Image renderPicture (const Picture& picture, const Fonts& fonts, int scale)
{
    const auto painter = painterFor (picture);
    // The image starts clear, so anything a painter does not draw stays transparent.
    juce::Image image (juce::Image::ARGB, picture.width * scale, picture.height * scale, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);

    // Frame sizes come from the picture in 1x pixels; frameCell gives each frame's cell at the
    // requested scale.
    const auto frameWidth = picture.frameWidth();
    const auto frameHeight = picture.frameHeight();

    for (int row = 0; row < picture.rows; ++row)
    {
        for (int column = 0; column < picture.columns; ++column)
        {
            // Each frame is drawn in 1x coordinates, scaled, into the cell the registry cuts.
            const auto cell = picture.frameCell (column, row, scale);
            // Saving the state for each frame keeps one frame's clip and transform from reaching
            // the next.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (cell);
            // Scaling before translating doubles the painter's 1x coordinates at 2x but leaves the
            // cell offset, already in image pixels, as it is.
            g.addTransform (juce::AffineTransform::scale ((float)scale).translated (cell.getPosition().toFloat()));
            // The painter's area is the frame at the origin in 1x units; the clip keeps any
            // overdraw out of neighbouring cells.
            painter (g, {picture, fonts, Rect ((float)frameWidth, (float)frameHeight), column, row});
        }
    }

    return image;
}

juce::Point<float> frameCodeCentre (const Picture& picture, int column, int row)
{
    juce::ignoreUnused (column);

    // Fader codes follow the thumb centre for the row's value, so they land on the cap; every
    // other kind uses the frame's centre.
    if (picture.kind == "vfader" || picture.kind == "hfader")
        return faderGeometry (picture, picture.kind == "hfader").thumb (rowValueOf (picture, row)).getCentre();

    return Rect ((float)picture.frameWidth(), (float)picture.frameHeight()).getCentre();
}

void stampFrameCodes (juce::Image& image, const Picture& picture, int scale)
{
    const auto s = (float)scale;

    for (int row = 0; row < picture.rows; ++row)
    {
        for (int column = 0; column < picture.columns; ++column)
        {
            const auto frame = picture.frameCell (column, row, scale);
            // The code square is frameCodeSize 1x pixels, centred on that point, scaled, grown to
            // whole pixels, moved into the frame's cell and cut to fit it.
            const auto code = Rect ((float)frameCodeSize, (float)frameCodeSize)
                                  .withCentre (frameCodeCentre (picture, column, row))
                                  .transformedBy (juce::AffineTransform::scale (s))
                                  .getSmallestIntegerContainer()
                                  .translated (frame.getX(), frame.getY())
                                  .getIntersection (frame);
            // Cleared rather than filled: the code's pixels are exact, never blended with the art.
            image.clear (code, frameCodeColour (column, row, scale - 1));
        }
    }
}

juce::Point<int> representativeFrame (const Picture& picture)
{
    // Sheets of 100 rows or more show the row three quarters down, so 128 rows give row 96;
    // shorter sheets show their first frame.
    if (picture.rows >= 100)
        return {0, picture.rows * 3 / 4};

    return {0, 0};
}
} // namespace pictures

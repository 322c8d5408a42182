#include "ui/BlurredShadow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/** One box pass along the first index of a rows × columns block: each output row is the mean of
    the input rows within halfWidth of it, rows outside the block counting as zero. A running sum
    per column takes each entering row, then gives up each leaving one, across a whole row at a
    time, so the compiler can work on many columns at once. */
void boxPassDownRows (const float* in, float* out, int numRows, int numColumns, int halfWidth, float* sums)
{
    const auto scale = 1.0f / static_cast<float> (2 * halfWidth + 1);
    const auto row = [&] (const float* data, int r)
    { return data + static_cast<size_t> (r) * static_cast<size_t> (numColumns); };
    std::fill (sums, sums + numColumns, 0.0f);

    for (int r = 0; r < std::min (halfWidth, numRows); ++r)
    {
        const auto* first = row (in, r);
        for (int c = 0; c < numColumns; ++c)
            sums[c] += first[c];
    }

    for (int r = 0; r < numRows; ++r)
    {
        auto* output = out + static_cast<size_t> (r) * static_cast<size_t> (numColumns);
        const auto entersRow = r + halfWidth < numRows, leavesRow = r - halfWidth - 1 >= 0;

        if (entersRow && leavesRow)
        {
            const auto* entering = row (in, r + halfWidth);
            const auto* leaving = row (in, r - halfWidth - 1);
            for (int c = 0; c < numColumns; ++c)
            {
                const auto sum = (sums[c] + entering[c]) - leaving[c];
                sums[c] = sum;
                output[c] = sum * scale;
            }
        }
        else if (entersRow)
        {
            const auto* entering = row (in, r + halfWidth);
            for (int c = 0; c < numColumns; ++c)
            {
                const auto sum = sums[c] + entering[c];
                sums[c] = sum;
                output[c] = sum * scale;
            }
        }
        else if (leavesRow)
        {
            const auto* leaving = row (in, r - halfWidth - 1);
            for (int c = 0; c < numColumns; ++c)
            {
                const auto sum = sums[c] - leaving[c];
                sums[c] = sum;
                output[c] = sum * scale;
            }
        }
        else
        {
            for (int c = 0; c < numColumns; ++c)
                output[c] = sums[c] * scale;
        }
    }
}

/** The three half-widths whose passes reach `reach` pixels in all. */
std::array<int, 3> halfWidthsFor (int reach)
{
    return {reach / 3 + (reach % 3 > 0 ? 1 : 0), reach / 3 + (reach % 3 > 1 ? 1 : 0), reach / 3};
}

/** Three passes down the rows of `data`, using `spare` as the other buffer; the result ends in `data`. */
void blurDownRows (std::vector<float>& data, std::vector<float>& spare, int numRows, int numColumns, int reach,
                   float* sums)
{
    for (const auto halfWidth : halfWidthsFor (reach))
    {
        if (halfWidth == 0)
            continue;

        boxPassDownRows (data.data(), spare.data(), numRows, numColumns, halfWidth, sums);
        data.swap (spare);
    }
}

/** Writes the rows × columns block `in` column by column into `out`, in tiles that stay in the cache. */
void transpose (const float* in, float* out, int numRows, int numColumns)
{
    constexpr int tile = 16;
    for (int r0 = 0; r0 < numRows; r0 += tile)
        for (int c0 = 0; c0 < numColumns; c0 += tile)
            for (int c = c0; c < std::min (c0 + tile, numColumns); ++c)
                for (int r = r0; r < std::min (r0 + tile, numRows); ++r)
                    out[static_cast<size_t> (c) * static_cast<size_t> (numRows) + static_cast<size_t> (r)] =
                        in[static_cast<size_t> (r) * static_cast<size_t> (numColumns) + static_cast<size_t> (c)];
}

// What every shadow holds, message thread only as the shadows are.
size_t bytesHeldByAllShadows = 0;
} // namespace

BlurredShadow::~BlurredShadow() { bytesHeldByAllShadows -= heldBytes; }

size_t BlurredShadow::getBytesHeldByAll() noexcept { return bytesHeldByAllShadows; }

int BlurredShadow::reachInPixels (int radiusInPoints, float scale) noexcept
{
    return juce::roundToInt (static_cast<float> (juce::jmax (0, radiusInPoints)) * scale);
}

void BlurredShadow::render (juce::Graphics& g, const juce::Path& path) { renderIfChanged (g, path, nullptr); }

void BlurredShadow::render (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
{
    renderIfChanged (g, path, &stroke);
}

void BlurredShadow::renderIfChanged (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    const auto drawnColour = colour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, opacity));
    if (drawnColour.isTransparent())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto reach = reachInPixels (radius, scale);
    const auto unchanged = hasRendering && renderedScale == scale && renderedReach == reach &&
                           renderedStroked == (stroke != nullptr) && (stroke == nullptr || renderedStroke == *stroke) &&
                           renderedPath == path;

    if (!unchanged)
    {
        // Buffers grown at a larger scale would stay as large for as long as the display lives.
        if (hasRendering && renderedScale != scale)
            releaseBuffers();

        renderedPath = path;
        renderedStroked = stroke != nullptr;
        if (stroke != nullptr)
        {
            renderedStroke = *stroke;
            strokedPath.clear();
            stroke->createStrokedPath (strokedPath, path);
        }
        renderedScale = scale;
        renderedReach = reach;
        hasRendering = true;
        renderCoverage (stroke != nullptr ? strokedPath : path, scale, reach);
    }

    if (coverageWidth == 0 || coverageHeight == 0)
        return;

    // At a whole-number pixel scale every blit lands on whole device pixels, where a transparent
    // pixel leaves what is under it exactly as it was: only the strips that hold ink are tinted and
    // drawn. Elsewhere the image is resampled as a whole, so all of it is.
    const auto wholeImage = !drawOnlyInkedStrips || scale != std::round (scale);
    if (!tintIsCurrent || tintedColour != drawnColour || (wholeImage && !tintedWhole))
        tint (drawnColour, wholeImage);

    countHeldBytes();

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    const auto toPoints = juce::AffineTransform::scale (1.0f / scale).translated (coverageOrigin);

    if (wholeImage)
    {
        g.drawImageTransformed (tinted, toPoints);
        return;
    }

    for (const auto& strip : inkedStrips)
        g.drawImageTransformed (tinted.getClippedImage (strip),
                                juce::AffineTransform::scale (1.0f / scale)
                                    .translated (coverageOrigin + strip.getPosition().toFloat() / scale));
}

void BlurredShadow::releaseBuffers()
{
    mask = {};
    maskGraphics.reset();
    maskUsed = {};
    std::vector<float>().swap (coverage);
    std::vector<float>().swap (spare);
    std::vector<float>().swap (runningSums);
    tinted = {};
    tintIsCurrent = false;
    countHeldBytes();
}

void BlurredShadow::countHeldBytes()
{
    const auto imageBytes = [] (const juce::Image& image, size_t bytesPerPixel)
    {
        return image.isValid()
                   ? static_cast<size_t> (image.getWidth()) * static_cast<size_t> (image.getHeight()) * bytesPerPixel
                   : size_t{0};
    };
    const auto held = imageBytes (mask, 1) + imageBytes (tinted, 4) +
                      (coverage.capacity() + spare.capacity() + runningSums.capacity()) * sizeof (float);
    bytesHeldByAllShadows = bytesHeldByAllShadows - heldBytes + held;
    heldBytes = held;
}

void BlurredShadow::renderCoverage (const juce::Path& filledPath, float scale, int reach)
{
    ++renderCount;
    tintIsCurrent = false;
    coverageWidth = coverageHeight = 0;
    const auto bounds = filledPath.getBounds();

    if (filledPath.isEmpty() || bounds.isEmpty() || !(scale > 0.0f))
        return;

    // Whole device pixels, so a crisp path lands on the grid it would have been filled on.
    const auto left = static_cast<int> (std::floor (bounds.getX() * scale)) - reach;
    const auto top = static_cast<int> (std::floor (bounds.getY() * scale)) - reach;
    const auto right = static_cast<int> (std::ceil (bounds.getRight() * scale)) + reach;
    const auto bottom = static_cast<int> (std::ceil (bounds.getBottom() * scale)) + reach;
    const auto width = right - left, height = bottom - top;

    if (!(mask.isValid() && mask.getWidth() >= width && mask.getHeight() >= height))
    {
        mask =
            juce::Image (juce::Image::SingleChannel, juce::jmax (width, mask.isValid() ? mask.getWidth() : 0),
                         juce::jmax (height, mask.isValid() ? mask.getHeight() : 0), true, juce::SoftwareImageType());
        maskGraphics = std::make_unique<juce::Graphics> (mask);
        maskGraphics->setColour (juce::Colours::black);
    }
    else
    {
        // Zeroed row by row: the library's clear fills through a rendering context, pixel by pixel.
        const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < maskUsed.getHeight(); ++y)
            std::fill_n (pixels.getLinePointer (y), static_cast<size_t> (maskUsed.getWidth() * pixels.pixelStride),
                         juce::uint8{0});
    }

    // The path lies within the corner by construction, so the rest of the mask stays clear.
    maskUsed = {width, height};
    maskGraphics->fillPath (filledPath, juce::AffineTransform::scale (scale).translated (static_cast<float> (-left),
                                                                                         static_cast<float> (-top)));

    coverageWidth = width;
    coverageHeight = height;
    coverageOrigin = {static_cast<float> (left) / scale, static_cast<float> (top) / scale};

    const auto size = static_cast<size_t> (width) * static_cast<size_t> (height);
    coverage.resize (size);
    spare.resize (size);
    // Row by row first: the blur runs down the columns before it runs along the rows.
    auto& rows = reach > 0 ? spare : coverage;
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        auto* row = rows.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<float> (line[x * pixels.pixelStride]) * (1.0f / 255.0f);
    }

    if (reach > 0)
        blur (reach);
    else
    {
        transpose (coverage.data(), spare.data(), height, width);
        coverage.swap (spare);
    }
}

void BlurredShadow::blur (int reach)
{
    const auto width = coverageWidth, height = coverageHeight;
    runningSums.resize (static_cast<size_t> (std::max (width, height)));

    // Down the columns first, on rows laid out as the image is (they start in `spare`).
    coverage.swap (spare);
    blurDownRows (coverage, spare, height, width, reach, runningSums.data());

    // Then along the rows, transposed so that the same pass runs across many rows at once; the
    // coverage stays column by column.
    transpose (coverage.data(), spare.data(), height, width);
    coverage.swap (spare);
    blurDownRows (coverage, spare, width, height, reach, runningSums.data());
}

void BlurredShadow::tint (juce::Colour drawnColour, bool wholeImage)
{
    if (!(tinted.isValid() && tinted.getWidth() == coverageWidth && tinted.getHeight() == coverageHeight))
        tinted = juce::Image (juce::Image::ARGB, coverageWidth, coverageHeight, false, juce::SoftwareImageType());

    // Every alpha's premultiplied pixel, looked up instead of worked out per pixel.
    std::array<juce::PixelARGB, 256> pixelFor;
    for (size_t alpha = 0; alpha < pixelFor.size(); ++alpha)
    {
        pixelFor[alpha].setARGB (static_cast<juce::uint8> (alpha), drawnColour.getRed(), drawnColour.getGreen(),
                                 drawnColour.getBlue());
        pixelFor[alpha].premultiply();
    }

    const auto fullAlpha = static_cast<float> (drawnColour.getAlpha());
    const juce::Image::BitmapData pixels (tinted, juce::Image::BitmapData::writeOnly);
    const auto column = [this] (int x)
    { return coverage.data() + static_cast<size_t> (x) * static_cast<size_t> (coverageHeight); };

    // Rounding thresholds in an ordered 4 × 4 pattern: a faint glow keeps on average the ink it
    // had instead of rounding away, and no pixel waits for its neighbour's rounding.
    static constexpr float pattern[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    constexpr float highestThreshold = 15.5f / 16.0f;

    // Each strip of columns from its first to its last row with a pixel that may take ink: below
    // the highest threshold's complement every threshold rounds to transparent.
    const auto mayTakeInk = [&] (float value) { return value * fullAlpha + highestThreshold >= 1.0f; };

    inkedStrips.clear();
    for (int left = 0; left < coverageWidth; left += inkStripWidth)
    {
        const auto right = std::min (coverageWidth, left + inkStripWidth);
        auto first = coverageHeight, end = 0;
        for (int x = left; x < right; ++x)
        {
            const auto* values = column (x);
            auto top = 0, bottom = coverageHeight;
            while (top < std::min (first, bottom) && !mayTakeInk (values[top]))
                ++top;
            while (bottom > std::max (end, top) && !mayTakeInk (values[bottom - 1]))
                --bottom;
            if (top < bottom)
            {
                first = std::min (first, top);
                end = std::max (end, bottom);
            }
        }
        if (end > first)
            inkedStrips.emplace_back (left, first, right - left, end - first);
    }

    const auto tintArea = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            float thresholds[4];
            for (int i = 0; i < 4; ++i)
                thresholds[i] = (pattern[y & 3][i] + 0.5f) / 16.0f;

            // The row's value in each column lies one column's height further on.
            const auto* value = column (area.getX()) + y;
            for (int x = area.getX(); x < area.getRight(); ++x, value += coverageHeight)
            {
                const auto wanted = std::max (0.0f, *value * fullAlpha) + thresholds[x & 3];
                line[x] = pixelFor[static_cast<size_t> (std::min (255, static_cast<int> (wanted)))];
            }
        }
    };

    if (wholeImage)
        tintArea ({coverageWidth, coverageHeight});
    else
        for (const auto& strip : inkedStrips)
            tintArea (strip);

    tintedColour = drawnColour;
    tintedWhole = wholeImage;
    tintIsCurrent = true;
}

#pragma once

#include "Look.h"
#include "PictureTable.h"

namespace pictures
{
/** Draws every frame of a picture into an image of its size times the scale (1 or 2); drawing
    happens at that resolution, nothing is scaled up. Throws std::runtime_error for a row the
    painters cannot draw (unknown kind, wrong number of row looks...). */
juce::Image renderPicture (const Picture& picture, const Fonts& fonts, int scale);

/** Where the test build's frame code sits in frame (column, row), in 1x pixels from the frame's
    corner: on a fader's thumb centre, so a snapshot also shows whether the drawn thumb is where the
    slider places it; elsewhere on the frame's centre. */
juce::Point<float> frameCodeCentre (const Picture& picture, int column, int row);

/** Overwrites a small square of every frame of a rendered picture with its frame code (FrameCode.h),
    for the test build's catalogue; scale is the one the picture was rendered at. */
void stampFrameCodes (juce::Image& image, const Picture& picture, int scale);

/** The frame the contact sheet shows of a picture when the table names none. */
juce::Point<int> representativeFrame (const Picture& picture);
} // namespace pictures

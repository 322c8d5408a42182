#pragma once

#include "Look.h"
#include "PictureTable.h"

namespace pictures
{
/** Draws every frame of a picture into an image of its size times the scale (1 or 2); drawing
    happens at that resolution, nothing is scaled up. Throws std::runtime_error for a row the
    painters cannot draw (unknown kind, wrong number of row looks...). */
juce::Image renderPicture (const Picture& picture, const Fonts& fonts, int scale);

/** The frame the contact sheet shows of a picture when the table names none. */
juce::Point<int> representativeFrame (const Picture& picture);
} // namespace pictures

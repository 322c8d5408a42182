/*
 * Implements the sprite-painting helpers and three simple painters built on them.
 * setImageResourceName records the key and the sheet's shape and sizes the owner to one frame.
 * paintSprite then looks up the sheet for the context's variant and draws the frame at
 * spriteColumn and spriteRow, scaled into the area it is given. ImageComponent draws a whole image
 * the same way, and SpriteAnimation steps frameIndex on a timer that runs only while it is
 * visible. All of them draw through drawScaled.
 */
#include "ui/SpriteComponents.h"

void SpriteComponentBase::setImageResourceName (const juce::String& name)
{
    imageResourceName = name;
    auto& registry = *GraphicsResource::getInstance();
    const auto frame = registry.getSpriteBounds (name);
    const auto shape = registry.getSpriteSheetInfo (name);
    columns = shape.columns;
    rows = shape.rows;
    // A sheet is vertical only when it has more rows than columns: a 1 x 8 sheet is vertical,
    // while a square sheet, 1 x 1 included, counts as horizontal.
    vertical = columns < rows;
    // The frame size's x and y are used as width and height; the top-left corner stays where it
    // was.
    owner.setBounds (owner.getX(), owner.getY(), frame.x, frame.y);
    owner.repaint();
}

void SpriteComponentBase::preloadSpriteSheet()
{
    auto& registry = *GraphicsResource::getInstance();
    registry.getSpriteSheet (0, imageResourceName);
    registry.getSpriteSheet (1, imageResourceName);
}

void SpriteComponentBase::drawScaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (!image.isValid())
        return;

    auto transform = juce::AffineTransform();

    // An image under one pixel on either side keeps the identity transform, which avoids dividing
    // by zero. Example: a 40 x 20 image in an 80 x 40 area at (10, 5) is scaled by 2 first and
    // then moved by (10, 5), so the offset itself is not scaled.
    if (image.getWidth() >= 1 && image.getHeight() >= 1)
        transform = juce::AffineTransform::scale (area.getWidth() / (float)image.getWidth(),
                                                  area.getHeight() / (float)image.getHeight())
                        .translated (area.getX(), area.getY());

    g.drawImageTransformed (image, transform);
}

void SpriteComponentBase::paintSprite (juce::Graphics& g, juce::Rectangle<float> area)
{
    // With nothing to draw into, the sheet is not even looked up.
    if (g.getClipBounds().isEmpty())
        return;

    // A missing sheet draws nothing.
    if (auto* sheet =
            GraphicsResource::getInstance()->getSpriteSheet (GraphicsResource::getVariant (g), imageResourceName))
        drawScaled (g, sheet->getFrame (spriteColumn, spriteRow), area);
}

//==============================================================================
SpriteComponent::SpriteComponent() : SpriteComponentBase (static_cast<juce::Component&> (*this))
{
    // Clicks go to whatever lies behind the component.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void SpriteComponent::paint (juce::Graphics& g) { paintSprite (g, getLocalBounds().toFloat()); }

//==============================================================================
ImageComponent::ImageComponent()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void ImageComponent::setImageResourceName (const juce::String& name)
{
    imageResourceName = name;
    const auto size = GraphicsResource::getInstance()->getImageBounds (name);
    setBounds (getX(), getY(), size.x, size.y);
    repaint();
}

void ImageComponent::paint (juce::Graphics& g)
{
    SpriteComponentBase::drawScaled (g, GraphicsResource::getInstance()->getImage (g, imageResourceName),
                                     getLocalBounds().toFloat());
}

//==============================================================================
void SpriteAnimation::visibilityChanged()
{
    // The timer runs only while the component is visible, so a hidden animation never repaints.
    if (isVisible())
        startTimer (tickMs);
    else
        stopTimer();
}

void SpriteAnimation::timerCallback()
{
    // frameIndex is wrapped only in paint, against the row count of the sheet being painted.
    ++frameIndex;
    repaint();
}

void SpriteAnimation::paint (juce::Graphics& g)
{
    auto* sheet = GraphicsResource::getInstance()->getSpriteSheet (GraphicsResource::getVariant (g), imageResourceName);

    // The rows check stops a modulo by zero. Example: with 12 rows, a frameIndex of 13 becomes 1.
    if (sheet == nullptr || sheet->rows < 1)
        return;

    frameIndex %= sheet->rows;
    SpriteComponentBase::drawScaled (g, sheet->getFrame (0, frameIndex), getLocalBounds().toFloat());
}

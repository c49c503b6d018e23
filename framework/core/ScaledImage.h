#pragma once

#include <juce_graphics/juce_graphics.h>

/** An image drawn at its logical size: pixel size divided by the scale it was made at. */
struct ScaledImage
{
    float scale = 1.0f;
    juce::Image image;

    /** Draws with the top-left corner at (x, y); nothing for a null image or an empty clip. */
    void drawAt (juce::Graphics& g, float x, float y) const
    {
        if (! image.isValid() || g.getClipBounds().isEmpty() || ! (scale > 0.0f))
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.drawImage (image, juce::Rectangle<float> (x, y, (float) image.getWidth() / scale, (float) image.getHeight() / scale));
    }

    void drawAt (juce::Point<float> at, juce::Graphics& g) const { drawAt (g, at.x, at.y); }
};

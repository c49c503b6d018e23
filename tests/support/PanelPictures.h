#pragma once

// Pictures of the editor's panel for the interface tests: the reference the window's
// pixels are held to, a comparison of two pictures and writing them as test output.

#include "framework/drawing/XQVLayoutComponent.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace corvane::test
{
/** The panel as it must look without widgets: the editor's clear colour (51, 51, 51), then
    both artwork layers drawn straight on a raster canvas at the window's scale. */
inline juce::Image referencePanel (int width, int height, float scale, int theme, int language = 0)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (width, height, kBGRA_8888_SkColorType, kPremul_SkAlphaType), bits.data,
                                                (size_t) bits.lineStride);
    auto* canvas = surface->getCanvas();
    canvas->drawColor (SkColorSetARGB (255, 51, 51, 51), SkBlendMode::kSrc);
    canvas->scale (scale, scale);
    juce::XQVLayoutComponent pane (language, theme, true), panel (language, theme, false);
    pane.drawOnCanvas (canvas);
    panel.drawOnCanvas (canvas);
    return image;
}

struct PictureDifference
{
    /** Mean of the largest channel difference per pixel, 0 to 255. */
    double mean = 0;
    /** Share of the pixels whose largest channel difference exceeds 40. */
    double overThreshold = 0;
};

/** Everything differs when the sizes do. */
inline PictureDifference comparePictures (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return { 255.0, 1.0 };
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);
    double sum = 0;
    int64_t over = 0;
    for (int row = 0; row < a.getHeight(); ++row)
        for (int col = 0; col < a.getWidth(); ++col)
        {
            const auto p = x.getPixelColour (col, row), q = y.getPixelColour (col, row);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            sum += d;
            over += d > 40 ? 1 : 0;
        }
    const auto pixels = (double) a.getWidth() * (double) a.getHeight();
    return { sum / pixels, (double) over / pixels };
}

/** Writes build/screenshots/<folder>/<name>.png. */
inline bool writeScreenshot (const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    const auto file = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots").getChildFile (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
}

#pragma once

// Pictures of the editor's panel for the interface tests: the reference the window's
// pixels are held to, a comparison of two pictures, writing them as test output, and the
// comparison of a panel picture with its committed low-resolution reference, and what the
// live-panel tests compare between frames.

#include "framework/core/XQVProduct.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/editor/XQVLanguage.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"
#include "platform/skia/GLTestContext.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

/** Writes image as a PNG file, replacing what was there. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Writes build/screenshots/<folder>/<name>.png. */
inline bool writeScreenshot (const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    return writePng (image, juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots").getChildFile (folder).getChildFile (name + ".png"));
}

/** scene drawn on a transparent raster picture of width x height units at scale. */
inline juce::Image drawPicture (int width, int height, float scale, const std::function<void (SkCanvas&)>& scene)
{
    const int w = juce::roundToInt ((float) width * scale), h = juce::roundToInt ((float) height * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType), bits.data,
                                                (size_t) bits.lineStride);
    auto* canvas = surface->getCanvas();
    canvas->scale (scale, scale);
    scene (*canvas);
    return image;
}

/** A quarter-size copy, each pixel the mean of its 4 x 4 block, opaque. */
inline juce::Image quarter (const juce::Image& full)
{
    juce::Image small (juce::Image::RGB, full.getWidth() / 4, full.getHeight() / 4, false, juce::SoftwareImageType());
    const juce::Image::BitmapData src (full, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < small.getHeight(); ++y)
        for (int x = 0; x < small.getWidth(); ++x)
        {
            float r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                {
                    const auto p = src.getPixelColour (x * 4 + dx, y * 4 + dy);
                    r += p.getFloatRed();
                    g += p.getFloatGreen();
                    b += p.getFloatBlue();
                }
            small.setPixelAt (x, y, juce::Colour::fromFloatRGBA (r / 16, g / 16, b / 16, 1.0f));
        }
    return small;
}

/** How a panel picture compares with its committed low-resolution reference. */
struct ReferenceComparison
{
    bool rewritten = false;        // CORVANE_UPDATE_REFERENCES was set: the reference was written instead
    std::string problem;           // a missing reference, one of another size, a picture not written
    PictureDifference difference;

    /** Within the tolerance of the artwork's renderings: a broken generator or reader fails it. */
    bool matches() const { return problem.empty() && difference.mean < 3.0 && difference.overThreshold < 0.005; }
};

/** Reduces the 1x picture to a quarter and compares it with reference (a PNG of that
    size); with CORVANE_UPDATE_REFERENCES set, writes the reference instead. */
inline ReferenceComparison compareWithReference (const juce::Image& oneX, const juce::File& reference)
{
    ReferenceComparison result;
    const auto small = quarter (oneX);
    if (std::getenv ("CORVANE_UPDATE_REFERENCES") != nullptr)
    {
        result.rewritten = true;
        if (! writePng (small, reference))
            result.problem = "cannot write " + reference.getFullPathName().toStdString();
        return result;
    }
    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    if (! expected.isValid())
        result.problem = "no reference " + reference.getFullPathName().toStdString();
    else if (expected.getWidth() != small.getWidth() || expected.getHeight() != small.getHeight())
        result.problem = "the reference's size differs: " + reference.getFullPathName().toStdString();
    else
        result.difference = comparePictures (small, expected);
    return result;
}

/** Copies the product's translation table, as the build stages it, to where the plug-in
    looks for it (relative is the product's translation file path). */
inline bool installBuiltTranslations (const std::string& relative)
{
    const auto built = juce::File (CORVANE_BINARY_DIR).getChildFile ("maker-root").getChildFile (relative);
    const auto installed = juce::File (std::getenv ("CORVANE_ROOT")).getChildFile (relative);
    installed.getParentDirectory().createDirectory();
    return built.existsAsFile() && built.copyFileTo (installed);
}

/** The parameters whose controls a choice at its default value hides. */
inline std::set<int32_t> hiddenAtDefaults (const juce::XQVProduct& product)
{
    std::set<int32_t> hidden;
    for (unsigned j = 0; j < product.numParameters(); ++j)
    {
        const auto& d = product.definition (j);
        const auto choice = (size_t) std::lround (d.defaultValue - d.minimum);
        if (choice < d.hiddenByChoice.size())
            hidden.insert (d.hiddenByChoice[choice].begin(), d.hiddenByChoice[choice].end());
    }
    return hidden;
}

/** A control's artwork as the control draws it, in its own coordinates and moved by its
    language's offset: its background, its label and its choice labels (every choice where
    each has a rectangle of its own, else the one of the default value), each centred in
    its rectangle. */
inline void drawControlArtwork (SkCanvas& c, juce::XQDrawingData& data, const ParameterDefinition& d, int theme, int language)
{
    const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) language);
    const auto offset = d.languageOffsets.find (code);
    const float dx = offset != d.languageOffsets.end() ? offset->second.second : 0.0f;
    const auto r = d.bounds;
    c.save();
    c.translate (r.getX() + dx, r.getY());
    data.paramBackgrounds (d.index, theme).draw (&c);
    data.paramLabels (d.index, language, theme).draw (&c);

    const bool ownRectangles = d.valueBounds.size() > 1 && d.valueBounds[0] != d.valueBounds[1];
    const auto current = (size_t) std::lround (d.defaultValue - d.minimum);
    for (size_t k = 0; k < d.valueBounds.size(); ++k)
    {
        if (! ownRectangles && k != current)
            continue;
        const auto label = data.paramStringTranslations (d.index, (int) k, language, theme);
        const auto b = label.bounds();
        const auto v = d.valueBounds[ownRectangles ? k : 0].translated (-r.getX(), -r.getY());
        c.save();
        c.translate (std::round (v.getX()) + (std::round (v.getWidth()) - b.getWidth()) / 2,
                     std::round (v.getY()) + (std::round (v.getHeight()) - b.getHeight()) / 2);
        label.draw (&c);
        c.restore();
    }
    c.restore();
}

/** A product's panel as the editor layers it: the main layer's artwork, what overMain
    paints on it (the sketches' beds that are no artwork), the controls of the main panel
    and the sidebar; with a page (0 up), the page layer moved to that page inside the
    pane's page area with the page's controls, then the pane's fixed controls. Controls a
    choice hides at the defaults are left out. */
inline void drawPanelArtwork (SkCanvas& c, juce::XQDrawingData& data, const juce::XQVProduct& product, int page, int theme, int language,
                              const std::function<void (SkCanvas&)>& overMain = {})
{
    constexpr int32_t pageContainer = 4;
    const auto& layout = *product.editorLayout;
    const auto mainWidth = (float) layout.closedWidth;
    const auto hidden = hiddenAtDefaults (product);
    const auto shown = [&] (const ParameterDefinition& d) { return hidden.count (d.index) == 0; };

    juce::XQVLayoutComponent mainPanel (language, theme, false);
    mainPanel.drawOnCanvas (&c);
    if (overMain)
        overMain (c);
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        if (d.bounds.getX() < mainWidth && shown (d))
            drawControlArtwork (c, data, d, theme, language);
    }
    if (page < 0)
        return;

    const auto area = layout.pageLayerClip();
    c.save();
    c.clipRect (SkRect::MakeXYWH (area.getX(), area.getY(), area.getWidth(), area.getHeight()));
    c.translate (-layout.advancedPagePitch() * (float) page, 0);
    juce::XQVLayoutComponent pane (language, theme, true);
    pane.drawOnCanvas (&c);
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        if (d.groupCode == pageContainer && d.advancedPage == page && shown (d))
            drawControlArtwork (c, data, d, theme, language);
    }
    c.restore();
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        if (d.bounds.getX() >= mainWidth && d.groupCode != pageContainer && shown (d))
            drawControlArtwork (c, data, d, theme, language);
    }
}

/** One picture of a panel test: the main panel alone (page -1) or the pane on a page, in a
    theme and a language. */
struct PanelCase
{
    int page;
    int theme;
    XQVLanguage::Language language;
};

/** The main panel and every page, both themes, in English, Arabic and Japanese. */
inline std::vector<PanelCase> panelCases (int pages)
{
    std::vector<PanelCase> cases;
    for (auto language : { XQVLanguage::English, XQVLanguage::Arabic, XQVLanguage::Japanese })
        for (int page = -1; page < pages; ++page)
            for (int theme : { 0, 1 })
                cases.push_back ({ page, theme, language });
    return cases;
}

/** "MainDefaultEnglish", "Page1DarkArabic": a test name. */
inline std::string panelCaseName (const PanelCase& c)
{
    return std::string (c.page < 0 ? "Main" : "Page" + std::to_string (c.page)) + (c.theme == 1 ? "Dark" : "Default")
           + XQVLanguage::languageName (c.language);
}

/** "<prefix>-main-default-en", "<prefix>-page1-dark-ar": a picture's file name. */
inline juce::String panelPictureName (const juce::String& prefix, const PanelCase& c)
{
    return prefix + "-" + (c.page < 0 ? juce::String ("main") : "page" + juce::String (c.page)) + "-" + (c.theme == 1 ? "dark" : "default") + "-"
           + XQVLanguage::languageCode (c.language);
}

/** A panel's artwork picture: drawn at 1x and 2x and written as build/screenshots/<name>.png
    and <name>@2x.png, the 1x one compared with <referenceFolder>/<name>.png. */
inline ReferenceComparison checkPanelPicture (int width, int height, const std::function<void (SkCanvas&)>& scene,
                                              const juce::String& name, const juce::File& referenceFolder)
{
    const auto shots = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
    const auto oneX = drawPicture (width, height, 1.0f, scene);
    const bool written = writePng (oneX, shots.getChildFile (name + ".png"))
                      && writePng (drawPicture (width, height, 2.0f, scene), shots.getChildFile (name + "@2x.png"));
    auto result = compareWithReference (oneX, referenceFolder.getChildFile (name + ".png"));
    if (! written && result.problem.empty())
        result.problem = "cannot write the pictures of " + name.toStdString();
    return result;
}

/** A display to open editors on, with an OpenGL context for their GPU path. */
inline bool haveGLDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty()
           && GLTestContext::get() != nullptr;
}

/** Pixels inside rect (editor units, pictures at the scale) whose largest channel
    difference exceeds 8. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> rect, float scale)
{
    const auto r = (rect * scale).getSmallestIntegerContainer().getIntersection (a.getBounds());
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int py = r.getY(); py < r.getBottom(); ++py)
        for (int px = r.getX(); px < r.getRight(); ++px)
        {
            const auto p = x.getPixelColour (px, py), q = y.getPixelColour (px, py);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            n += d > 8 ? 1 : 0;
        }
    return n;
}
}

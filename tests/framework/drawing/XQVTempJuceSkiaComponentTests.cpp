/*
 * Checks how a component drawn through Skia behaves inside a JUCE paint. Swatch supplies the
 * drawing and counts the calls, and paintAt paints it through a scaled Graphics as a display of
 * that scale would. The tests then look at the cached image's size, scale and pixel storage, at
 * the pixels that reached the target, and at the way a disabled parent affects clicks and the
 * enablement signal.
 */
#include "framework/drawing/XQVTempJuceSkiaComponent.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Paints only its left half, so that a test can tell drawn pixels from pixels left transparent
// inside the same component.
struct Swatch final : XQVTempJuceSkiaComponent
{
    void drawOnCanvas (SkCanvas* c) override
    {
        ++draws;
        SkPaint p;
        p.setColor (0xff2040e0);
        c->drawRect (SkRect::MakeWH ((float) getWidth() / 2.0f, (float) getHeight()), p);
    }
    int draws = 0;
};

// The scale goes in as a transform on the Graphics, so the component's own bounds stay in logical
// units and it has to find the physical scale from the context.
Image paintAt (Component& c, float scale, int w, int h)
{
    Image target (Image::ARGB, w, h, true, SoftwareImageType());
    Graphics g (target);
    g.addTransform (AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return target;
}
}

TEST (XQVTempJuceSkiaComponent, DrawsAtPhysicalResolutionAndCachesTheImage)
{
    Swatch s;
    s.setBounds (0, 0, 11, 5);
    const auto out = paintAt (s, 1.5f, 40, 20);
    EXPECT_EQ (s.getCachedImage().getWidth(), 17); // ceil(11 × 1.5)
    EXPECT_EQ (s.getCachedImage().getHeight(), 8); // ceil(5 × 1.5)
    EXPECT_EQ (s.getCachedScale(), 1.5f);
    EXPECT_EQ (out.getPixelAt (2, 3).getARGB(), 0xff2040e0u);
    // The blue half ends at 5.5 × 1.5 = 8.25 px, so x = 14 is inside the component but past its
    // drawing and stays transparent.
    EXPECT_EQ (out.getPixelAt (14, 3).getAlpha(), 0);

    const auto* pixels = s.getCachedImage().getPixelData();
    paintAt (s, 1.5f, 40, 20);
    EXPECT_EQ (s.getCachedImage().getPixelData(), pixels); // same size and scale: kept
    EXPECT_EQ (s.draws, 2);                                      // but redrawn from scratch

    paintAt (s, 2.0f, 40, 20);
    EXPECT_EQ (s.getCachedImage().getWidth(), 22);
    EXPECT_EQ (s.getCachedScale(), 2.0f);
}

TEST (XQVTempJuceSkiaComponent, ZeroSizeDropsTheImage)
{
    Swatch s;
    s.setBounds (0, 0, 10, 10);
    paintAt (s, 1.0f, 20, 20);
    ASSERT_TRUE (s.getCachedImage().isValid());

    s.setSize (0, 0);
    Image target (Image::ARGB, 20, 20, true, SoftwareImageType());
    {
        Graphics g (target);
        // Calls paint directly, so the zero-size case is reached whatever paintEntireComponent
        // does with an empty component.
        s.paint (g);
    }
    EXPECT_FALSE (s.getCachedImage().isValid());
    EXPECT_EQ (s.getCachedScale(), 1.0f);

    s.setSize (6, 6);
    // The dropped image has to come back once there is a size again: 6 × 2 = 12 px.
    paintAt (s, 2.0f, 20, 20);
    EXPECT_EQ (s.getCachedImage().getWidth(), 12);
}

TEST (XQVTempJuceSkiaComponent, DisabledParentStopsClicksAndSignals)
{
    Component parent;
    Swatch s;
    parent.addAndMakeVisible (s);
    struct Counter : XQVSignals::Trackable
    {
        int n = 0;
    } counter;
    s.enablementSignal.connect (&counter, [&counter] { ++counter.n; });
    parent.setEnabled (false);
    bool self = true, children = true;
    s.getInterceptsMouseClicks (self, children);
    // Only the parent was disabled, yet the child itself must stop taking clicks, and its signal
    // must have fired exactly once.
    EXPECT_FALSE (self);
    EXPECT_EQ (counter.n, 1);
}

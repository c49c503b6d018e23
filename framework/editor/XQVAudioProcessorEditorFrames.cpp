// The editor's frames, composed by regions on both paths. Each path keeps the frame it
// composed last and a ledger of what went into it (the artwork, the page layer, every
// sketch layer and widget, with its place and a version of its pixels); a new frame
// recomposes only the rectangles in which its ledger differs, over the artwork, from the
// cached pixels of each element, and hands only those to the window on the raster path.

#include "framework/editor/XQVAudioProcessorEditor.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/drawing/XQVRenderTarget.h"
#include "framework/drawing/XQVScissorScope.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace juce::gl;

namespace juce
{
namespace
{
    /** More regions than this are merged: each costs a pass over the frame's elements. */
    constexpr int maxRegions = 8;

    // Read from the monotonic clock, so the differences taken in the frame credit and the paint
    // timing cannot turn negative when the system time is changed.
    int64_t steadyNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    int64_t pixelsIn (const RectangleList<int>& regions) noexcept
    {
        // Summed in 64 bits and widened before the multiplication. Rectangles that overlap would
        // have their shared pixels counted twice.
        int64_t n = 0;
        for (const auto& r : regions)
            n += (int64_t) r.getWidth() * (int64_t) r.getHeight();
        return n;
    }

    /** Where the page layer shows (the pane, or the part of it above a fixed strip) in
        whole device pixels at scale. */
    Rectangle<int> paneIn (const EditorLayout& layout, float scale) noexcept
    {
        const auto pane = layout.pageLayerClip();
        // Rounded outwards, so a pixel the pane covers in part still belongs to it: 100.4 to 300.2
        // at scale 1.5 is 150.6 to 450.3, which becomes 150 to 451, 301 pixels wide.
        const auto left = (int) std::floor (pane.getX() * scale), right = (int) std::ceil (pane.getRight() * scale);
        const auto top = (int) std::floor (pane.getY() * scale), bottom = (int) std::ceil (pane.getBottom() * scale);
        return { left, top, right - left, bottom - top };
    }

    /** A framebuffer's pixels (bottom row first in GL) as an opaque JUCE image. */
    Image readFramebuffer (GLuint framebuffer, int width, int height)
    {
        // Four bytes a pixel makes every row a multiple of four, so with the pack alignment of 4
        // below the rows lie without padding and the offsets in the loop hold.
        std::vector<uint8_t> rows ((size_t) width * (size_t) height * 4);
        // The framebuffer stays bound on return, so a caller that goes on drawing has to bind its
        // own target again.
        glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

        Image frame (Image::ARGB, width, height, false, SoftwareImageType());
        Image::BitmapData bits (frame, Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* src = rows.data() + (size_t) (height - 1 - y) * (size_t) width * 4;
            auto* dst = bits.getLinePointer (y);
            for (int x = 0; x < width; ++x, src += 4, dst += 4)
            {
                // JUCE's ARGB pixels are B, G, R, A in memory.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        }
        return frame;
    }
}

//==============================================================================
bool XQVAudioProcessorEditor::takeFrameCredit()
{
    // Frames are paced by a credit that grows with elapsed time at the display's refresh rate, one
    // credit a frame. At 60 Hz, calls 8.33 ms apart add about 0.5 each, so about every second call
    // may draw. A missing display or a rate below 1 Hz leaves the last known rate in use.
    const auto now = steadyNs();
    if (const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        if (display->verticalFrequencyHz.has_value() && *display->verticalFrequencyHz >= 1.0)
            displayRefreshHz = *display->verticalFrequencyHz;
    // The cap of 2 limits the catching up after a stall: half a second at 60 Hz would earn 30
    // credits but leaves 2. The first call has no earlier time to measure from and adds nothing.
    if (lastCreditNs != 0)
        frameCredit = std::min (2.0, frameCredit + (double) (now - lastCreditNs) * 1e-9 * displayRefreshHz);
    lastCreditNs = now;
    if (frameCredit < 1.0)
        return false;
    // The fraction left over carries to the next call, so the average rate follows the display
    // even when the calls do not line up with its refreshes.
    frameCredit -= 1.0;
    return true;
}

void XQVAudioProcessorEditor::noteComposed (const RectangleList<int>& regions)
{
    composedPixels.fetch_add (pixelsIn (regions));
    framesComposed.fetch_add (1);
    {
        // The lock ends before the callback below runs, so a callback may call getLastFrameRegions
        // without locking a mutex its own thread already holds.
        const std::lock_guard<std::mutex> lock (regionsMutex);
        lastFrameRegions = regions;
    }
    if (onRegionsComposed)
        onRegionsComposed (regions);
}

RectangleList<int> XQVAudioProcessorEditor::getLastFrameRegions() const
{
    // The list is copied while the lock is held, so the caller gets one that a later frame cannot
    // change under it.
    const std::lock_guard<std::mutex> lock (regionsMutex);
    return lastFrameRegions;
}

//==============================================================================
// The raster path (message thread).

void XQVAudioProcessorEditor::drawSoftwareArtwork (int width, int height, float scale)
{
    if (! softwareLayoutImage.isValid() || softwareLayoutImage.getWidth() != width || softwareLayoutImage.getHeight() != height)
        softwareLayoutImage = Image (Image::ARGB, width, height, false, SoftwareImageType());
    {
        Image::BitmapData pixels (softwareLayoutImage, Image::BitmapData::writeOnly);
        // The multiplication repeats the grey in all three colour bytes and the top byte makes it
        // opaque: a grey of 0x20 gives 0xff202020.
        drawArtwork (pixels.data, width, height, (size_t) pixels.lineStride, false, scale, 0xff000000u | (clearGrey * 0x010101u));
    }

    // Dropped before the pixel vector is refilled, because the surface draws straight into that
    // memory and a reallocation would leave it pointing at freed storage. It also leaves no
    // surface when there are no pages.
    softwarePageSurface.reset();
    if (! hasPages())
        return;
    // As wide as the editor and the pages that lie beyond it, composed shifted in the pane.
    const auto beyond = (float) (layout.advancedArtworkSize.x - layout.openWidth);
    // With artwork 300 units wider than the open editor and a scale of 1.5, the layer is 450
    // pixels wider than the frame. Artwork that is narrower adds nothing.
    const int wide = width + (int) std::ceil (scale * std::max (0.0f, beyond));
    const auto rowBytes = (size_t) wide * 4u;
    // Zero is transparent in premultiplied pixels, so the artwork shows through wherever the page
    // layout draws nothing.
    softwarePagePixels.assign (rowBytes * (size_t) height, 0);
    softwarePageSurface = SkSurface::MakeRasterDirect (SkImageInfo::Make (wide, height, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                      softwarePagePixels.data(), rowBytes);
    if (softwarePageSurface == nullptr || softwarePageSurface->getCanvas() == nullptr)
    {
        softwarePageSurface.reset();
        return;
    }
    auto* canvas = softwarePageSurface->getCanvas();
    canvas->scale (scale, scale);
    advancedLayout->drawOnCanvas (canvas);
}

// Prepares the frame without composing it: brings the artwork, sketch and widget pixels up to
// date, then adds what changed to softwareRegions for composePendingSoftwareRegions to draw at the
// next paint.
void XQVAudioProcessorEditor::updateSoftwareFrame (bool advanceSketch)
{
    const float physical = softwarePhysicalScale > 0.0f ? softwarePhysicalScale : 1.0f;
    const int w = (int) std::ceil ((float) getWidth() * physical), h = (int) std::ceil ((float) getHeight() * physical);
    if (w <= 0 || h <= 0)
        return;
    // The physical scale sizes the image, while this one sizes what is drawn in it. An editor 1500
    // wide over a base width of 1000, at a physical scale of 2, has a 3000 pixel image and a
    // drawing scale of 3.
    const float scale = (float) getWidth() / (float) getBaseWidth (advancedPaneOpen) * physical;

    bool whole = false;
    if (! softwareFrameImage.isValid() || softwareFrameImage.getWidth() != w || softwareFrameImage.getHeight() != h)
    {
        softwareFrameImage = Image (Image::ARGB, w, h, false, SoftwareImageType());
        // The new image is allocated uncleared, and the ledger knows nothing of the lost pixels,
        // so the comparison alone could leave parts of it undrawn.
        whole = true;
    }
    if (softwareLayoutDirty || softwareLayoutScale != scale || ! softwareLayoutImage.isValid() || softwareLayoutImage.getWidth() != w
        || softwareLayoutImage.getHeight() != h)
    {
        softwareLayoutDirty = false;
        softwareLayoutScale = scale;
        drawSoftwareArtwork (w, h, scale);
        // The ledger identifies the artwork and the page layer by addresses that stay the same
        // when they are redrawn, so the version is what tells it that their pixels changed.
        ++artworkVersion;
    }
    // The sketch's pixels must be at the frame's scale before they are composed.
    advanceSketch = advanceSketch || scale != softwareScale;
    // Also read by composeSoftwareRegion, which has to place the pane and the page layer at the
    // scale their pixels were made for.
    softwareScale = scale;

    const bool sketchShown = ! modalViewer->shown.load();
    if (advanceSketch && sketchShown)
    {
        sketchHost->dispatchMeters();
        sketchHost->storePaneOffset (pageOffset);
        sketchHost->prepareFrameInSoftware (scale);
    }

    // Gathered when the list is empty and then kept, so whatever changes the set of widgets has to
    // empty the list for the change to be seen.
    if (softwareItems.empty())
    {
        std::optional<Rectangle<float>> clip;
        collectRenderItems (softwareItems, this, clip);
    }
    for (auto& item : softwareItems)
        if (item.scaffold != nullptr)
            item.scaffold->update (item.snapshot);
    for (auto& item : softwareItems)
        if (item.scaffold != nullptr)
            item.scaffold->renderRasterTree (scale);

    const Rectangle<int> bounds (0, 0, w, h);
    // Entries are added in the order in which composeSoftwareRegion draws: artwork, page layer,
    // sketch, widgets. An element drawn there but left out here could change without its area
    // being recomposed.
    nextLedger.clear();
    nextLedger.add ({ &softwareLayoutImage, bounds, {}, artworkVersion, 1.0f });
    // The offset is rounded exactly as in composeSoftwareRegion, so the entry differs when the
    // drawn pixels move: at scale 2, offsets of -10.2 and -10.1 both come to -20 and cause no
    // work.
    if (hasPages() && advancedPaneOpen && softwarePageSurface != nullptr)
        nextLedger.add ({ &softwarePageSurface, paneIn (layout, scale), { (float) roundToInt (pageOffset * scale), 0.0f }, artworkVersion, 1.0f });
    if (sketchShown)
        sketchHost->describeFrame (nextLedger);
    for (const auto& item : softwareItems)
        if (item.scaffold != nullptr)
            item.scaffold->describe (nextLedger, false);

    auto changed = whole ? RectangleList<int> (bounds) : XQVFrameLedger::changedAreas (drawnLedger, nextLedger, bounds);
    // The ledger advances here, before anything is composed, so from now on softwareRegions alone
    // remembers what is still to be drawn.
    std::swap (drawnLedger, nextLedger);
    // Added to what is pending, not put in its place: two updates may come before one paint, and
    // the second comparison no longer reports what the first one found.
    softwareRegions.add (changed);
    softwareRegions = XQVFrameLedger::simplified (softwareRegions, maxRegions);
}

// The canvas must draw into the same memory as pixels, since the artwork is copied through one and
// the layers are blended over it through the other. The region is in device pixels.
void XQVAudioProcessorEditor::composeSoftwareRegion (SkCanvas* canvas, Image::BitmapData& pixels, Rectangle<int> region)
{
    // The row copy below has no bounds of its own, so the region is cut to the image first.
    region = region.getIntersection ({ 0, 0, pixels.width, pixels.height });
    if (region.isEmpty() || ! softwareLayoutImage.isValid())
        return;

    // The artwork is opaque: copied, not blended.
    {
        const Image::BitmapData base (softwareLayoutImage, Image::BitmapData::readOnly);
        for (int y = region.getY(); y < region.getBottom(); ++y)
            std::memcpy (pixels.getPixelPointer (region.getX(), y), base.getPixelPointer (region.getX(), y), (size_t) region.getWidth() * 4);
    }

    canvas->save();
    canvas->resetMatrix();
    // Confines the layers to the pixels just reset to bare artwork. Outside them the finished
    // frame is still in place, and blending a translucent layer there again would make it denser.
    canvas->clipRect (SkRect::MakeXYWH ((float) region.getX(), (float) region.getY(), (float) region.getWidth(), (float) region.getHeight()));
    if (hasPages() && advancedPaneOpen && softwarePageSurface != nullptr)
    {
        const auto pane = paneIn (layout, softwareScale);
        canvas->save();
        canvas->clipRect (SkRect::MakeXYWH ((float) pane.getX(), (float) pane.getY(), (float) pane.getWidth(), (float) pane.getHeight()));
        softwarePageSurface->draw (canvas, (float) roundToInt (pageOffset * softwareScale), 0.0f, SkSamplingOptions(), nullptr);
        canvas->restore();
    }
    // The sketch over the artwork and under the widgets, as on the GPU path.
    if (! modalViewer->shown.load())
        sketchHost->composeInSoftware (canvas);
    for (const auto& item : softwareItems)
        if (item.scaffold != nullptr)
            item.scaffold->composeRaster (canvas, region);
    canvas->restore();
}

void XQVAudioProcessorEditor::composePendingSoftwareRegions()
{
    // The early returns, here and for a missing surface, leave the regions pending, so a later
    // paint can still compose them.
    if (softwareRegions.isEmpty() || ! softwareFrameImage.isValid())
        return;
    Image::BitmapData frame (softwareFrameImage, Image::BitmapData::readWrite);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (frame.width, frame.height, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                frame.data, (size_t) frame.lineStride);
    if (surface == nullptr || surface->getCanvas() == nullptr)
        return;
    for (const auto& region : softwareRegions)
        composeSoftwareRegion (surface->getCanvas(), frame, region);
    noteComposed (softwareRegions);
    softwareRegions.clear();
}

void XQVAudioProcessorEditor::paintSoftwareFrame (Graphics& g)
{
    const auto start = steadyNs();
    const float physical = physicalScaleOf (g);
    const int w = (int) std::ceil ((float) getWidth() * physical), h = (int) std::ceil ((float) getHeight() * physical);
    if (w <= 0 || h <= 0)
        return;
    // A paint the timer did not prepare (a new scale, the artwork invalidated, the first).
    if (physical != softwarePhysicalScale || softwareLayoutDirty || ! softwareFrameImage.isValid() || softwareFrameImage.getWidth() != w
        || softwareFrameImage.getHeight() != h)
    {
        // Stored before the update, which reads it to size the frame image.
        softwarePhysicalScale = physical;
        updateSoftwareFrame (false);
    }
    composePendingSoftwareRegions();

    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    // The image is in physical pixels, so scaling by the inverse puts them one to one on the
    // screen: at 2, an image 1600 wide covers 800 units.
    g.drawImageTransformed (softwareFrameImage, AffineTransform::scale (1.0f / physical));
    framesDrawn.fetch_add (1);
    // Adds the preparation time recorded before this paint, which is then zeroed so that the next
    // paint does not count it again.
    lastFrameDurationNs.store (softwarePrepareNs + steadyNs() - start);
    softwarePrepareNs = 0;
}

//==============================================================================
// The GPU path (render thread).

RectangleList<int> XQVAudioProcessorEditor::changedGLRegions (int width, int height, bool drawSketch)
{
    // Finds the areas to recompose and advances the ledger in the same call, so the caller must
    // compose what is returned or those changes are lost. A texture that no longer exists is left
    // out of the ledger.
    const Rectangle<int> bounds (0, 0, width, height);
    nextLedger.clear();
    if (const auto texture = artworkTexture.lock())
        nextLedger.add ({ texture.get(), bounds, {}, artworkVersion, 1.0f });
    if (hasPages() && paneShown.load())
        if (const auto texture = pageLayerTexture.lock())
        {
            // This offset stays unrounded, like the one composeGLRegion passes to drawPageLayer,
            // so a move of a fraction of a pixel counts as a change.
            const auto scale = renderContentScale * lastRenderScale;
            nextLedger.add ({ texture.get(), paneIn (layout, scale), { lastFrontList->pageOffset * scale, 0.0f }, artworkVersion, 1.0f });
        }
    if (drawSketch)
        sketchHost->describeFrame (nextLedger);
    for (const auto& item : renderItems)
        if (item.scaffold != nullptr)
            item.scaffold->describe (nextLedger, true);

    auto changed = XQVFrameLedger::changedAreas (drawnLedger, nextLedger, bounds);
    std::swap (drawnLedger, nextLedger);
    return XQVFrameLedger::simplified (changed, maxRegions);
}

void XQVAudioProcessorEditor::composeGLRegion (Rectangle<int> region, int width, int height, bool drawSketch)
{
    region = region.getIntersection ({ 0, 0, width, height });
    if (region.isEmpty())
        return;
    // GL counts rows from the bottom: a region at y 100 and 50 high in a frame 600 high starts at
    // 600 - 150 = 450. The box limits the clear as well as the draws.
    const XQVScissorScope box (Rectangle<GLint> (region.getX(), height - region.getBottom(), region.getWidth(), region.getHeight()));
    glClearColor (clearGrey / 255.0f, clearGrey / 255.0f, clearGrey / 255.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    // The artwork over the clear colour, premultiplied, with the widgets' quad.
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (const auto texture = artworkTexture.lock())
        gpuContext->quadRender().draw (*texture);
    if (hasPages())
    {
        drawPageLayer (width, height, renderContentScale * lastRenderScale, lastFrontList->pageOffset);
        // Set again after the page layer, so that the sketch does not depend on the blend state
        // left by that call.
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (drawSketch)
        sketchHost->drawLayers();

    // Premultiplied colours from here on.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (auto& item : renderItems)
        item.scaffold->compose (gpuContext.get());
    // Leaves the blend function for straight alpha behind for the drawing that follows.
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void XQVAudioProcessorEditor::composeGLFrame (int width, int height, bool drawSketch, bool composeWhole)
{
    auto target = composedTarget.lock();
    bool whole = false;
    if (target == nullptr || (int) target->width != width || (int) target->height != height || target->colourTexture == nullptr)
    {
        // A target of another size cannot be reused, and its replacement starts without the kept
        // frame, so everything has to be composed into it.
        retireGpuObject (composedTarget);
        target = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, (float) width, (float) height);
        target->create();
        gpuContext->track (target);
        composedTarget = target;
        whole = true;
    }

    // Called even when the result is about to be replaced by the whole frame, because it also
    // brings the ledger up to date for the next comparison.
    auto regions = changedGLRegions (width, height, drawSketch);
    if (whole)
        regions = RectangleList<int> (Rectangle<int> (0, 0, width, height));
    // With nothing changed the target is left as it is, and the kept frame still goes to the
    // window below.
    if (! regions.isEmpty())
    {
        gpuContext->pushRenderTarget (target.get());
        for (const auto& region : regions)
            composeGLRegion (region, width, height, drawSketch);
        gpuContext->popRenderTarget();
        noteComposed (regions);
    }

    // The kept frame onto the window, whose buffer holds nothing of it after a swap.
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (target->colourTexture != nullptr)
        gpuContext->quadRender().draw (*target->colourTexture);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (composeWhole)
    {
        // The same moment composed at once, for the tests that hold the regions to it.
        auto reference = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, (float) width, (float) height);
        reference->create();
        gpuContext->track (reference);
        gpuContext->pushRenderTarget (reference.get());
        // Calls the same composition with a single region and leaves the ledger alone, so a
        // difference between the two images comes from how the regions were chosen or clipped.
        composeGLRegion ({ 0, 0, width, height }, width, height, drawSketch);
        // Read before the target is popped, as the read changes the framebuffer binding.
        capturedWhole = readFramebuffer (reference->framebuffer, width, height);
        gpuContext->popRenderTarget();
        reference->retired.exchange (true);
    }
}

void XQVAudioProcessorEditor::captureGLFrame (int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // Framebuffer 0 is the window's own, so this captures what was drawn there and not the kept
    // target. The image is stored before the signal, so a waiting thread finds it in place.
    capturedFrame = readFramebuffer (0, width, height);
    captureDone.signal();
}

//==============================================================================
std::pair<Image, Image> XQVAudioProcessorEditor::captureFrameAndWhole (int timeoutMs)
{
    if (renderMode.load() == renderSoftware && openGLContext.isAttached())
        switchToSoftware();
    if (renderMode.load() == renderSoftware || ! openGLContext.isAttached())
    {
        // What the window shows once the regions pending now are composed, and the same
        // state composed at once into an image of its own.
        auto shown = captureFrame (timeoutMs);
        // Without a kept frame there is no size to compose the whole at, so the second image comes
        // back invalid.
        if (! softwareFrameImage.isValid())
            return { shown, {} };
        Image whole (Image::ARGB, softwareFrameImage.getWidth(), softwareFrameImage.getHeight(), false, SoftwareImageType());
        {
            Image::BitmapData pixels (whole, Image::BitmapData::readWrite);
            auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (pixels.width, pixels.height, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                        pixels.data, (size_t) pixels.lineStride);
            if (surface != nullptr && surface->getCanvas() != nullptr)
                composeSoftwareRegion (surface->getCanvas(), pixels, { 0, 0, pixels.width, pixels.height });
        }
        // Copied because JUCE images share their pixels, and the next composed region would
        // otherwise change the image already returned.
        return { softwareFrameImage.createCopy(), whole };
    }

    // Emptied first, so a capture that does not complete returns an invalid image here instead of
    // the one from an earlier call.
    capturedWhole = {};
    // Raised before the capture is asked for, so that the frame being captured can also compose
    // the whole, and lowered afterwards to spare later frames the second composition.
    wholeRequested.store (true);
    auto shown = captureFrame (timeoutMs);
    wholeRequested.store (false);
    return { shown, capturedWhole };
}
}

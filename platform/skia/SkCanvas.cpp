/*
 * Draws Skia-style canvas calls through JUCE's low-level graphics contexts, either on a device's
 * own context or in off-screen ARGB layers. A stack of records carries the matrix and the clip,
 * and a second stack holds the open layers, the last of which receives the drawing. Shapes become
 * JUCE paths and take the cheapest route their paint permits: a direct fill, or an 8-bit coverage
 * mask that is coloured and blended pixel by pixel. Clips are recorded in device coordinates, so
 * they can be replayed into a new layer, a temporary mask or a device context that was remade.
 * Saves and restores must stay paired on both the record stack and the JUCE context, and a layer's
 * record has to come off before the layer is composited.
 */
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkBlur.h"
#include "platform/skia/SkDevice.h"
#include "platform/skia/SkJuceBridge.h"
#include "platform/skia/SkPixelConvert.h"
#include "platform/skia/SkSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    // One clip call, kept in device coordinates with the matrix of that moment already applied, so
    // it can be replayed into another context after the matrix has changed.
    struct ClipOp
    {
        juce::Path path;  // device coordinates
        SkRect deviceRect; // exact device rectangle when isRect
        bool isRect = false;
        bool antiAlias = false;
        // For an inverse path this holds the opposite of what the caller passed, because clipPath
        // turns the inversion into the operation.
        SkClipOp op = SkClipOp::kIntersect;
    };

    // One entry of the save stack. A save copies the entry below it, so clips holds the complete
    // list from the base up and not just what was added since that save.
    struct MCRec
    {
        SkMatrix matrix;
        std::vector<ClipOp> clips;
        // Whole-pixel box around the clip. Difference clips leave it as it is, so it may be larger
        // than the true clip; the exact shape is in clips.
        SkIRect clipBounds;
        bool clipIsDeviceRect = true; // every clip so far is an intersected whole-pixel rectangle
        bool opensLayer = false;
        // Set when save() found a context to save on. A layer with no area has none, and restore()
        // then has no saved JUCE state to take back.
        bool savedOnTarget = false;
        // Generation of the device context that took the saveState, or -1 when the save was made
        // inside a layer. restore() compares it to learn whether that saved state still exists.
        int baseGeneration = -1;
    };

    // An off-screen drawing surface opened by pushLayer and composited by popLayer. When bounds is
    // empty, image stays invalid and ctx stays null, so code that uses them must test for this or
    // depend on the empty clip bounds.
    struct Layer
    {
        juce::Image image;
        std::unique_ptr<juce::LowLevelGraphicsContext> ctx;
        SkIRect bounds;  // device
        SkIRect content; // device; what clamped image filters extend from
        SkPaint paint;
        SkMatrix matrix; // at saveLayer
    };

    // Where a draw goes at this moment. The pointers are borrowed from the device or the layer
    // stack, so a Target must not be kept across a push or pop of a layer. layer is null for the
    // device itself, and toCtx takes device coordinates to the context's own.
    struct Target
    {
        juce::LowLevelGraphicsContext* ctx;
        juce::AffineTransform toCtx;
        Layer* layer;
    };

    SkMatrix toSk (const juce::AffineTransform& t)
    {
        return SkMatrix::MakeAll (t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12);
    }

    SkRect toSk (const juce::Rectangle<float>& r)
    {
        return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    juce::Path rectPath (const SkIRect& r)
    {
        juce::Path p;
        p.addRectangle ((float) r.fLeft, (float) r.fTop, (float) r.width(), (float) r.height());
        return p;
    }

    juce::Rectangle<int> toJuceInt (const SkIRect& r) { return { r.fLeft, r.fTop, r.width(), r.height() }; }

    // Float rectangles kept within int range before rounding; empty when not finite.
    SkRect clampedForRounding (const SkRect& r)
    {
        // Up to 2^24 = 16777216 a float still holds each whole number exactly, and sizes or
        // outsets computed later from such edges stay well inside int.
        constexpr float limit = 1 << 24;
        return SkRect::MakeLTRB (std::clamp (r.fLeft, -limit, limit), std::clamp (r.fTop, -limit, limit),
                                 std::clamp (r.fRight, -limit, limit), std::clamp (r.fBottom, -limit, limit));
    }

    // The finite test has to come before the clamp: NaN compares false with both limits and would
    // pass through to the integer conversion.
    SkIRect safeRoundOut (const SkRect& r) { return r.isFinite() ? clampedForRounding (r).roundOut() : SkIRect(); }
    SkIRect safeRound (const SkRect& r) { return r.isFinite() ? clampedForRounding (r).round() : SkIRect(); }

    bool isWholePixels (const SkRect& r)
    {
        return r.fLeft == std::floor (r.fLeft) && r.fTop == std::floor (r.fTop) && r.fRight == std::floor (r.fRight) && r.fBottom == std::floor (r.fBottom);
    }

    juce::Graphics::ResamplingQuality qualityFor (const SkSamplingOptions& s)
    {
        // Cubic sampling takes precedence, whatever the filter field says.
        if (s.useCubic)
            return juce::Graphics::highResamplingQuality;
        return s.filter == SkFilterMode::kLinear ? juce::Graphics::mediumResamplingQuality : juce::Graphics::lowResamplingQuality;
    }

    // Joins and caps without a case of their own fall to mitered and butt. The width is in the
    // units of the path that is stroked, which is device space for hairlines and local space
    // otherwise.
    juce::PathStrokeType strokeTypeFor (const SkPaint& paint, float width)
    {
        const auto joint = paint.getStrokeJoin() == SkPaint::kRound_Join   ? juce::PathStrokeType::curved
                           : paint.getStrokeJoin() == SkPaint::kBevel_Join ? juce::PathStrokeType::beveled
                                                                            : juce::PathStrokeType::mitered;
        const auto cap = paint.getStrokeCap() == SkPaint::kRound_Cap    ? juce::PathStrokeType::rounded
                         : paint.getStrokeCap() == SkPaint::kSquare_Cap ? juce::PathStrokeType::square
                                                                         : juce::PathStrokeType::butt;
        return { width, joint, cap };
    }

    // Premultiplied blend of one channel, s and d in 0..1, with alphas sa and da.
    float blendChannel (SkBlendMode mode, float s, float d, float sa, float da)
    {
        switch (mode)
        {
            case SkBlendMode::kClear:    return 0;
            case SkBlendMode::kSrc:      return s;
            case SkBlendMode::kDst:      return d;
            // For example, a half-covering source with s = 0.5 and sa = 0.5 over d = 1 gives 0.5 +
            // 1 × 0.5 = 1.
            case SkBlendMode::kSrcOver:  return s + d * (1 - sa);
            case SkBlendMode::kDstOver:  return d + s * (1 - da);
            case SkBlendMode::kSrcIn:    return s * da;
            case SkBlendMode::kDstIn:    return d * sa;
            case SkBlendMode::kSrcOut:   return s * (1 - da);
            case SkBlendMode::kDstOut:   return d * (1 - sa);
            case SkBlendMode::kSrcATop:  return s * da + d * (1 - sa);
            case SkBlendMode::kDstATop:  return d * sa + s * (1 - da);
            case SkBlendMode::kXor:      return s * (1 - da) + d * (1 - sa);
            // The sum of two premultiplied values can pass 1, as with 0.7 + 0.6, so it is held at
            // 1.
            case SkBlendMode::kPlus:     return std::min (1.0f, s + d);
            case SkBlendMode::kModulate: return s * d;
            case SkBlendMode::kScreen:   return s + d - s * d;
        }
        // A mode without a case above acts like kSrc.
        return s;
    }

    // Runs the filter over the image in place, a row at a time, through a float buffer. The image
    // must have four bytes a pixel in JUCE's premultiplied order, because pixels are addressed as
    // x * 4 without a look at the stride.
    void applyColorFilter (juce::Image& image, const SkColorFilter& filter)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        std::vector<float> row ((size_t) data.width * 4);
        for (int y = 0; y < data.height; ++y)
        {
            uint8_t* p = data.getLinePointer (y);
            for (int x = 0; x < data.width; ++x)
            {
                const uint8_t* px = p + x * 4;
                // A pixel of zero alpha has no colour to recover, so its colour is handed to the
                // filter as 0 and the division is avoided.
                const float a = px[3] / 255.0f;
                float* f = row.data() + x * 4;
                // BGRA premultiplied to RGBA unpremultiplied.
                f[0] = a > 0 ? px[2] / 255.0f / a : 0;
                f[1] = a > 0 ? px[1] / 255.0f / a : 0;
                f[2] = a > 0 ? px[0] / 255.0f / a : 0;
                f[3] = a;
            }
            filter.filterSpan (row.data(), data.width);
            for (int x = 0; x < data.width; ++x)
            {
                uint8_t* px = p + x * 4;
                const float* f = row.data() + x * 4;
                // Alpha is limited before the colours are multiplied by it, so a stored colour
                // byte cannot exceed the alpha byte and the pixel stays validly premultiplied even
                // if the filter returns values outside 0 to 1.
                const float a = std::clamp (f[3], 0.0f, 1.0f);
                px[2] = (uint8_t) std::lround (std::clamp (f[0], 0.0f, 1.0f) * a * 255.0f);
                px[1] = (uint8_t) std::lround (std::clamp (f[1], 0.0f, 1.0f) * a * 255.0f);
                px[0] = (uint8_t) std::lround (std::clamp (f[2], 0.0f, 1.0f) * a * 255.0f);
                px[3] = (uint8_t) std::lround (a * 255.0f);
            }
        }
    }
}

//==============================================================================
struct SkCanvas::Impl
{
    // raster is found by a cast and stays null for other devices; blitOver needs it to reach the
    // pixel memory directly.
    explicit Impl (skdevice::Device& d) : device (d), raster (dynamic_cast<skdevice::RasterDevice*> (&d))
    {
        MCRec base;
        base.clipBounds = SkIRect::MakeWH (d.width, d.height);
        // This base record stays for the canvas's whole life, since restore() refuses to pop it.
        // That is why top() can use back() without a test.
        stack.push_back (std::move (base));
    }

    // Borrowed, not owned: the device must outlive the canvas, whose destructor may still draw
    // layers into it.
    skdevice::Device& device;
    skdevice::RasterDevice* raster; // null for a GPU device
    std::vector<MCRec> stack;

    /** What a blurred coverage mask was made from. */
    struct MaskKey
    {
        juce::Path geometry;
        juce::AffineTransform toDevice;
        // Part of the key because the mask was cut to this rectangle. The same shape under another
        // clip may have been cut elsewhere and must not match.
        SkIRect area {};
        float sigma = 0;
        SkBlurStyle style = kNormal_SkBlurStyle;
        bool inverse = false, antiAlias = false;

        bool operator== (const MaskKey& o) const
        {
            // The cheap fields are compared first, so the paths are walked point by point only
            // when the rest agrees.
            return sigma == o.sigma && style == o.style && inverse == o.inverse && antiAlias == o.antiAlias && area == o.area
                   && toDevice == o.toDevice && geometry == o.geometry;
        }
    };
    // An unused slot has sigma 0 in its key. Lookups are made for sigma above 0, so such a slot
    // does not match.
    struct KeptMask
    {
        MaskKey key;
        juce::Image mask;
    };
    // Filled in turn through nextMaskSlot: after the eighth mask the ninth overwrites slot 0, the
    // one stored longest ago, however recently it was used.
    std::array<KeptMask, 8> blurredMasks;
    size_t nextMaskSlot = 0;
    std::vector<std::unique_ptr<Layer>> layers;
    // Generation of the device context into which the base clips were last put. target() replays
    // the clips when it differs from the device's, and restore() sets it to -1 to bring that
    // about.
    int appliedGeneration = -1;

    // The reference is into a vector, so it is invalid after a save, restore or layer push. Copy
    // the record first when the stack is about to change.
    MCRec& top() { return stack.back(); }
    const MCRec& top() const { return stack.back(); }
    bool clipEmpty() const { return top().clipBounds.isEmpty(); }

    // Device rectangle that the current target covers: the innermost layer's bounds, or the whole
    // device when no layer is open.
    SkIRect targetBounds() const
    {
        return layers.empty() ? SkIRect::MakeWH (device.width, device.height) : layers.back()->bounds;
    }

    // The state whose clip the base context must hold: the last one before the first layer.
    const MCRec& baseRec() const
    {
        // The record at index 0 does not open a layer, so a match has i of at least 1 and stack[i
        // - 1] exists. With no layer open the newest record is the answer.
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i].opensLayer)
                return stack[i - 1];
        return stack.back();
    }

    // Call this before using or saving the device context, as it also brings the clip up to date.
    // The ctx it returns is null for a layer without area.
    Target target()
    {
        if (! layers.empty())
        {
            auto& l = *layers.back();
            // Layer pixels start at bounds' corner: with bounds starting at x = 90, device x = 100
            // becomes x = 10 in the layer's context.
            return { l.ctx.get(), juce::AffineTransform::translation ((float) -l.bounds.fLeft, (float) -l.bounds.fTop), &l };
        }
        // The context is fetched before its generation is read, so that a context made by this
        // very call is noticed by the comparison below.
        auto& ctx = device.context();
        if (device.contextGeneration() != appliedGeneration)
        {
            // A fresh context: bring back the clip (saved JUCE states are gone with the old one).
            appliedGeneration = device.contextGeneration();
            // All clips go into one JUCE state, with no saveState between them. A later restore
            // therefore cannot pop back to an earlier clip and has to rebuild instead.
            for (const auto& op : baseRec().clips)
                applyClip (ctx, device.baseTransform(), op, SkIRect::MakeWH (device.width, device.height));
        }
        return { &ctx, device.baseTransform(), nullptr };
    }

    // Narrows ctx by one recorded clip. area is the device rectangle of the target; the mask route
    // below describes the clip only inside it, so it has to span whatever may be drawn through
    // ctx.
    static void applyClip (juce::LowLevelGraphicsContext& ctx, const juce::AffineTransform& toCtx, const ClipOp& op, const SkIRect& area)
    {
        // A clip with no partly covered pixels can use JUCE's integer rectangle clip. An
        // anti-aliased rectangle qualifies when its edges already lie on whole pixels.
        if (op.isRect && op.op == SkClipOp::kIntersect && (! op.antiAlias || isWholePixels (op.deviceRect)))
        {
            SkRect r = op.deviceRect;
            if (! op.antiAlias)
                r = SkRect::Make (safeRound (r));
            // Rounding is done in device space before the mapping, so the same pixels are chosen
            // whether the clip goes to the device, a layer or a mask.
            const auto mapped = toSk (juce::Rectangle<float>::leftTopRightBottom (r.fLeft, r.fTop, r.fRight, r.fBottom)
                                          .transformedBy (toCtx));
            ctx.clipToRectangle (toJuceInt (safeRound (mapped)));
            return;
        }
        if (op.op == SkClipOp::kIntersect && op.antiAlias)
        {
            ctx.clipToPath (op.path, toCtx);
            return;
        }
        // Aliased paths and differences clip through a mask over the target's area.
        if (area.isEmpty())
        {
            // An empty area cannot carry a mask image, so the clip is closed completely.
            ctx.clipToRectangle ({});
            return;
        }
        juce::Image mask (juce::Image::SingleChannel, area.width(), area.height(), true, juce::SoftwareImageType());
        {
            // The renderer lives in its own block, so it is finished with the mask before the
            // pixels are read below.
            juce::LowLevelGraphicsSoftwareRenderer r (mask);
            r.setFill (juce::Colours::white);
            // An aliased rectangle is drawn from its rounded edges, so a difference removes
            // exactly the pixels that an intersection with the same rectangle would keep.
            if (op.isRect && ! op.antiAlias)
                r.fillPath (rectPath (safeRound (op.deviceRect)), juce::AffineTransform::translation ((float) -area.fLeft, (float) -area.fTop));
            else
                r.fillPath (op.path, juce::AffineTransform::translation ((float) -area.fLeft, (float) -area.fTop));
        }
        {
            juce::Image::BitmapData bd (mask, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < bd.height; ++y)
            {
                uint8_t* p = bd.getLinePointer (y);
                for (int x = 0; x < bd.width; ++x)
                {
                    // Coverage 128 becomes 255 for an aliased clip and 127 becomes 0; a difference
                    // then flips these to 0 and 255. An anti-aliased difference keeps soft edges:
                    // 64 becomes 191.
                    uint8_t v = p[x * bd.pixelStride];
                    if (! op.antiAlias)
                        v = v >= 128 ? 255 : 0;
                    if (op.op == SkClipOp::kDifference)
                        v = (uint8_t) (255 - v);
                    p[x * bd.pixelStride] = v;
                }
            }
        }
        // The mask's pixel (0, 0) stands for area's corner, so it is first moved to its place in
        // device space and then into the context's space.
        ctx.clipToImageAlpha (mask, juce::AffineTransform::translation ((float) area.fLeft, (float) area.fTop).followedBy (toCtx));
    }

    //==========================================================================
    SkIRect affected (const SkRect& deviceBounds) const
    {
        // Gives the pixels a draw with these bounds may touch, cut to the clip and the target.
        // Bounds that are not finite give an empty result, and withTarget then skips the draw.
        SkIRect r = safeRoundOut (deviceBounds);
        if (r.isEmpty() && ! deviceBounds.isFinite())
            return {};
        // The extra pixel also keeps flat shapes alive: a horizontal edge with y from 5 to 5 has
        // no height, but becomes 4 to 6 here.
        r = r.makeOutset (1, 1);
        if (! r.intersect (top().clipBounds))
            return {};
        if (! r.intersect (targetBounds()))
            return {};
        return r;
    }

    /** Runs fn on the current target. Pixel-order draws (images the caller gave) get
        the device's memory in JUCE's order around them; colour draws instead swap the
        colours they use (swapColours), which blends identically per channel. */
    template <typename Fn>
    void withTarget (const SkIRect& area, Fn&& fn, bool pixelOrder = true)
    {
        // With nothing to touch, fn is not called at all, so it must not hold work the caller
        // depends on.
        if (area.isEmpty())
            return;
        Target t = target();
        // Layers hold JUCE's own channel order, so an exchange is needed only when drawing
        // straight on a device that stores red and blue the other way round.
        const bool swapAround = pixelOrder && t.layer == nullptr && device.swapsRedBlue();
        if (swapAround)
            device.beginDraw (area);
        fn (t);
        if (swapAround)
            device.endDraw (area);
    }

    /** Whether colours drawn into target must have red and blue exchanged. */
    bool swapsColours (const Target& t) const { return t.layer == nullptr && device.swapsRedBlue(); }

    // Applying this twice gives the first colour back, so a fill must pass through it once per
    // draw.
    static juce::Colour swapped (juce::Colour c)
    {
        return juce::Colour (c.getBlue(), c.getGreen(), c.getRed(), c.getAlpha());
    }

    // Changes the fill in place, and a fill that holds an image is left as it is. Callers build a
    // fresh fill for the target before this, so the exchange does not add up.
    static void swapColours (juce::FillType& fill)
    {
        if (fill.isColour())
            fill.colour = swapped (fill.colour);
        else if (fill.isGradient())
            for (int i = 0; i < fill.gradient->getNumColours(); ++i)
                fill.gradient->setColour (i, swapped (fill.gradient->getColour (i)));
    }

    // Makes the JUCE fill in the space of the context that toCtx leads to. It returns false when
    // the shader has no JUCE equivalent, and the caller must then choose another route.
    bool makeFill (const SkPaint& paint, const juce::AffineTransform& toCtx, juce::FillType& fill) const
    {
        if (auto* shader = paint.getShader())
        {
            // Concat applies its right-hand matrix first: shader coordinates go through the canvas
            // matrix to device space and then through toCtx.
            if (! shader->asJuceFill (SkMatrix::Concat (toSk (toCtx), top().matrix), fill))
                return false;
            // The shader supplies the colours, so the paint's alpha has to be added separately. In
            // the plain colour below it is already part of the colour.
            fill.setOpacity (paint.getAlphaf());
            return true;
        }
        fill = juce::FillType (skjuce::toJuce (paint.getColor4f()));
        return true;
    }

    // The paint's colour or shader over area, colour-filtered, premultiplied.
    juce::Image sourceImage (const SkPaint& paint, const SkIRect& area)
    {
        juce::Image img (juce::Image::ARGB, area.width(), area.height(), true, juce::SoftwareImageType());
        juce::LowLevelGraphicsSoftwareRenderer r (img);
        juce::FillType fill;
        const auto toLocal = juce::AffineTransform::translation ((float) -area.fLeft, (float) -area.fTop);
        // A shader that cannot be made into a JUCE fill is replaced here by the paint's plain
        // colour, so there is an image to composite in each case.
        if (! makeFill (paint, toLocal, fill))
            fill = juce::FillType (skjuce::toJuce (paint.getColor4f()));
        r.setFill (fill);
        r.fillRect (juce::Rectangle<int> (0, 0, area.width(), area.height()), false);
        // The filter sees the colour before coverage is applied. Filtering afterwards would treat
        // soft edge pixels as if they were translucent colour.
        if (auto* cf = paint.getColorFilter())
            applyColorFilter (img, *cf);
        return img;
    }

    // Coverage of the clip over area, or an invalid image when the clip covers all of it.
    juce::Image clipCoverage (const SkIRect& area)
    {
        const auto& rec = top();
        // The invalid image tells blendPixels to skip the multiplication. This holds because
        // callers have already cut area to clipBounds, which is the exact clip in this case.
        if (rec.clipIsDeviceRect)
            return {};
        juce::Image cov (juce::Image::SingleChannel, area.width(), area.height(), true, juce::SoftwareImageType());
        juce::LowLevelGraphicsSoftwareRenderer r (cov);
        const auto toLocal = juce::AffineTransform::translation ((float) -area.fLeft, (float) -area.fTop);
        // Replaying the clips into a blank mask and filling it with white leaves the combined
        // coverage, including soft edges, as bytes.
        for (const auto& op : rec.clips)
            applyClip (r, toLocal, op, area);
        r.setFill (juce::Colours::white);
        r.fillRect (juce::Rectangle<int> (0, 0, area.width(), area.height()), false);
        return cov;
    }

    // Copies area into tightly packed rows of four bytes a pixel. area must lie inside the
    // target's bounds, since the layer route turns it directly into a sub-rectangle of the image.
    void readTarget (const SkIRect& area, std::vector<uint8_t>& out)
    {
        out.resize ((size_t) area.width() * (size_t) area.height() * 4);
        const size_t row = (size_t) area.width() * 4;
        if (layers.empty())
        {
            device.readArea (area, out.data(), row);
            return;
        }
        auto& l = *layers.back();
        juce::Image::BitmapData bd (l.image, area.fLeft - l.bounds.fLeft, area.fTop - l.bounds.fTop, area.width(), area.height(),
                                    juce::Image::BitmapData::readOnly);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy (out.data() + (size_t) y * row, bd.getLinePointer (y), row);
    }

    // The counterpart of readTarget, with the same row layout. It overwrites the whole area, so
    // the buffer must hold valid pixels even where nothing was blended.
    void writeTarget (const SkIRect& area, const std::vector<uint8_t>& in)
    {
        const size_t row = (size_t) area.width() * 4;
        if (layers.empty())
        {
            device.writeArea (area, in.data(), row);
            return;
        }
        auto& l = *layers.back();
        juce::Image::BitmapData bd (l.image, area.fLeft - l.bounds.fLeft, area.fTop - l.bounds.fTop, area.width(), area.height(),
                                    juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy (bd.getLinePointer (y), in.data() + (size_t) y * row, row);
    }

    /** dst = lerp (dst, mode (src, dst), coverage × clip) over area; src is premultiplied
        ARGB of area's size, coverage (optional) an 8-bit mask placed at coverageOrigin. */
    void blendPixels (const juce::Image& src, const juce::Image* coverage, SkIPoint coverageOrigin, const SkIRect& area, SkBlendMode mode)
    {
        if (area.isEmpty())
            return;
        // Direct memory access bypasses the context's clip, so the clip is brought in here as
        // coverage.
        const auto clipCov = clipCoverage (area);
        std::vector<uint8_t> dst;
        readTarget (area, dst);
        const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
        std::optional<juce::Image::BitmapData> c, k;
        if (coverage != nullptr)
            c.emplace (*coverage, juce::Image::BitmapData::readOnly);
        if (clipCov.isValid())
            k.emplace (clipCov, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < area.height(); ++y)
        {
            const uint8_t* sp = s.getLinePointer (y);
            uint8_t* dp = dst.data() + (size_t) y * (size_t) area.width() * 4;
            for (int x = 0; x < area.width(); ++x, sp += 4, dp += 4)
            {
                float cov = 1;
                if (c)
                {
                    // Moves from area's pixels to the mask's: with area starting at x = 30 and the
                    // mask at x = 20, the first pixel reads mask column 10. Outside the mask the
                    // coverage is 0.
                    const int cx = area.fLeft + x - coverageOrigin.fX, cy = area.fTop + y - coverageOrigin.fY;
                    cov = (cx >= 0 && cy >= 0 && cx < c->width && cy < c->height) ? *c->getPixelPointer (cx, cy) / 255.0f : 0.0f;
                }
                if (k)
                    cov *= *k->getPixelPointer (x, y) / 255.0f;
                if (cov <= 0)
                    continue;
                // Both alphas are read before the loop over channels writes to dp, because the
                // blend of each colour channel needs the destination's old alpha.
                const float sa = sp[3] / 255.0f, da = dp[3] / 255.0f;
                for (int ch = 0; ch < 4; ++ch)
                {
                    const float sv = sp[ch] / 255.0f, dv = dp[ch] / 255.0f;
                    // For the alpha channel the alphas themselves are the values to blend, so one
                    // formula serves all four channels.
                    const float b = ch == 3 ? blendChannel (mode, sa, da, sa, da) : blendChannel (mode, sv, dv, sa, da);
                    // Coverage moves the pixel part of the way to the blended result: with
                    // kDstOut, an opaque source and coverage 0.5, a value of 200 blends to 0 and
                    // is stored as 100.
                    dp[ch] = (uint8_t) std::lround (std::clamp (dv + (b - dv) * cov, 0.0f, 1.0f) * 255.0f);
                }
            }
        }
        writeTarget (area, dst);
    }

    //==========================================================================
    /** Draws coverage (an 8-bit mask at maskRect) in the paint's colour. */
    void compositeCoverage (const juce::Image& mask, const SkIRect& maskRect, const SkPaint& paint)
    {
        // area shrinks to what is visible while maskRect keeps the mask's position. The difference
        // between their corners is the offset into the mask.
        SkIRect area = maskRect;
        if (! area.intersect (top().clipBounds) || ! area.intersect (targetBounds()))
            return;
        // Colour times coverage, rounded here: JUCE's mask clip truncates, which would lose
        // the faint tails of a blur.
        const auto mode = paint.getBlendMode_or (SkBlendMode::kSrcOver);
        auto src = sourceImage (paint, area);
        if (mode == SkBlendMode::kSrcOver)
        {
            {
                juce::Image::BitmapData sd (src, juce::Image::BitmapData::readWrite);
                const juce::Image::BitmapData md (mask, juce::Image::BitmapData::readOnly);
                for (int y = 0; y < area.height(); ++y)
                {
                    const uint8_t* m = md.getPixelPointer (area.fLeft - maskRect.fLeft, area.fTop - maskRect.fTop + y);
                    uint8_t* p = sd.getLinePointer (y);
                    for (int x = 0; x < area.width(); ++x, p += 4)
                    {
                        // Rounded p × m / 255.
                        const unsigned cov = m[x * md.pixelStride];
                        // Premultiplied pixels need alpha and colours scaled alike. With p = 200,
                        // cov = 128 gives 25728, then (25728 + 100) >> 8 = 100, and cov = 255
                        // gives 200 back unchanged.
                        for (int ch = 0; ch < 4; ++ch)
                        {
                            const unsigned prod = p[ch] * cov + 128;
                            p[ch] = (uint8_t) ((prod + (prod >> 8)) >> 8);
                        }
                    }
                }
            }
            drawPixelsOver (src, area, 1.0f, juce::Graphics::lowResamplingQuality);
            return;
        }
        // Other modes cannot have coverage multiplied into the source: kSrc, for instance, would
        // erase the destination around soft edges. blendPixels uses coverage as the weight between
        // old and new instead.
        blendPixels (src, &mask, { maskRect.fLeft, maskRect.fTop }, area, mode);
    }

    /** Src-over of a whole ARGB image at a whole-pixel device offset, at full opacity, under
        a clip that is one device rectangle: straight into the target's memory with the
        toolkit's own per-pixel blend, which is what its image fill does for such a draw
        (the first pixel of each run and the rest alike at full opacity), without building
        an edge table. Into RGBA memory the source is read with red and blue exchanged,
        which blends the same per channel as swapping the target around the draw. False
        when the draw needs the general path. */
    bool blitOver (const juce::Image& img, int dx, int dy)
    {
        // The copy below knows no clip shape, so clipBounds must be the exact clip. Each return of
        // false in this method comes before the first write, which lets the caller start the
        // general route on untouched pixels.
        if (! top().clipIsDeviceRect || ! img.isValid() || img.getFormat() != juce::Image::ARGB)
            return false;
        if (layers.empty() && raster == nullptr)
            return false;
        SkIRect area = SkIRect::MakeXYWH (dx, dy, img.getWidth(), img.getHeight());
        // Returns true although nothing was drawn: the image is wholly outside, so the draw is
        // complete and needs no other route.
        if (! area.intersect (top().clipBounds) || ! area.intersect (targetBounds()))
            return true;

        // These describe the destination memory for both cases: its first byte, its row length,
        // the device position of its first pixel and its channel order.
        uint8_t* base = nullptr;
        size_t stride = 0;
        SkIPoint origin {};
        bool swap = false;
        std::optional<juce::Image::BitmapData> layerData;
        if (! layers.empty())
        {
            auto& l = *layers.back();
            if (! l.image.isValid())
                return false;
            layerData.emplace (l.image, juce::Image::BitmapData::readWrite);
            if (layerData->pixelStride != 4)
                return false;
            base = layerData->data;
            stride = (size_t) layerData->lineStride;
            origin = { l.bounds.fLeft, l.bounds.fTop };
        }
        else
        {
            base = raster->pixelData();
            stride = raster->rowBytes();
            swap = raster->swapsRedBlue();
        }

        // Opens just the visible part of the image, so s[0] in the loop belongs to the pixel at
        // area's left edge even if the image starts outside the clip.
        const juce::Image::BitmapData src (img, area.fLeft - dx, area.fTop - dy, area.width(), area.height());
        if (src.pixelStride != 4)
            return false;
        for (int y = 0; y < area.height(); ++y)
        {
            const auto* s = reinterpret_cast<const juce::PixelARGB*> (src.getLinePointer (y));
            auto* d = reinterpret_cast<juce::PixelARGB*> (base + (size_t) (area.fTop - origin.fY + y) * stride
                                                          + (size_t) (area.fLeft - origin.fX) * 4);
            for (int x = 0; x < area.width(); ++x)
            {
                // Runs of transparent pixels, two at a time.
                if (x + 2 <= area.width())
                {
                    // Eight bytes hold two pixels. The copy by memcpy avoids reading the pixels
                    // through a pointer of another type or with the wrong alignment.
                    uint64_t two;
                    std::memcpy (&two, s + x, sizeof (two));
                    if (two == 0)
                    {
                        // This increment together with the loop's own passes both pixels.
                        ++x;
                        continue;
                    }
                }
                auto p = s[x];
                const auto a = p.getAlpha();
                // A pixel with zero alpha but colour left in it is still blended, because in
                // premultiplied form such colour adds light to the destination.
                if (a == 0 && p.getNativeARGB() == 0)
                    continue;
                // The PixelARGB constructor takes alpha, red, green, blue, so passing blue second
                // and red last makes the exchange.
                if (swap)
                    p = juce::PixelARGB (a, p.getBlue(), p.getGreen(), p.getRed());
                // At full alpha nothing of the destination remains, so a plain store equals the
                // blend.
                if (a == 255)
                    d[x] = p;
                else
                    d[x].blend (p);
            }
        }
        if (layers.empty())
            raster->pixelsChanged();
        return true;
    }

    /** Draws a temporary image of area's size at area, src-over, with opacity (the
        image may be changed: into RGBA memory it is drawn with red and blue swapped). */
    void drawPixelsOver (juce::Image& img, const SkIRect& area, float opacity, juce::Graphics::ResamplingQuality q)
    {
        // clipped limits the pixels announced to withTarget, while the image is still placed by
        // area's corner. Placing it by clipped would shift the picture when the clip cuts off its
        // left or top.
        SkIRect clipped = area;
        if (! clipped.intersect (top().clipBounds))
            return;
        if (opacity >= 1.0f && blitOver (img, area.fLeft, area.fTop))
            return;
        withTarget (clipped, [&] (Target& t)
        {
            if (swapsColours (t))
            {
                // The image itself is exchanged rather than the target, which is why its contents
                // must not be used again after this call.
                juce::Image::BitmapData bd (img, juce::Image::BitmapData::readWrite);
                skpixels::swapRedBlue (bd.data, bd.width, bd.height, (size_t) bd.lineStride);
            }
            t.ctx->setInterpolationQuality (q);
            t.ctx->setFill (juce::Colours::black.withAlpha (opacity));
            t.ctx->drawImage (img, juce::AffineTransform::translation ((float) area.fLeft, (float) area.fTop).followedBy (t.toCtx));
        }, false);
    }

    /** Fills geometry (geomToDevice maps it into device space) with the paint. */
    /** The device rectangle a geometry covers when it is one with its edges along the axes
        (four corners joined by lines, as a drawn rectangle is); none otherwise. */
    static std::optional<juce::Rectangle<float>> axisAlignedRectangle (const juce::Path& geom, const juce::AffineTransform& toDevice)
    {
        // Room for four corners and one more point, for outlines that draw a line back to their
        // start and do not merely close.
        std::array<juce::Point<float>, 5> corners;
        size_t n = 0;
        for (juce::Path::Iterator it (geom); it.next();)
        {
            using Kind = juce::Path::Iterator::PathElementType;
            if (it.elementType == Kind::closePath)
                continue;
            // Stops at a curve, at a sixth point, and at a second sub-path: a start element is
            // accepted as the first point and nowhere else.
            if ((it.elementType != Kind::startNewSubPath && it.elementType != Kind::lineTo) || n == corners.size()
                || (it.elementType == Kind::startNewSubPath) != (n == 0))
                return std::nullopt;
            corners[n++] = juce::Point<float> (it.x1, it.y1).transformedBy (toDevice);
        }
        // A fifth point counts as the closing line only when it equals the first after the
        // transform. Any other leaves n at 5 and the shape is refused.
        if (n == 5 && corners[4] == corners[0])
            n = 4;
        if (n != 4)
            return std::nullopt;
        const auto box = juce::Rectangle<float>::leftTopRightBottom (
            std::min ({ corners[0].x, corners[1].x, corners[2].x, corners[3].x }), std::min ({ corners[0].y, corners[1].y, corners[2].y, corners[3].y }),
            std::max ({ corners[0].x, corners[1].x, corners[2].x, corners[3].x }), std::max ({ corners[0].y, corners[1].y, corners[2].y, corners[3].y }));
        // Points must sit on the box's corners, and neighbours must differ along one axis. The
        // order (0,0), (10,0), (10,5), (0,5) passes; a crossing order, or a rectangle turned by 45
        // degrees, does not.
        for (size_t i = 0; i < 4; ++i)
        {
            const auto a = corners[i], b = corners[(i + 1) % 4];
            const bool onCorner = (a.x == box.getX() || a.x == box.getRight()) && (a.y == box.getY() || a.y == box.getBottom());
            if (! onCorner || a == b || (a.x != b.x && a.y != b.y))
                return std::nullopt;
        }
        return box;
    }

    /** A fill of a device rectangle straight into the target, without the path's edge
        table: anti-aliased, the toolkit's rectangle fill with its partial edge pixels;
        aliased, the pixels at least half inside, as the coverage mask gives them. */
    bool fillAlignedRectangle (const juce::Rectangle<float>& rect, const SkPaint& paint)
    {
        // start and end pick pixels by their centres at i + 0.5. For edges 2.6 and 5.4 they give 3
        // and 5, so pixels 3 and 4 are filled; edges 2.5 and 5.5 give 2 and 6, as a centre on an
        // edge counts as inside.
        const auto start = [] (float v) { return (int) std::ceil (v - 0.5f); };
        const auto end = [] (float v) { return (int) std::floor (v - 0.5f) + 1; };
        // Written as a negated test so that NaN fails it too. Larger values could not be turned
        // into int by the conversions below.
        if (! (std::abs (rect.getX()) < 1.0e7f && std::abs (rect.getY()) < 1.0e7f && std::abs (rect.getRight()) < 1.0e7f
               && std::abs (rect.getBottom()) < 1.0e7f))
            return false;
        const bool smooth = paint.isAntiAlias();
        const auto pixels = juce::Rectangle<int>::leftTopRightBottom (start (rect.getX()), start (rect.getY()), end (rect.getRight()), end (rect.getBottom()));
        // True here means that the draw is finished, since a rectangle covering no pixel leaves
        // nothing for another route to do.
        if (smooth ? rect.isEmpty() : pixels.isEmpty())
            return true;
        const auto t0 = target();
        const auto& m = t0.toCtx;
        // A whole-pixel shift is the one transform that keeps the pixel choice above valid. Under
        // a scale or a half-pixel shift the path route has to decide the coverage.
        if (m.mat00 != 1.0f || m.mat11 != 1.0f || m.mat01 != 0.0f || m.mat10 != 0.0f || m.mat02 != std::round (m.mat02)
            || m.mat12 != std::round (m.mat12))
            return false;
        juce::FillType fill;
        // Tried before withTarget, so that a shader without a JUCE fill sends the caller to
        // another route before any drawing has begun.
        if (! makeFill (paint, m, fill))
            return false;
        withTarget (affected (toSk (rect)), [&] (Target& t)
        {
            makeFill (paint, t.toCtx, fill);
            if (swapsColours (t))
                swapColours (fill);
            t.ctx->setFill (fill);
            if (smooth)
                t.ctx->fillRect (rect.translated (t.toCtx.mat02, t.toCtx.mat12));
            else
                t.ctx->fillRect (pixels.translated ((int) t.toCtx.mat02, (int) t.toCtx.mat12), false);
        }, false);
        return true;
    }

    // Three routes are tried in order: an aligned rectangle, a JUCE path fill, and a coverage
    // mask. The first two need plain src-over without mask filter, colour filter or inversion; the
    // mask route takes the rest, including shaders for which makeFill fails.
    void fillGeometry (const juce::Path& geom, const juce::AffineTransform& geomToDevice, bool inverse, const SkPaint& paint)
    {
        if (clipEmpty() || paint.nothingToDraw())
            return;
        const auto deviceBounds = toSk (geom.getBoundsTransformed (geomToDevice));
        const auto mode = paint.getBlendMode_or (SkBlendMode::kSrcOver);
        auto* mf = paint.getMaskFilter();
        juce::FillType fill;

        if (mode == SkBlendMode::kSrcOver && mf == nullptr && paint.getColorFilter() == nullptr && ! inverse)
            if (const auto rect = axisAlignedRectangle (geom, geomToDevice))
                if (fillAlignedRectangle (*rect, paint))
                    return;

        // This makeFill tests whether a fill can be had at all. Its result is thrown away, as the
        // target's transform is not known yet, and it is built again inside withTarget.
        if (mode == SkBlendMode::kSrcOver && mf == nullptr && paint.getColorFilter() == nullptr && paint.isAntiAlias() && ! inverse
            && makeFill (paint, {}, fill))
        {
            withTarget (affected (deviceBounds), [&] (Target& t)
            {
                makeFill (paint, t.toCtx, fill);
                if (swapsColours (t))
                    swapColours (fill);
                t.ctx->setFill (fill);
                // The clip is already in the context, so the whole path can be passed and JUCE
                // cuts it.
                t.ctx->fillPath (geom, geomToDevice.followedBy (t.toCtx));
            }, false);
            return;
        }

        // Coverage mask route: aliased edges, blur, colour filters, inverse fills, blend modes.
        float sigma = 0;
        // Sigma is wanted in device pixels, because the mask is made in device space. A blur that
        // follows the matrix is scaled by it: under a scale of 2, a sigma of 3 becomes 6.
        if (mf != nullptr)
            sigma = mf->blurRespectsCTM() ? top().matrix.mapRadius (mf->blurSigma()) : mf->blurSigma();
        // The kernel reaches ceil(3σ) pixels to each side, and one more is added as a margin:
        // sigma 2 gives 6 + 1 = 7.
        const int spread = sigma > 0 ? (int) std::ceil (3 * sigma) + 1 : 0;
        if (! inverse && ! deviceBounds.isFinite())
            return;
        // An inverse fill covers everything outside the shape, so its mask starts from the clip
        // and not from the shape's bounds.
        SkIRect maskRect = inverse ? top().clipBounds : safeRoundOut (deviceBounds).makeOutset (1 + spread, 1 + spread);
        // Parts of the shape just outside the clip still blur into it, so the mask may extend past
        // the clip by the blur's reach. Cutting at the clip itself would fade the blur along its
        // edge.
        SkIRect reach = top().clipBounds.makeOutset (spread, spread);
        if (! maskRect.intersect (reach))
            return;
        if (inverse && ! maskRect.intersect (targetBounds()))
            return;

        // A blurred mask is costly and the same shape is often drawn again in the next frame
        // (a soft frame, a shadow): the masks made lately are kept with what made them.
        MaskKey key;
        if (sigma > 0)
        {
            // Colour, shader and blend mode are not in the key because the mask holds coverage
            // alone. One kept mask can so serve draws in different colours.
            key = { geom, geomToDevice, maskRect, sigma, mf->blurStyle(), inverse, paint.isAntiAlias() };
            for (const auto& kept : blurredMasks)
                if (kept.key == key)
                {
                    compositeCoverage (kept.mask, maskRect, paint);
                    return;
                }
        }

        juce::Image mask (juce::Image::SingleChannel, maskRect.width(), maskRect.height(), true, juce::SoftwareImageType());
        {
            juce::LowLevelGraphicsSoftwareRenderer r (mask);
            r.setFill (juce::Colours::white);
            // The mask's first pixel is maskRect's corner, so the shift is added after the
            // transform into device space.
            r.fillPath (geom, geomToDevice.translated ((float) -maskRect.fLeft, (float) -maskRect.fTop));
        }
        std::vector<uint8_t> original;
        {
            juce::Image::BitmapData bd (mask, juce::Image::BitmapData::readWrite);
            const auto rowBytes = (size_t) bd.lineStride;
            for (int y = 0; y < bd.height; ++y)
            {
                uint8_t* p = bd.getLinePointer (y);
                for (int x = 0; x < bd.width; ++x)
                {
                    uint8_t v = p[x];
                    // An aliased edge is made from the smooth one: a pixel at least half covered
                    // becomes full and the others empty. This comes before the blur, which then
                    // softens the hard edge.
                    if (! paint.isAntiAlias())
                        v = v >= 128 ? 255 : 0;
                    if (inverse)
                        v = (uint8_t) (255 - v);
                    p[x] = v;
                }
            }
            if (sigma > 0)
            {
                const auto style = mf->blurStyle();
                // These styles combine the blurred mask with the sharp one, which the blur
                // overwrites in place, so a packed copy is taken first.
                if (style != kNormal_SkBlurStyle)
                {
                    original.resize ((size_t) bd.width * (size_t) bd.height);
                    for (int y = 0; y < bd.height; ++y)
                        std::memcpy (original.data() + (size_t) y * (size_t) bd.width, bd.getLinePointer (y), (size_t) bd.width);
                }
                skblur::blurAlpha (bd.data, bd.width, bd.height, rowBytes, sigma, sigma);
                if (style != kNormal_SkBlurStyle)
                    for (int y = 0; y < bd.height; ++y)
                    {
                        uint8_t* p = bd.getLinePointer (y);
                        for (int x = 0; x < bd.width; ++x)
                        {
                            // For o = 255 and b = 128 inside the shape, solid gives 255, outer 0
                            // and inner 128. Outside, with o = 0 and b = 60, solid and outer give
                            // 60 and inner gives 0.
                            const int o = original[(size_t) y * (size_t) bd.width + (size_t) x];
                            const int b = p[x];
                            p[x] = (uint8_t) (style == kSolid_SkBlurStyle ? std::max (o, b)
                                              : style == kOuter_SkBlurStyle ? b * (255 - o) / 255
                                                                             : b * o / 255);
                        }
                    }
            }
        }
        if (sigma > 0)
        {
            auto& slot = blurredMasks[nextMaskSlot];
            nextMaskSlot = (nextMaskSlot + 1) % blurredMasks.size();
            // A juce::Image is a handle to shared pixels, so the slot and the local mask refer to
            // the same data. compositeCoverage just reads it; writing to the mask after this point
            // would spoil the kept one.
            slot = { std::move (key), mask };
        }
        compositeCoverage (mask, maskRect, paint);
    }

    /** The paint's geometry for path (local coordinates): the fill outline, after the
        path effect and stroking, and the transform into device space. */
    void drawPathWithPaint (const SkPath& localPath, const SkPaint& paint)
    {
        if (clipEmpty())
            return;
        SkPath path = localPath;
        if (auto* effect = paint.getPathEffect())
        {
            SkPath filtered;
            // When the effect reports that it made no path, the original path is drawn.
            if (effect->filterPath (&filtered, localPath))
                path = std::move (filtered);
        }
        const auto& m = top().matrix;
        // Inversion has a meaning for plain fills here; a stroked outline is passed on as an
        // ordinary shape.
        const bool inverse = path.isInverseFillType() && paint.getStyle() == SkPaint::kFill_Style;
        auto jucePath = skjuce::toJucePath (path);
        if (paint.getStyle() == SkPaint::kFill_Style)
        {
            fillGeometry (jucePath, skjuce::toJuce (m), inverse, paint);
            return;
        }

        juce::Path outline;
        juce::AffineTransform toDevice;
        const float width = paint.getStrokeWidth();
        if (width <= 0)
        {
            // Hairline: one device pixel wide whatever the matrix.
            jucePath.applyTransform (skjuce::toJuce (m));
            // The path is already in device space, so toDevice stays the identity. Applying the
            // matrix again would move and scale the line twice.
            strokeTypeFor (paint, 1.0f).createStrokedPath (outline, jucePath);
        }
        else
        {
            // The outline is made in local space, so an uneven matrix distorts the stroke along
            // with the shape. The last argument raises the accuracy of curves by the scale, so
            // that they do not look angular once enlarged.
            strokeTypeFor (paint, width).createStrokedPath (outline, jucePath, {}, std::max (1.0f, m.getMaxScale()));
            toDevice = skjuce::toJuce (m);
        }
        if (paint.getStyle() == SkPaint::kStrokeAndFill_Style)
        {
            auto filled = skjuce::toJucePath (path);
            filled.setUsingNonZeroWinding (true);
            // The fill has to be in the same space as the outline it joins, and for a hairline
            // that is device space.
            if (width <= 0)
                filled.applyTransform (skjuce::toJuce (m));
            outline.addPath (filled);
        }
        // The stroke overlaps the fill and itself. With the non-zero rule the overlaps stay
        // filled, while an even-odd rule could turn them into holes.
        outline.setUsingNonZeroWinding (true);
        fillGeometry (outline, toDevice, false, paint);
    }

    //==========================================================================
    void pushLayer (SkIRect area, const SkPaint* paint, const SkIRect* content)
    {
        // Pushes a record and a layer together. Nothing is saved on the parent's context, so the
        // counterpart is to pop the record and call popLayer, without a restoreState.
        MCRec rec = top();
        rec.opensLayer = true;
        auto layer = std::make_unique<Layer>();
        layer->matrix = rec.matrix;
        if (paint != nullptr)
            layer->paint = *paint;
        // The layer is not on the stack yet, so targetBounds still means the parent. Keeping the
        // layer inside it means its pixels have a place to go afterwards.
        if (! area.intersect (targetBounds()))
            area = {};
        layer->bounds = area;
        layer->content = content != nullptr ? *content : area;
        if (! area.isEmpty())
        {
            layer->image = juce::Image (juce::Image::ARGB, area.width(), area.height(), true, juce::SoftwareImageType());
            layer->ctx = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (layer->image);
            const auto toCtx = juce::AffineTransform::translation ((float) -area.fLeft, (float) -area.fTop);
            // The new context knows nothing of the clips made so far, so the whole list is
            // replayed in the layer's coordinates.
            for (const auto& op : rec.clips)
                applyClip (*layer->ctx, toCtx, op, area);
        }
        else
        {
            // The layer has no context in this case. Empty clip bounds make later draws return
            // before they would use it.
            rec.clipBounds = {};
        }
        // The bounds are emptied by hand, so that the outcome of a failed intersection does not
        // depend on what intersect leaves in the rectangle.
        if (! rec.clipBounds.intersect (area))
            rec.clipBounds = {};
        stack.push_back (std::move (rec));
        layers.push_back (std::move (layer));
    }

    // Composites the innermost layer into what lies beneath it. The caller must have popped the
    // layer's record already, because top() has to give the parent's clip here.
    void popLayer()
    {
        auto layer = std::move (layers.back());
        // Once the layer is off the stack, the drawing calls below find the parent as their
        // target. The local pointer keeps its pixels alive until the end.
        layers.pop_back();
        if (layer->bounds.isEmpty())
            return;
        const auto& paint = layer->paint;
        if (auto* filter = paint.getImageFilter())
        {
            juce::Image::BitmapData bd (layer->image, juce::Image::BitmapData::readWrite);
            // The filter works in image coordinates: content at device x = 120 in a layer starting
            // at 100 is passed as 20.
            const auto content = layer->content.makeOffset (-layer->bounds.fLeft, -layer->bounds.fTop);
            filter->filterPixels (bd.data, bd.width, bd.height, (size_t) bd.lineStride, content, layer->matrix);
        }
        if (auto* cf = paint.getColorFilter())
            applyColorFilter (layer->image, *cf);
        const auto mode = paint.getBlendMode_or (SkBlendMode::kSrcOver);
        if (mode == SkBlendMode::kSrcOver)
        {
            drawPixelsOver (layer->image, layer->bounds, paint.getAlphaf(), juce::Graphics::lowResamplingQuality);
            return;
        }
        // blendPixels takes no opacity, so the paint's alpha is put into the pixels first. The
        // src-over route above passes it along instead.
        if (paint.getAlphaf() < 1)
            layer->image.multiplyAllAlphas (paint.getAlphaf());
        SkIRect area = layer->bounds;
        if (area.intersect (top().clipBounds))
            blendPixels (layer->image, nullptr, {}, area, mode);
    }

    //==========================================================================
    void drawJuceImage (const juce::Image& img, const SkMatrix& local, const SkSamplingOptions& sampling, const SkPaint* paint)
    {
        if (clipEmpty() || ! img.isValid())
            return;
        // The image's pixels go through local first and then through the canvas matrix.
        const auto m = SkMatrix::Concat (top().matrix, local);
        const auto deviceBounds = m.mapRect (SkRect::MakeIWH (img.getWidth(), img.getHeight()));
        if (paint != nullptr && paint->getImageFilter() != nullptr)
        {
            // The lambda calls this method again with a paint whose image filter was removed, so
            // the nesting ends after one step.
            drawThroughFilterLayer (*paint, deviceBounds, [&] (const SkPaint& drawPaint) { drawJuceImage (img, local, sampling, &drawPaint); });
            return;
        }
        const float alpha = paint != nullptr ? paint->getAlphaf() : 1.0f;
        const auto mode = paint != nullptr ? paint->getBlendMode_or (SkBlendMode::kSrcOver) : SkBlendMode::kSrcOver;
        const auto q = qualityFor (sampling);
        if (mode == SkBlendMode::kSrcOver && (paint == nullptr || paint->getColorFilter() == nullptr))
        {
            // Unscaled at whole pixels: a row copy with the same blend, not the general image fill.
            if (alpha >= 1.0f && m.isTranslate() && m.getTranslateX() == std::round (m.getTranslateX())
                && m.getTranslateY() == std::round (m.getTranslateY()) && std::abs (m.getTranslateX()) < 1.0e7f
                && std::abs (m.getTranslateY()) < 1.0e7f
                && blitOver (img, (int) m.getTranslateX(), (int) m.getTranslateY()))
                return;
            // The image's pixels belong to the caller and cannot be exchanged in place, so
            // withTarget is left at its default and adapts the device's memory around the draw.
            withTarget (affected (deviceBounds), [&] (Target& t)
            {
                t.ctx->setInterpolationQuality (q);
                t.ctx->setFill (juce::Colours::black.withAlpha (alpha));
                t.ctx->drawImage (img, skjuce::toJuce (m).followedBy (t.toCtx));
            });
            return;
        }
        const auto area = affected (deviceBounds);
        if (area.isEmpty())
            return;
        // The image is rendered transformed into a temporary the size of the affected area, so the
        // colour filter and the blend can work pixel for pixel on the target's grid.
        juce::Image src (juce::Image::ARGB, area.width(), area.height(), true, juce::SoftwareImageType());
        {
            juce::LowLevelGraphicsSoftwareRenderer r (src);
            r.setInterpolationQuality (q);
            r.setFill (juce::Colours::black.withAlpha (alpha));
            r.drawImage (img, skjuce::toJuce (m).translated ((float) -area.fLeft, (float) -area.fTop));
        }
        // paint cannot be null here: without a paint the mode is src-over with no filter, and the
        // branch above has returned.
        if (auto* cf = paint->getColorFilter())
            applyColorFilter (src, *cf);
        if (mode == SkBlendMode::kSrcOver)
            drawPixelsOver (src, area, 1.0f, juce::Graphics::lowResamplingQuality);
        else
            blendPixels (src, nullptr, {}, area, mode);
    }

    /** A draw whose paint has an image filter: the draw goes into a layer the filter
        then processes. */
    template <typename Draw>
    void drawThroughFilterLayer (const SkPaint& paint, const SkRect& deviceBounds, Draw&& draw)
    {
        const auto* filter = paint.getImageFilter();
        // The offsets are added to all four edges, so left and top enlarge the area when they are
        // negative: 10 to 50 with -6 and 6 becomes 4 to 56.
        const auto outset = filter->outsetFor (top().matrix);
        const SkIRect content = safeRoundOut (deviceBounds);
        SkIRect area { content.fLeft + outset.fLeft, content.fTop + outset.fTop, content.fRight + outset.fRight, content.fBottom + outset.fBottom };
        if (! area.intersect (top().clipBounds))
            return;
        // The paint's work is split in two. Filter and blend mode go to the layer, while colour,
        // alpha and colour filter stay with the draw, so neither is applied twice.
        SkPaint layerPaint;
        layerPaint.setImageFilter (paint.refImageFilter());
        if (auto mode = paint.asBlendMode())
            layerPaint.setBlendMode (*mode);
        SkPaint drawPaint = paint;
        drawPaint.setImageFilter (nullptr);
        drawPaint.setBlendMode (SkBlendMode::kSrcOver);
        // content is the shape's area without the outset, so a filter that extends edges starts
        // from the shape and not from the layer's empty margin.
        pushLayer (area, &layerPaint, &content);
        draw (drawPaint);
        // The record goes first, so popLayer composites under the parent's clip. No JUCE state is
        // restored, because pushLayer saved none.
        stack.pop_back();
        popLayer();
    }

    void drawPath (const SkPath& path, const SkPaint& paint)
    {
        if (clipEmpty())
            return;
        if (paint.getImageFilter() != nullptr)
        {
            auto bounds = path.isInverseFillType() ? SkRect::Make (top().clipBounds) : top().matrix.mapRect (path.getBounds());
            // The full stroke width in device pixels is added on each side: width 4 under a scale
            // of 2 adds 8. Hairlines count as one pixel.
            const float stroke = paint.getStyle() == SkPaint::kFill_Style ? 0.0f : std::max (1.0f, paint.getStrokeWidth() * top().matrix.getMaxScale());
            bounds.outset (stroke, stroke);
            drawThroughFilterLayer (paint, bounds, [&] (const SkPaint& p) { drawPathWithPaint (path, p); });
            return;
        }
        drawPathWithPaint (path, paint);
    }
};

//==============================================================================
SkCanvas::SkCanvas (skdevice::Device& device, SkSurface* owner) : impl (std::make_unique<Impl> (device)), surface (owner) {}

SkCanvas::~SkCanvas()
{
    // Layers still open are composited while impl exists, so their drawing reaches the device even
    // if the caller left out the restores.
    restoreToCount (1);
}

SkImageInfo SkCanvas::imageInfo() const
{
    return SkImageInfo::Make (impl->device.width, impl->device.height, impl->device.colorType(), kPremul_SkAlphaType);
}

SkISize SkCanvas::getBaseLayerSize() const { return { impl->device.width, impl->device.height }; }
GrRecordingContext* SkCanvas::recordingContext() const { return impl->device.recordingContext(); }
void SkCanvas::flush() { impl->device.finish(); }

bool SkCanvas::readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY)
{
    const SkIRect area = SkIRect::MakeXYWH (srcX, srcY, dstInfo.width(), dstInfo.height());
    SkIRect inside = area;
    // The request must lie completely on the device. A rectangle reaching over an edge is refused
    // and not filled in part.
    if (dstPixels == nullptr || ! inside.intersect (SkIRect::MakeWH (impl->device.width, impl->device.height)) || inside != area)
        return false;
    std::vector<uint8_t> bgra ((size_t) area.width() * (size_t) area.height() * 4);
    // Reads the device itself, so what has been drawn into a layer that is still open is not
    // included.
    impl->device.readArea (area, bgra.data(), (size_t) area.width() * 4);
    // The pixels are wrapped as a temporary image so that its readPixels can convert them to the
    // colour type the caller asked for.
    return SkImage::MakeRasterCopy (SkPixmap (SkImageInfo::Make (area.width(), area.height(), kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                              bgra.data(), (size_t) area.width() * 4))
        ->readPixels (dstInfo, dstPixels, dstRowBytes, 0, 0);
}

int SkCanvas::save()
{
    MCRec rec = impl->top();
    // The copy may come from a layer's record. If it kept the flag, restore() would composite the
    // layer at the wrong level.
    rec.opensLayer = false;
    // target() comes first because it puts missing clips into a fresh context. Saving before that
    // would store a state without them.
    Target t = impl->target();
    if (t.ctx != nullptr)
        t.ctx->saveState();
    rec.savedOnTarget = t.ctx != nullptr;
    rec.baseGeneration = t.layer == nullptr ? impl->device.contextGeneration() : -1;
    impl->stack.push_back (std::move (rec));
    // Returns the count from before the save: the first save makes the size 2 and returns 1, which
    // restoreToCount accepts to undo it.
    return (int) impl->stack.size() - 1;
}

int SkCanvas::saveLayer (const SkRect* bounds, const SkPaint* paint)
{
    const int count = getSaveCount();
    const auto& rec = impl->top();
    SkIRect area = rec.clipBounds;
    if (paint != nullptr && paint->getImageFilter() != nullptr)
    {
        // The filter can spread the drawing, so the layer gets room beyond the clip as far as the
        // filter's offsets say.
        const auto o = paint->getImageFilter()->outsetFor (rec.matrix);
        area = { area.fLeft + o.fLeft, area.fTop + o.fTop, area.fRight + o.fRight, area.fBottom + o.fBottom };
    }
    if (bounds != nullptr)
    {
        // One spare pixel on each side leaves room for soft edges at the given bounds.
        SkIRect b = safeRoundOut (rec.matrix.mapRect (*bounds)).makeOutset (1, 1);
        if (! area.intersect (b))
            area = {};
    }
    // With no content rectangle given, the layer's whole area counts as its content.
    impl->pushLayer (area, paint, nullptr);
    return count;
}

int SkCanvas::saveLayerAlpha (const SkRect* bounds, U8CPU alpha)
{
    SkPaint p;
    p.setAlpha (alpha);
    return saveLayer (bounds, &p);
}

int SkCanvas::saveLayerAlphaf (const SkRect* bounds, float alpha)
{
    SkPaint p;
    p.setAlphaf (alpha);
    return saveLayer (bounds, &p);
}

void SkCanvas::restore()
{
    auto& stack = impl->stack;
    // The base record has no matching save, so surplus restores are ignored.
    if (stack.size() <= 1)
        return;
    MCRec rec = std::move (stack.back());
    stack.pop_back();
    if (rec.opensLayer)
    {
        // The record is off the stack by now, as popLayer requires.
        impl->popLayer();
        return;
    }
    if (! impl->layers.empty())
    {
        // Without savedOnTarget there was no saveState on this context, and a restoreState would
        // undo someone else's.
        if (auto& ctx = impl->layers.back()->ctx; ctx != nullptr && rec.savedOnTarget)
            ctx->restoreState();
        return;
    }
    // The JUCE state can be popped when the same context is still in use and still holds the
    // clips. In any other case its saved states are gone.
    if (rec.baseGeneration == impl->device.contextGeneration() && impl->appliedGeneration == rec.baseGeneration)
        impl->device.context().restoreState();
    else
    {
        // The context was remade after this save: finish it and let the next draw rebuild the clip.
        impl->device.finish();
        // The record was popped above, so the replay that this causes uses the clips from before
        // the save.
        impl->appliedGeneration = -1;
    }
}

int SkCanvas::getSaveCount() const { return (int) impl->stack.size(); }

void SkCanvas::restoreToCount (int saveCount)
{
    // restore() does nothing at the base record, so a target below 1 would keep the loop below
    // running for ever.
    saveCount = std::max (1, saveCount);
    while (getSaveCount() > saveCount)
        restore();
}

//==============================================================================
void SkCanvas::translate (SkScalar dx, SkScalar dy) { impl->top().matrix.preTranslate (dx, dy); }
// The pre- forms put the new step in front of the existing matrix, so points meet the latest call
// first. The change stays in the top record and is undone by its restore.
void SkCanvas::scale (SkScalar sx, SkScalar sy) { impl->top().matrix.preScale (sx, sy); }
void SkCanvas::rotate (SkScalar degrees) { impl->top().matrix.preRotate (degrees); }
void SkCanvas::rotate (SkScalar degrees, SkScalar px, SkScalar py) { impl->top().matrix.preRotate (degrees, px, py); }
void SkCanvas::skew (SkScalar sx, SkScalar sy) { impl->top().matrix.preSkew (sx, sy); }
void SkCanvas::concat (const SkMatrix& m) { impl->top().matrix.preConcat (m); }
// The matrix leads to device space even inside a layer, as the layer's offset is added separately
// by target().
void SkCanvas::setMatrix (const SkMatrix& m) { impl->top().matrix = m; }
void SkCanvas::resetMatrix() { impl->top().matrix.reset(); }
SkMatrix SkCanvas::getTotalMatrix() const { return impl->top().matrix; }

//==============================================================================
void SkCanvas::clipPath (const SkPath& path, SkClipOp op, bool doAntiAlias)
{
    auto& rec = impl->top();
    ClipOp clip;
    clip.op = op;
    clip.antiAlias = doAntiAlias;
    clip.path = skjuce::toJucePath (path);
    // The matrix is applied now, so later changes to it do not move the clip.
    clip.path.applyTransform (skjuce::toJuce (rec.matrix));
    const bool inverse = path.isInverseFillType();
    if (inverse)
    {
        // An inverse clip keeps what lies outside the path.
        clip.op = op == SkClipOp::kIntersect ? SkClipOp::kDifference : SkClipOp::kIntersect;
        clip.path.setUsingNonZeroWinding (path.getFillType() == SkPathFillType::kInverseWinding);
    }
    const auto bounds = toSk (clip.path.getBounds());
    // The operation tested is the changed one: a difference with an inverse path keeps its inside
    // and shrinks the bounds, while a real difference leaves them too large but valid.
    if (clip.op == SkClipOp::kIntersect)
    {
        auto r = doAntiAlias ? safeRoundOut (bounds) : safeRound (bounds);
        if (! rec.clipBounds.intersect (r))
            rec.clipBounds = {};
    }
    rec.clipIsDeviceRect = false;
    // target() runs before the clip is added to the record. If it has to replay the clips into a
    // fresh context, the new one is not among them and is applied once, by the next step.
    Target t = impl->target();
    if (t.ctx != nullptr)
        Impl::applyClip (*t.ctx, t.toCtx, clip, impl->targetBounds());
    rec.clips.push_back (std::move (clip));
}

void SkCanvas::clipRect (const SkRect& rectIn, SkClipOp op, bool doAntiAlias)
{
    auto& rec = impl->top();
    const SkRect rect = rectIn.makeSorted();
    // After a rotation by, say, 30 degrees the rectangle is no longer aligned with the pixels, so
    // it is clipped as a path.
    if (! rec.matrix.rectStaysRect())
    {
        clipPath (SkPath::Rect (rect), op, doAntiAlias);
        return;
    }
    ClipOp clip;
    clip.op = op;
    clip.antiAlias = doAntiAlias;
    clip.isRect = true;
    clip.deviceRect = rec.matrix.mapRect (rect);
    clip.path.addRectangle (clip.deviceRect.fLeft, clip.deviceRect.fTop, clip.deviceRect.width(), clip.deviceRect.height());
    if (op == SkClipOp::kIntersect)
    {
        const auto r = doAntiAlias ? safeRoundOut (clip.deviceRect) : safeRound (clip.deviceRect);
        if (! rec.clipBounds.intersect (r))
            rec.clipBounds = {};
        // A soft edge at x = 10.5 covers its pixel by half, which clipBounds cannot express. An
        // aliased rectangle is rounded to whole pixels in applyClip and keeps the flag.
        if (doAntiAlias && ! isWholePixels (clip.deviceRect))
            rec.clipIsDeviceRect = false;
    }
    else
    {
        rec.clipIsDeviceRect = false;
    }
    Target t = impl->target();
    if (t.ctx != nullptr)
        Impl::applyClip (*t.ctx, t.toCtx, clip, impl->targetBounds());
    rec.clips.push_back (std::move (clip));
}

void SkCanvas::clipRRect (const SkRRect& rrect, SkClipOp op, bool doAntiAlias)
{
    if (rrect.isRect())
        clipRect (rrect.rect(), op, doAntiAlias);
    else
        clipPath (SkPath::RRect (rrect), op, doAntiAlias);
}

SkIRect SkCanvas::getDeviceClipBounds() const { return impl->top().clipBounds; }

SkRect SkCanvas::getLocalClipBounds() const
{
    SkMatrix inverse;
    // A matrix that cannot be inverted, such as one with a scale of 0, has no local bounds to
    // give, so the result is empty.
    if (impl->clipEmpty() || ! impl->top().matrix.invert (&inverse))
        return {};
    // The extra device pixel is added before mapping back, so its local size follows the scale:
    // half a unit under a scale of 2.
    return inverse.mapRect (SkRect::Make (impl->top().clipBounds).makeOutset (1, 1));
}

bool SkCanvas::isClipEmpty() const { return impl->clipEmpty(); }
// The flag is also true for an empty clip, which is not reported as a rectangle.
bool SkCanvas::isClipRect() const { return impl->top().clipIsDeviceRect && ! impl->clipEmpty(); }

//==============================================================================
void SkCanvas::drawColor (SkColor color, SkBlendMode mode)
{
    drawColor (SkColor4f::FromColor (color), mode);
}

void SkCanvas::drawColor (const SkColor4f& color, SkBlendMode mode)
{
    if (impl->clipEmpty())
        return;
    // These modes overwrite, so the colour can be stored without reading the destination. Direct
    // writes bypass the context's clip, hence the demand that the clip be exactly its bounds.
    if ((mode == SkBlendMode::kSrc || mode == SkBlendMode::kClear) && impl->top().clipIsDeviceRect)
    {
        SkIRect area = impl->top().clipBounds;
        if (! area.intersect (impl->targetBounds()))
            return;
        const auto c = mode == SkBlendMode::kClear ? juce::PixelARGB (0, 0, 0, 0) : skjuce::toJuce (color).getPixelARGB();
        if (impl->layers.empty())
        {
            // A device may decline the direct fill, and the paint route below then does the work.
            if (impl->device.fillArea (area, c))
                return;
        }
        else
        {
            auto& l = *impl->layers.back();
            l.image.clear (toJuceInt (area.makeOffset (-l.bounds.fLeft, -l.bounds.fTop)),
                           mode == SkBlendMode::kClear ? juce::Colours::transparentBlack : skjuce::toJuce (color));
            return;
        }
    }
    SkPaint paint;
    paint.setColor (color);
    paint.setBlendMode (mode);
    drawPaint (paint);
}

void SkCanvas::drawPaint (const SkPaint& paintIn)
{
    if (impl->clipEmpty())
        return;
    SkPaint paint = paintIn;
    // The whole clip area is to be filled, so settings that would change its outline are removed.
    // Anti-aliasing adds no soft edge, as the area has whole-pixel sides, but it opens the plain
    // path fill in fillGeometry.
    paint.setStyle (SkPaint::kFill_Style);
    paint.setPathEffect (nullptr);
    paint.setMaskFilter (nullptr);
    paint.setAntiAlias (true);
    const auto area = impl->top().clipBounds;
    if (paint.getImageFilter() != nullptr)
    {
        impl->drawThroughFilterLayer (paint, SkRect::Make (area), [&] (const SkPaint& p) { impl->fillGeometry (rectPath (area), {}, false, p); });
        return;
    }
    // The rectangle is in device space already, hence the empty transform. A shader still follows
    // the canvas matrix, which makeFill takes from the top record.
    impl->fillGeometry (rectPath (area), {}, false, paint);
}

void SkCanvas::drawRect (const SkRect& rect, const SkPaint& paint) { impl->drawPath (SkPath::Rect (rect.makeSorted()), paint); }
void SkCanvas::drawRRect (const SkRRect& rrect, const SkPaint& paint) { impl->drawPath (SkPath::RRect (rrect), paint); }
void SkCanvas::drawRoundRect (const SkRect& rect, SkScalar rx, SkScalar ry, const SkPaint& paint) { drawRRect (SkRRect::MakeRectXY (rect, rx, ry), paint); }
void SkCanvas::drawOval (const SkRect& oval, const SkPaint& paint) { impl->drawPath (SkPath::Oval (oval.makeSorted()), paint); }

void SkCanvas::drawCircle (SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint& paint)
{
    // Written as a positive test, so a NaN radius also draws nothing.
    if (radius > 0)
        impl->drawPath (SkPath::Circle (cx, cy, radius), paint);
}

void SkCanvas::drawArc (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle, bool useCenter, const SkPaint& paint)
{
    if (oval.isEmpty() || sweepAngle == 0)
        return;
    SkPath path;
    // A full turn has no visible start or end, so it becomes a closed oval. With useCenter set,
    // the lines to the centre stay part of the shape.
    if (std::abs (sweepAngle) >= 360.0f && ! useCenter)
        path.addOval (oval);
    else if (useCenter)
    {
        path.moveTo (oval.centerX(), oval.centerY());
        // The last argument is false, so the arc is joined to the centre by a line; close() adds
        // the second one. A sweep beyond a full turn is cut to 360 degrees.
        path.arcTo (oval, startAngle, std::clamp (sweepAngle, -360.0f, 360.0f), false);
        path.close();
    }
    else
        path.arcTo (oval, startAngle, sweepAngle, true);
    impl->drawPath (path, paint);
}

void SkCanvas::drawPath (const SkPath& path, const SkPaint& paint)
{
    // An empty inverse path covers the entire clip, so it must go on to be drawn.
    if (path.isEmpty() && ! path.isInverseFillType())
        return;
    impl->drawPath (path, paint);
}

void SkCanvas::drawLine (SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint)
{
    SkPaint p = paint;
    // A line has no inside, so a fill style in the caller's paint would leave nothing to see.
    p.setStyle (SkPaint::kStroke_Style);
    impl->drawPath (SkPath::Line ({ x0, y0 }, { x1, y1 }), p);
}

void SkCanvas::drawPoint (SkScalar x, SkScalar y, const SkPaint& paint)
{
    const SkPoint p { x, y };
    drawPoints (kPoints_PointMode, 1, &p, paint);
}

void SkCanvas::drawPoints (PointMode mode, size_t count, const SkPoint pts[], const SkPaint& paint)
{
    if (count == 0 || pts == nullptr)
        return;
    SkPath path;
    SkPaint p = paint;
    if (mode == kPoints_PointMode)
    {
        // Width 0 means one device pixel, so it is divided by the scale: 0.5 local units under a
        // scale of 2. The lower limit prevents a division by zero for a collapsed matrix.
        const float w = paint.getStrokeWidth() > 0 ? paint.getStrokeWidth() : 1.0f / std::max (1e-6f, impl->top().matrix.getMaxScale());
        const float r = w * 0.5f;
        for (size_t i = 0; i < count; ++i)
        {
            if (paint.getStrokeCap() == SkPaint::kRound_Cap)
                path.addCircle (pts[i].fX, pts[i].fY, r);
            else
                path.addRect ({ pts[i].fX - r, pts[i].fY - r, pts[i].fX + r, pts[i].fY + r });
        }
        // The dots were built as finished shapes in the stroke's width, so they are filled.
        // Stroking them as well would enlarge them.
        p.setStyle (SkPaint::kFill_Style);
        p.setPathEffect (nullptr);
    }
    else if (mode == kLines_PointMode)
    {
        // Points are taken in pairs, and an odd last one is left out: five points give two lines.
        for (size_t i = 0; i + 1 < count; i += 2)
            path.moveTo (pts[i]).lineTo (pts[i + 1]);
        p.setStyle (SkPaint::kStroke_Style);
    }
    else
    {
        path.addPoly (pts, (int) count, false);
        p.setStyle (SkPaint::kStroke_Style);
    }
    impl->drawPath (path, p);
}

void SkCanvas::drawImage (const SkImage* image, SkScalar left, SkScalar top, const SkSamplingOptions& sampling, const SkPaint* paint)
{
    if (image != nullptr)
        impl->drawJuceImage (image->juceImage(), SkMatrix::Translate (left, top), sampling, paint);
}

void SkCanvas::drawImageRect (const SkImage* image, const SkRect& src, const SkRect& dst, const SkSamplingOptions& sampling,
                              const SkPaint* paint, SrcRectConstraint)
{
    if (image == nullptr || src.isEmpty() || dst.isEmpty())
        return;
    // Rounded outwards to whole pixels, because a sub-image cannot begin in the middle of one. The
    // excess is removed by the clip to dst.
    SkIRect srcArea = safeRoundOut (src);
    if (! srcArea.intersect (image->bounds()))
        return;
    const auto sub = image->juceImage().getClippedImage (toJuceInt (srcArea));
    // Maps the sub-image's pixels onto dst as src maps onto dst.
    auto local = SkMatrix::RectToRect (src, dst);
    // Pixel 0 of the sub-image is column srcArea.fLeft of the image. With src from 10.5 to 20.5
    // and dst from 0 to 100, it is column 10 and lands at (10 - 10.5) × 10 = -5.
    local.preTranslate ((float) srcArea.fLeft, (float) srcArea.fTop);
    save();
    // Cuts off the part that the rounding added, such as the strip from -5 to 0 in that case. The
    // save and restore around it keep this clip from affecting later draws.
    clipRect (dst, paint != nullptr && paint->isAntiAlias());
    impl->drawJuceImage (sub, local, sampling, paint);
    restore();
}

void SkCanvas::drawImageRect (const SkImage* image, const SkRect& dst, const SkSamplingOptions& sampling, const SkPaint* paint)
{
    if (image != nullptr)
        drawImageRect (image, SkRect::Make (image->bounds()), dst, sampling, paint, kFast_SrcRectConstraint);
}

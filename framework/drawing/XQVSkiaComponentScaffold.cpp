// The render half of XQVSkiaComponent::Scaffold: painting into raster pixels,
// upload into per-component textures and composition, all on the GL thread.

#include "framework/drawing/XQVSkiaComponent.h"

#include "framework/drawing/XQVFrameLedger.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVGPUReleasable.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVScissorScope.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <cmath>
#include <stdexcept>

using namespace juce::gl;

namespace juce
{
namespace
{
    template <typename T>
    const T& checked (const std::optional<T>& v)
    {
        if (! v.has_value())
            throw std::runtime_error ("CVNChecked: value not valid");
        return *v;
    }

    // Frames without change after a move before the exact sub-pixel repaint.
    constexpr int settleFrames = 3;
}

// Runs on whichever thread drops the last reference. The texture and target are held weakly and
// handed to retireGpuObject, and the surface is released while the pixels it writes into still
// exist.
XQVSkiaComponent::Scaffold::~Scaffold()
{
    retireGpuObject (texture);
    retireGpuObject (renderTarget);
    painter.store (nullptr);
    surface.reset();
    children.clear();
}

// Rounds up after adding the spare pixel: 33 units at scale 1.5 give 49.5 + 1 = 50.5, so 51
// pixels. A zero basis still yields 1, which is why callers test for an empty component
// themselves.
Point<int> XQVSkiaComponent::Scaffold::textureSizeFor (Point<int> basis, float s) noexcept
{
    return { (int) std::ceil ((float) basis.x * s + 1.0f), (int) std::ceil ((float) basis.y * s + 1.0f) };
}

void XQVSkiaComponent::Scaffold::update (const Snapshot& snapshot)
{
    // Children are compared by scaffold identity and position in the list, so a reorder counts as
    // a change just as an added or removed child does. Changes of size, place, clip or opacity are
    // not flagged here; the render pass finds them by comparing with the values it used last.
    bool childrenChanged = snapshot.children.size() != children.size();
    for (size_t i = 0; ! childrenChanged && i < children.size(); ++i)
        childrenChanged = snapshot.children[i].scaffold != children[i].scaffold;
    if (childrenChanged)
    {
        dirty = true;
        ++contentVersion;
    }

    opacity = snapshot.opacity;
    visible = snapshot.visible;
    focusState = snapshot.focusState;
    bounds = snapshot.bounds;
    position = snapshot.position;
    clip = snapshot.clip;
    children = snapshot.children;

    for (auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->update (child.snapshot);
}

// Answers for the whole subtree, because a node with its own render target holds its children's
// pixels too and must redraw them when just one of them changed.
bool XQVSkiaComponent::Scaffold::isDirty() const
{
    if (dirty)
        return true;
    for (const auto& child : children)
        if (child.scaffold != nullptr && child.scaffold->isDirty())
            return true;
    return false;
}

void XQVSkiaComponent::Scaffold::renderTree (XQVGPUContext* ctx)
{
    if (ctx == nullptr)
        return;
    renderToTexture (*ctx);
    for (auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->renderTree (ctx);
}

// Brings this node's texture up to date in three steps: rebuild the storage if size or scale
// changed, decide whether opacity calls for a render target, then repaint, slide or settle the
// pixels. It must run before compose, which draws what is left here and clears the dirty flags set
// on the way.
void XQVSkiaComponent::Scaffold::renderToTexture (XQVGPUContext& ctx)
{
    const float s = ctx.drawScale();
    const Point<int> basis { bounds.getWidth(), bounds.getHeight() };
    auto tex = texture.lock();
    auto target = renderTarget.lock();
    bool textureRebuilt = false;

    // The texture is only weakly held, so one released elsewhere locks as null and is rebuilt here
    // like a first one.
    if (tex == nullptr || basis != textureBasis || s != scale)
    {
        dirty = true;
        textureBasis = basis;
        scale = s;
        // The new pixels hold no drawing yet; raising the flag makes the redraw branch further
        // down paint them within this same call.
        redrawRequested.exchange (true);

        const auto size = textureSizeFor (basis, s);
        ++contentVersion;
        if (basis.x == 0 || basis.y == 0)
        {
            surface.reset();
            retireGpuObject (texture);
            retireGpuObject (renderTarget);
            return;
        }

        auto made = std::make_shared<XQVTexture> (size.x, size.y);
        retireGpuObject (texture);
        texture = made;
        ctx.track (made);
        tex = made;

        if (target != nullptr)
        {
            target->width = (float) size.x;
            target->height = (float) size.y;
            target->create();
        }
        else
        {
            // With no target to resize, the opacity test below must run again even if the opacity
            // itself has not changed.
            renderTargetDecisionPending = true;
        }

        // The surface writes straight into the pixels' memory, so it has to go before the resize
        // can move that memory. Each pixel takes 4 bytes: 151 by 51 pixels need 30804.
        surface.reset();
        pixels.resize ((uint32_t) size.x * (uint32_t) size.y * 4u);
        // Texture uploads take R, G, B, A bytes: the surface writes exactly that order.
        const auto info = SkImageInfo::Make (size.x, size.y, kRGBA_8888_SkColorType, kPremul_SkAlphaType);
        surface = SkSurface::MakeRasterDirect (info, pixels.data(), (size_t) size.x * 4u);
        if (surface == nullptr || surface->getCanvas() == nullptr)
            return;
        textureRebuilt = true;
    }

    if (tex == nullptr)
        return;

    // A translucent node needs a target so that it and its children are flattened first and then
    // faded once; fading each separately would let overlapped parts show through. Back at full
    // opacity the target is retired and the node is drawn directly again.
    if (renderTargetDecisionPending || opacity != lastOpacity)
    {
        renderTargetDecisionPending = false;
        dirty = true;
        ++contentVersion;
        lastOpacity = opacity;
        if (opacity < 1.0f && target == nullptr)
        {
            auto made = std::make_shared<XQVRenderTarget> (tex->x, tex->y, (float) tex->width, (float) tex->height);
            retireGpuObject (renderTarget);
            renderTarget = made;
            made->create();
            ctx.track (made);
            target = made;
        }
        else if (! (opacity < 1.0f) && target != nullptr)
        {
            target.reset();
            retireGpuObject (renderTarget);
        }
    }

    if (surface != nullptr && surface->getCanvas() != nullptr)
    {
        auto* canvas = surface->getCanvas();
        // The flag is taken before painting, so a request that arrives during the paint stays set
        // for the next frame instead of being lost.
        const bool redraw = redrawRequested.exchange (false);

        const bool ruveChanged = ! lastRuve.has_value() || *lastRuve != clip;
        lastRuve = clip;

        const Point<float> p { position.x * s, position.y * s };
        const bool positionChanged = ! lastPixelPosition.has_value() || *lastPixelPosition != p;
        lastPixelPosition = p;

        if (redraw || ruveChanged)
        {
            paint (*tex, target.get(), canvas, textureRebuilt);
        }
        else if (positionChanged)
        {
            // A move without a repaint: the old texture slides, offset kept.
            dirty = true;
            ++contentVersion;
            // The pixels already contain the offset they were painted with. Painted at 10.3 the
            // offset is 0.3; after a move to 12.8 the texture goes to 12.5 and its content lands
            // on 12.8. The offset is always present here, since the first pass sees no previous
            // clip and paints.
            const auto at = p - checked (subpixelOffset);
            tex->x = at.x;
            tex->y = at.y;
            if (target != nullptr)
            {
                target->x = at.x;
                target->y = at.y;
                if (target->colourTexture != nullptr)
                {
                    target->colourTexture->x = at.x;
                    target->colourTexture->y = at.y;
                }
            }
            // Every moving frame restarts the count, so a component being dragged is not repainted
            // until it rests.
            settleCounter = 1;
        }
        else if (settleCounter >= 1)
        {
            // The move left the counter at 1; the first still frame makes it 2 and the second
            // makes it 3, which triggers the repaint at the new sub-pixel offset.
            if (settleCounter < settleFrames)
                ++settleCounter;
            if (settleCounter >= settleFrames)
                paint (*tex, target.get(), canvas, textureRebuilt);
        }
    }

    if (target != nullptr && target->colourTexture != nullptr)
        target->colourTexture->alpha = lastOpacity;
}

// Repaints the CPU pixels and uploads them. The caller must have stored lastPixelPosition first,
// or checked throws.
void XQVSkiaComponent::Scaffold::paint (XQVTexture& tex, XQVRenderTarget* target, SkCanvas* canvas, bool textureRebuilt)
{
    dirty = true;
    ++contentVersion;

    const auto p = checked (lastPixelPosition);
    // The cast truncates toward zero, so 12.8 splits into 12 and 0.8. The whole part places the
    // texture, while the fraction is drawn into the pixels.
    const Point<float> whole { (float) (int) p.x, (float) (int) p.y };
    const auto fraction = p - whole;
    const bool fractionChanged = ! subpixelOffset.has_value() || *subpixelOffset != fraction;
    subpixelOffset = fraction;

    // This matrix is set before the save below, so restoreToCount returns to it and later paints
    // can reuse it. Translating before scaling keeps the fraction in device pixels.
    if (textureRebuilt || fractionChanged)
    {
        canvas->resetMatrix();
        canvas->translate (fraction.x, fraction.y);
        canvas->scale (scale, scale);
    }

    settleCounter = 0;

    const int saved = canvas->save();
    // Clearing comes before clipping, so pixels outside the new clip lose what an earlier, larger
    // clip left there. The source blend replaces them, where normal blending of a transparent
    // colour would change nothing.
    canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    canvas->clipRect (SkRect::MakeLTRB (clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()), SkClipOp::kIntersect, true);

    // The loaded reference keeps the painter alive for the whole call even if setPainter replaces
    // it. Without a painter the node stays transparent.
    if (const auto current = painter.load())
        current->paint (canvas);

    tex.upload (pixels.data(), whole.x, whole.y);
    if (target != nullptr)
    {
        target->x = whole.x;
        target->y = whole.y;
        if (target->colourTexture != nullptr)
        {
            target->colourTexture->x = whole.x;
            target->colourTexture->y = whole.y;
        }
    }
    canvas->restoreToCount (saved);
}

// Draws the node first and its children after it, so children lie on top. With a render target the
// subtree is redrawn into it only when something in it is dirty; otherwise the target's existing
// colour texture is drawn again.
void XQVSkiaComponent::Scaffold::compose (XQVGPUContext* ctx)
{
    if (ctx == nullptr)
        return;

    const auto tex = texture.lock();
    if (const auto target = renderTarget.lock())
    {
        if (isDirty())
        {
            // Drawn whole into its own target: the box of a frame composed by regions
            // lies in the frame's pixels, not the target's.
            const XQVScissorScope unclipped (std::nullopt);
            ctx->pushRenderTarget (target.get());
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            if (tex != nullptr)
                ctx->quadRender().draw (*tex);
            dirty = false;
            // These run while the target is still pushed, so the children land in it and not in
            // the frame.
            for (auto& child : children)
                if (child.scaffold != nullptr)
                    child.scaffold->compose (ctx);
            ctx->popRenderTarget();
        }
        if (target->colourTexture != nullptr)
            ctx->quadRender().draw (*target->colourTexture);
        // The children are already inside the colour texture; composing them again would draw them
        // twice.
        return;
    }

    if (tex != nullptr)
        ctx->quadRender().draw (*tex);
    dirty = false;
    for (auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->compose (ctx);
}

//==============================================================================
// The raster path's cache.

void XQVSkiaComponent::Scaffold::renderRasterTree (float s)
{
    auto& r = raster;
    const Point<int> basis { bounds.getWidth(), bounds.getHeight() };
    bool rebuilt = false;
    // Unlike the texture path, a rebuild here does not raise the redraw flag but passes through
    // rebuilt. An empty node keeps no surface and a zero size, yet its children are still visited
    // below.
    if (r.surface == nullptr || basis != r.basis || s != r.scale)
    {
        r.basis = basis;
        r.scale = s;
        r.surface.reset();
        r.pixels = CVNArray<uint8_t>();
        r.size = {};
        ++contentVersion;
        if (basis.x > 0 && basis.y > 0 && s > 0.0f)
        {
            r.size = textureSizeFor (basis, s);
            r.pixels = CVNArray<uint8_t> ((uint32_t) r.size.x * (uint32_t) r.size.y * 4u);
            // In the frame's own byte order: composing converts nothing.
            const auto info = SkImageInfo::Make (r.size.x, r.size.y, kBGRA_8888_SkColorType, kPremul_SkAlphaType);
            r.surface = SkSurface::MakeRasterDirect (info, r.pixels.data(), (size_t) r.size.x * 4u);
            rebuilt = true;
        }
    }

    if (r.surface != nullptr && r.surface->getCanvas() != nullptr)
    {
        const bool redraw = redrawRequested.exchange (false);
        const Point<float> p { position.x * s, position.y * s };
        const bool clipChanged = ! r.lastClip.has_value() || *r.lastClip != clip;
        const bool moved = ! r.lastPosition.has_value() || *r.lastPosition != p;
        r.lastClip = clip;
        r.lastPosition = p;

        const auto repaint = [&]
        {
            const Point<float> whole { (float) (int) p.x, (float) (int) p.y };
            r.whole = { (int) p.x, (int) p.y };
            r.fraction = p - whole;
            r.settleCounter = 0;
            ++contentVersion;
            auto* canvas = r.surface->getCanvas();
            const int saved = canvas->save();
            // The matrix is set inside the save and dropped again on restore, so each repaint sets
            // it anew.
            canvas->resetMatrix();
            canvas->translate (r.fraction.x, r.fraction.y);
            canvas->scale (s, s);
            canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
            canvas->clipRect (SkRect::MakeLTRB (clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()), SkClipOp::kIntersect, true);
            if (const auto current = painter.load())
                current->paint (canvas);
            canvas->restoreToCount (saved);
        };

        if (rebuilt || redraw || clipChanged)
        {
            repaint();
        }
        else if (moved)
        {
            // A move slides the pixels painted for the old sub-pixel offset; once the node
            // rests they are painted for the new one, as its texture is.
            const auto at = p - r.fraction;
            // The cache is drawn at whole pixels, so the slide is rounded. Painted with fraction
            // 0.3 and moved to 14.9, it goes from 14.6 to 15 and its content shows at 15.3 until
            // the settling repaint corrects it.
            r.whole = { juce::roundToInt (at.x), juce::roundToInt (at.y) };
            r.settleCounter = 1;
            ++contentVersion;
        }
        else if (r.settleCounter >= 1)
        {
            if (r.settleCounter < settleFrames)
                ++r.settleCounter;
            if (r.settleCounter >= settleFrames)
                repaint();
        }
    }

    for (auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->renderRasterTree (s);
}

// An empty node ends the walk for its whole subtree.
void XQVSkiaComponent::Scaffold::composeRaster (SkCanvas* canvas, Rectangle<int> region) const
{
    if (canvas == nullptr || bounds.isEmpty())
        return;
    const bool layered = opacity < 1.0f;
    // Remembering the count lets the final restore close the layer if one was opened, which is
    // when the faded group is blended onto the canvas, and do nothing otherwise.
    const int outer = canvas->getSaveCount();
    if (layered)
        canvas->saveLayerAlphaf (nullptr, opacity);
    // Outside the region nothing of it would be drawn; its children are looked at still.
    const Rectangle<int> own (raster.whole.x, raster.whole.y, raster.size.x, raster.size.y);
    if (raster.surface != nullptr && own.intersects (region))
    {
        canvas->save();
        // The cached position is already in device pixels, so any matrix on the canvas would shift
        // or scale it a second time.
        canvas->resetMatrix();
        raster.surface->draw (canvas, (float) raster.whole.x, (float) raster.whole.y, SkSamplingOptions(), nullptr);
        canvas->restore();
    }
    for (const auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->composeRaster (canvas, region);
    canvas->restoreToCount (outer);
}

namespace
{
    // Gives the whole-pixel box a texture touches. One 100 wide at x = 12.5 starts at 12 and
    // covers 101 pixels; floor also takes -0.5 down to -1.
    Rectangle<int> pixelsOf (const XQVTexture& tex) noexcept
    {
        const auto x = (int) std::floor (tex.x), y = (int) std::floor (tex.y);
        // A texture at a fractional place is sampled into the pixel past its edge.
        const int extra = tex.x != std::floor (tex.x) || tex.y != std::floor (tex.y) ? 1 : 0;
        return { x, y, tex.width + extra, tex.height + extra };
    }

    /** The ledger's versions of a subtree drawn into a target of its own, as one number. */
    uint64_t subtreeVersion (const XQVSkiaComponent::Scaffold& node) noexcept
    {
        // Folds the versions in child order, with unsigned overflow simply wrapping. The added 1
        // makes a child of version 0 count as well. The result serves to notice change, not to
        // tell which version is newer.
        uint64_t v = node.contentVersion;
        for (const auto& child : node.children)
            if (child.scaffold != nullptr)
                v = v * 1099511628211ull + subtreeVersion (*child.scaffold) + 1;
        return v;
    }

    // Unites the cached areas of a node and its descendants. A child with empty bounds is left out
    // with all below it, matching composeRaster, and an empty area on either side yields to the
    // other.
    Rectangle<int> rasterSubtreeArea (const XQVSkiaComponent::Scaffold& node) noexcept
    {
        Rectangle<int> area;
        if (node.raster.surface != nullptr)
            area = { node.raster.whole.x, node.raster.whole.y, node.raster.size.x, node.raster.size.y };
        for (const auto& child : node.children)
            if (child.scaffold != nullptr && ! child.scaffold->bounds.isEmpty())
            {
                const auto c = rasterSubtreeArea (*child.scaffold);
                area = area.isEmpty() ? c : (c.isEmpty() ? area : area.getUnion (c));
            }
        return area;
    }
}

// For example, a clip at (10, 0) sized 50 by 20, position (5, 5) and scale 2 give (30, 10) sized
// 100 by 40, then (29, 9) sized 102 by 42 after the margin, cut to the image.
Rectangle<int> XQVSkiaComponent::Scaffold::visiblePixels (Rectangle<int> image, float s) const noexcept
{
    // The painter draws only inside the clip; a pixel on each side for its anti-aliased edge
    // and the sub-pixel offset.
    const auto shown = ((clip + position) * s).getSmallestIntegerContainer().expanded (1);
    return image.getIntersection (shown);
}

void XQVSkiaComponent::Scaffold::describe (XQVFrameLedger& ledger, bool gpu) const
{
    if (gpu)
    {
        if (const auto target = renderTarget.lock(); target != nullptr && target->colourTexture != nullptr)
        {
            const auto& colour = *target->colourTexture;
            // One entry stands for the whole subtree, as compose draws it as one quad. Its version
            // must therefore include the children, which get no entries of their own.
            ledger.add ({ this, pixelsOf (colour), { colour.x, colour.y }, subtreeVersion (*this), lastOpacity });
            return;
        }
        if (const auto tex = texture.lock())
            ledger.add ({ this, visiblePixels (pixelsOf (*tex), scale), { tex->x, tex->y }, contentVersion, tex->alpha });
    }
    else
    {
        if (bounds.isEmpty())
            return;
        // A translucent node fades its children with it.
        const auto area = opacity < 1.0f ? rasterSubtreeArea (*this)
                                          : visiblePixels ({ raster.whole.x, raster.whole.y, raster.size.x, raster.size.y }, raster.scale);
        // Here the children are still listed below, even under a translucent node, so the node's
        // own version is enough and their changes show in their own entries.
        ledger.add ({ this, area, raster.whole.toFloat(), contentVersion, opacity });
    }
    for (const auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->describe (ledger, gpu);
}
}

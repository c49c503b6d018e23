// The render half of XQVSkiaComponent::Scaffold: painting into raster pixels,
// upload into per-component textures and composition, all on the GL thread.

#include "framework/drawing/XQVSkiaComponent.h"

#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVGPUReleasable.h"
#include "framework/drawing/XQVLookAndFeel.h"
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

XQVSkiaComponent::Scaffold::~Scaffold()
{
    retireGpuObject (texture);
    retireGpuObject (renderTarget);
    painter.store (nullptr);
    surface.reset();
    children.clear();
}

Point<int> XQVSkiaComponent::Scaffold::textureSizeFor (Point<int> basis, float s) noexcept
{
    return { (int) std::ceil ((float) basis.x * s + 1.0f), (int) std::ceil ((float) basis.y * s + 1.0f) };
}

void XQVSkiaComponent::Scaffold::update (const Snapshot& snapshot)
{
    bool childrenChanged = snapshot.children.size() != children.size();
    for (size_t i = 0; ! childrenChanged && i < children.size(); ++i)
        childrenChanged = snapshot.children[i].scaffold != children[i].scaffold;
    if (childrenChanged)
        dirty = true;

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

void XQVSkiaComponent::Scaffold::renderToTexture (XQVGPUContext& ctx)
{
    const float s = ctx.drawScale();
    const Point<int> basis { bounds.getWidth(), bounds.getHeight() };
    auto tex = texture.lock();
    auto target = renderTarget.lock();
    bool textureRebuilt = false;

    if (tex == nullptr || basis != textureBasis || s != scale)
    {
        dirty = true;
        textureBasis = basis;
        scale = s;
        redrawRequested.exchange (true);

        const auto size = textureSizeFor (basis, s);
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
            renderTargetDecisionPending = true;
        }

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

    if (renderTargetDecisionPending || opacity != lastOpacity)
    {
        renderTargetDecisionPending = false;
        dirty = true;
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
            settleCounter = 1;
        }
        else if (settleCounter >= 1)
        {
            if (settleCounter < settleFrames)
                ++settleCounter;
            if (settleCounter >= settleFrames)
                paint (*tex, target.get(), canvas, textureRebuilt);
        }
    }

    if (target != nullptr && target->colourTexture != nullptr)
        target->colourTexture->alpha = lastOpacity;
}

void XQVSkiaComponent::Scaffold::paint (XQVTexture& tex, XQVRenderTarget* target, SkCanvas* canvas, bool textureRebuilt)
{
    dirty = true;

    const auto p = checked (lastPixelPosition);
    const Point<float> whole { (float) (int) p.x, (float) (int) p.y };
    const auto fraction = p - whole;
    const bool fractionChanged = ! subpixelOffset.has_value() || *subpixelOffset != fraction;
    subpixelOffset = fraction;

    if (textureRebuilt || fractionChanged)
    {
        canvas->resetMatrix();
        canvas->translate (fraction.x, fraction.y);
        canvas->scale (scale, scale);
    }

    settleCounter = 0;

    const int saved = canvas->save();
    canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    canvas->clipRect (SkRect::MakeLTRB (clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()), SkClipOp::kIntersect, true);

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

void XQVSkiaComponent::Scaffold::compose (XQVGPUContext* ctx)
{
    if (ctx == nullptr)
        return;

    const auto tex = texture.lock();
    if (const auto target = renderTarget.lock())
    {
        if (isDirty())
        {
            ctx->pushRenderTarget (target.get());
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            if (tex != nullptr)
                ctx->quadRender().draw (*tex);
            dirty = false;
            for (auto& child : children)
                if (child.scaffold != nullptr)
                    child.scaffold->compose (ctx);
            ctx->popRenderTarget();
        }
        if (target->colourTexture != nullptr)
            ctx->quadRender().draw (*target->colourTexture);
        return;
    }

    if (tex != nullptr)
        ctx->quadRender().draw (*tex);
    dirty = false;
    for (auto& child : children)
        if (child.scaffold != nullptr)
            child.scaffold->compose (ctx);
}
}

/*
 * Fills a sketch's offscreen draw layers and composites them onto the canvas it is given. The
 * constructor ties the sketch to its definition, defineSkiaDrawLayer supplies the fill functions,
 * and draw then makes missing surfaces, runs the functions of marked draw layers and puts the
 * results on the target, as one translucent group when dimmed. Setters record state and raise
 * flags instead of drawing: needsFullRedraw makes draw refill every draw layer, while a change of
 * dimming affects compositing alone and raises dirty.
 */
#include "framework/drawing/CVNSketch.h"

#include "framework/controls/XQVSketchControl.h"
#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/SkiaCanvasWithBackingTexture.h"
#include "platform/skia/SkCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    const SketchDefinition& lookUpDefinition (const juce::XQVProduct& product, int id)
    {
        // A product without a definition table fails like an unknown id, so code that constructs a
        // sketch has one exception type to handle.
        if (product.sketchDefinitions == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        return checkedLookup (*product.sketchDefinitions, (int32_t) id);
    }
}

//==============================================================================
CVNSketch::SkiaDrawLayer::SkiaDrawLayer (const SkiaDrawLayer& other)
{
    *this = other;
}

CVNSketch::SkiaDrawLayer& CVNSketch::SkiaDrawLayer::operator= (const SkiaDrawLayer& other)
{
    // Without this test a self-assignment would throw away the layer's own surface and pixels
    // below.
    if (this == &other)
        return *this;
    surfaceKind = other.surfaceKind;
    // A raster surface draws directly into pixels, so it has to go before that buffer is replaced.
    surface.reset();
    pixelBytes = 0;
    pixels = CVNArray<uint8_t>();
    drawFunction = other.drawFunction;
    redrawState = other.redrawState;
    animatesContinuously = other.animatesContinuously;
    sampling = other.sampling;
    paint = other.paint;
    usePaint = other.usePaint;
    meterLayer = other.meterLayer;
    hidden = other.hidden;
    composite = other.composite;
    drawSurface = other.drawSurface;
    return *this;
}

void CVNSketch::SkiaDrawLayer::compositeOnto (SkCanvas* target)
{
    // Declared outside the if because drawer may point to it until the end of the call; a
    // composite function must not keep the reference it receives.
    CanvasDrawFunction fallback;
    auto* drawer = &drawSurface;
    if (! drawSurface.function)
    {
        fallback.function = [s = surface.get()] (SkCanvas* c, SkPaint* p, SkSamplingOptions options)
        {
            if (s == nullptr || c == nullptr)
                return;
            c->save();
            // The surface was filled through the target's matrix, so its content is already in
            // device pixels. At a scale of 2, x = 10 lies at pixel 20; drawing through the matrix
            // again would put it at 40.
            c->resetMatrix();
            s->draw (c, 0, 0, options, p);
            c->restore();
        };
        drawer = &fallback;
    }

    // A composite function decides itself on paint and sampling; the layer's paint, usePaint and
    // sampling apply only in the default branch.
    if (composite)
        composite (target, *drawer);
    else
        (*drawer) (target, usePaint ? &paint : nullptr, sampling);
}

void CVNSketch::SkiaDrawLayer::ensureSurface (SkCanvas* target)
{
    // An existing surface is kept whatever the target's size or matrix is now, so a change of
    // either needs dropSurface first.
    if (surface != nullptr || target == nullptr)
        return;

    const auto size = target->getBaseLayerSize();
    if (size.width() <= 0 || size.height() <= 0)
        return;

    if (surfaceKind != 2 && target->recordingContext() != nullptr)
    {
        const auto info = SkImageInfo::Make (size.width(), size.height(), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
        // Multisampling with 4 samples is tried first; a context that refuses it gets a plain
        // render target.
        surface = SkSurface::MakeRenderTarget (target->recordingContext(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
        if (surface == nullptr)
            surface = SkSurface::MakeRenderTarget (target->recordingContext(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
    }
    else
    {
        // On a raster canvas JUCE's own order (BGRA) is drawn into and composited without
        // swapping red and blue around every draw; a GPU canvas uploads RGBA.
        const auto order = target->recordingContext() != nullptr ? kRGBA_8888_SkColorType : kBGRA_8888_SkColorType;
        const auto info = SkImageInfo::Make (size.width(), size.height(), order, kPremul_SkAlphaType);
        const auto bytes = (uint32_t) size.width() * (uint32_t) size.height() * 4u;
        // The buffer survives dropSurface and is reused when the byte count matches. 800 × 600 and
        // 600 × 800 both need 1,920,000 bytes and can share it, since the row length is passed
        // anew below.
        if (pixelBytes != bytes || pixels.data() == nullptr)
        {
            pixels = CVNArray<uint8_t> (bytes);
            pixelBytes = bytes;
        }
        surface = SkSurface::MakeRasterDirect (info, pixels.data(), (size_t) size.width() * 4u);
    }

    if (surface != nullptr)
        if (auto* c = surface->getCanvas())
        {
            c->setMatrix (canvasMatrix (target));
            // kSrc overwrites, where normal blending of a transparent colour would change nothing;
            // a reused buffer still holds its old picture.
            c->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        }
}

//==============================================================================
CVNSketch::CVNSketch (const juce::XQVProduct& productIn, int idIn, Options optionsIn)
    : product (productIn), id (idIn), options (optionsIn), definition (&lookUpDefinition (productIn, idIn))
{
    // The sidebar strip's artwork stays light in the dark theme, and so do its layers.
    if (const auto* layout = productIn.editorLayout)
        insideStrip = layout->sidePanel.contains (definition->bounds);
    // 0.30701143 is ln (100) / 15, which makes the weight about 0.7356 and its 15th power 0.01.
    drawTimeWeight = std::exp (-0.30701143f);
}

int CVNSketch::idNamed (const juce::XQVProduct& product, const char* displayName, int fallback)
{
    if (product.sketchDefinitions != nullptr && displayName != nullptr)
        for (const auto& [key, d] : *product.sketchDefinitions)
            if (d.displayName != nullptr && std::strcmp (d.displayName, displayName) == 0)
                return key;
    return fallback;
}

CVNSketch::~CVNSketch()
{
    // This equals the reverse order of the member declarations; spelling it out keeps it if the
    // members are moved.
    drawLayers.clear();
    canvas.reset();
    controls.clear();
}

void CVNSketch::animate (float) {}

void CVNSketch::releaseGpuResources()
{
    if (canvas != nullptr)
        canvas->release();
    // draw makes a surface again only for a draw layer it refills, so clean ones need a new mark
    // or needsFullRedraw after this.
    for (auto& layer : drawLayers)
        layer.dropSurface();
}

SketchFocusRing CVNSketch::getFocusRing()
{
    return {};
}

bool CVNSketch::mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes)
{
    const auto resetIndex = product.resetMetersIndex;
    if (! options.meterReset || resetIndex < 0)
        return false;

    if (kind == 2)
    {
        const auto m = e.mods;
        // A plain right click stays unhandled; with shift, ctrl or alt held it resets like any
        // other button.
        if (m.isRightButtonDown() && ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown())
            return false;
        meterResetPressed = true;
        changes.emplace_back (resetIndex, 1.0f);
        return true;
    }
    // Only a press taken above is answered with 0, so the parameter does not stay at 1 and a stray
    // release reports nothing.
    if ((kind == 3 || kind == 1) && meterResetPressed)
    {
        meterResetPressed = false;
        changes.emplace_back (resetIndex, 0.0f);
        return true;
    }
    return false;
}

bool CVNSketch::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool CVNSketch::keyStateChanged (const juce::KeyPress&)
{
    return false;
}

void CVNSketch::draw (SkCanvas* target, bool redrawAll)
{
    for (auto& layer : drawLayers)
    {
        // With lowRateRedraw, state 1 waits for a redrawAll call while state 2 goes through at
        // once. Without it, both are redrawn.
        const bool wantsRedraw = options.lowRateRedraw && ! redrawAll ? layer.redrawState == 2 : layer.redrawState != 0;
        const bool suppressed = layer.meterLayer && ! metersVisible;
        // Skipping leaves redrawState as it is, so a suppressed meter layer is still marked when
        // meters become visible again. needsFullRedraw overrides the mark, the suppression and the
        // test for a function.
        if (! needsFullRedraw && ! (wantsRedraw && layer.drawFunction && ! suppressed))
            continue;

        // Stays null without a target or surface, and the draw function is called even then, so it
        // must accept a null canvas.
        SkCanvas* layerCanvas = nullptr;
        if (target != nullptr)
        {
            layer.ensureSurface (target);
            if (layer.surface != nullptr)
                layerCanvas = layer.surface->getCanvas();
        }
        if (layerCanvas != nullptr)
            layerCanvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        // A draw layer without a function throws std::bad_function_call here: the
        // sketch then takes the layer out of its frames.
        layer.drawFunction (layerCanvas);
        // Also takes 2 back to 0: a draw layer that moves in every frame has to be marked before
        // each one. A mark set inside the draw function is lost here.
        layer.redrawState = 0;
    }

    if (effectiveDim && target != nullptr)
    {
        target->save();
        // The draw layers are blended together first and then faded once to 102 / 255 = 0.4, so
        // overlapping ones do not show through each other. The two restores match save and
        // saveLayerAlpha.
        target->saveLayerAlpha (nullptr, dimmedAlpha);
        compositeDrawLayers (target);
        target->restore();
        target->restore();
    }
    else
    {
        compositeDrawLayers (target);
    }
}

void CVNSketch::compositeDrawLayers (SkCanvas* target)
{
    if (target == nullptr)
        return;
    for (auto& layer : drawLayers)
    {
        if (layer.surface == nullptr || layer.surface->getCanvas() == nullptr)
            continue;
        // Hidden draw layers are still refilled by draw; they are only left out here.
        if ((layer.meterLayer && ! metersVisible) || layer.hidden)
            continue;
        layer.compositeOnto (target);
    }
}

void CVNSketch::setLanguage (int newLanguage)
{
    language = newLanguage;
    needsFullRedraw = true;
}

void CVNSketch::setDarkMode (bool isDark)
{
    dark = isDark;
    needsFullRedraw = true;
    // Called last, so an override already sees the new dark value.
    darkModeChanged();
}

void CVNSketch::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;
    dimmed = shouldBeDimmed;
    updateEffectiveDim();
}

void CVNSketch::setDimBits (uint8_t bits)
{
    if (bits == dimBits)
        return;
    dimBits = bits;
    updateEffectiveDim();
}

void CVNSketch::updateEffectiveDim() noexcept
{
    const bool newDim = dimmed || dimBits != 0;
    // Only a change of the combined result counts: on a sketch that is already dimmed, dimBits
    // going from 0 to 1 leaves dirty alone.
    if (newDim != effectiveDim)
    {
        effectiveDim = newDim;
        dirty = true;
    }
}

bool CVNSketch::hitTest (SkPoint point)
{
    const auto w = definition->bounds.getWidth(), h = definition->bounds.getHeight();
    // All four edges count as inside, so neighbours that share an edge are both hit on it.
    return w > 0.0f && h > 0.0f && point.fX >= 0.0f && point.fX <= w && point.fY >= 0.0f && point.fY <= h;
}

void CVNSketch::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    const auto& wanted = definition->controlParameters;
    // Calls add up: controls is not cleared, and a control passed twice is listed twice.
    for (auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::XQVSketchControl> (component))
            if (std::find (wanted.begin(), wanted.end(), control->getParameterIndex()) != wanted.end())
                controls.push_back (std::move (control));
}

void CVNSketch::setDrawLayersHidden (bool shouldBeHidden)
{
    for (auto& layer : drawLayers)
        layer.hidden = shouldBeHidden;
    needsFullRedraw = true;
}

void CVNSketch::defineSkiaDrawLayer (std::function<void (SkCanvas*)> drawFunction)
{
    defineSkiaDrawLayer (0, std::move (drawFunction));
}

void CVNSketch::defineSkiaDrawLayer (unsigned index, std::function<void (SkCanvas*)> drawFunction)
{
    // Defining index 2 on an empty list also creates 0 and 1 without functions; these must be
    // defined before a full redraw. Growing the list invalidates references to its elements, hence
    // the lookup afterwards.
    if (index >= drawLayers.size())
        drawLayers.resize ((size_t) index + 1);
    auto& layer = drawLayers[index];
    layer.redrawState = 2;
    layer.meterLayer = definition->meterLayer;
    layer.drawFunction = std::move (drawFunction);
}

void CVNSketch::defineSkiaDrawLayerAnimatesContinuously (unsigned index, std::function<bool()> predicate)
{
    if (index < drawLayers.size())
        drawLayers[index].animatesContinuously = std::move (predicate);
}

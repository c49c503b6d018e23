#pragma once

#include "dsp/library/CVNArray.h"
#include "framework/core/SketchDefinition.h"
#include "framework/core/XQVProduct.h"
#include "framework/drawing/CVNSketchHelpers.h"

#include "platform/skia/SkPaint.h"
#include "platform/skia/SkPoint.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkSamplingOptions.h"
#include "platform/skia/SkSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SkCanvas;
class SkiaCanvasWithBackingTexture;

namespace juce
{
class XQVComponent;
class XQVSketchControl;
}

/** (parameter index, normalised value 0..1) reported by a layer's mouse handling. */
using SketchParameterChange = std::pair<int, float>;
/** (parameter index, true to open / false to close a change gesture). */
using SketchGesture = std::pair<int, bool>;

/** Where a layer shows its keyboard focus, in layer coordinates. */
struct SketchFocusRing
{
    /** Which part of the layer holds the focus (not read by the host). */
    int32_t item = 0;
    /** ARGB; alpha 0 means no ring. */
    uint32_t colour = 0;
    float x = 0, y = 0, width = 0, height = 0;
    float cornerRadius = 0;
};

/** One layer of a product sketch: a rectangle of the editor, described by the product's
    sketch definition of its id, that draws a visualisation into its own texture and may
    take mouse and key input.

    Inside the layer, one or more offscreen draw layers keep their content between frames
    and are redrawn only when marked, then composited onto the layer's canvas.

    Threads: everything runs on the GL render thread except hitTest and mouseEvent
    (message thread, under the sketch host's mutex) and the key calls (message thread).
    A subclass keeps what its input handling shares with its drawing in atomics. */
class CVNSketch
{
public:
    struct Options
    {
        /** A click on the layer resets the meters (only in products with a meter-reset parameter). */
        bool meterReset = false;
        /** Between two redraw-all frames, draw layers marked 1 wait; only those marked 2 redraw. */
        bool lowRateRedraw = false;
    };

    /** Wraps how a draw layer's pixels reach the layer canvas: (canvas, paint or null, sampling). */
    struct CanvasDrawFunction
    {
        std::function<void (SkCanvas*, SkPaint*, SkSamplingOptions)> function;
        void operator() (SkCanvas* canvas, SkPaint* paint, SkSamplingOptions sampling) const
        {
            if (function)
                function (canvas, paint, sampling);
        }
    };

    /** One offscreen surface of the layer with the function that fills it. */
    struct SkiaDrawLayer
    {
        SkiaDrawLayer() = default;
        /** A copy takes the functions, the paint and the flags; its surface and pixels are
            made again when it is next drawn (a surface of the copied pixels would outlive them). */
        SkiaDrawLayer (const SkiaDrawLayer& other);
        SkiaDrawLayer& operator= (const SkiaDrawLayer& other);
        SkiaDrawLayer (SkiaDrawLayer&&) noexcept = default;
        SkiaDrawLayer& operator= (SkiaDrawLayer&&) noexcept = default;

        /** Puts the surface onto target: the composite function, or by default the
            surface drawn at (0, 0) with the identity matrix. */
        void compositeOnto (SkCanvas* target);
        /** Makes the surface when it is missing, at target's size and matrix. */
        void ensureSurface (SkCanvas* target);
        void dropSurface() { surface.reset(); }

        /** 0: a GPU render target when the target canvas is on the GPU, else raster; 2: always raster. */
        int32_t surfaceKind = 0;
        sk_sp<SkSurface> surface;
        uint32_t pixelBytes = 0;
        CVNArray<uint8_t> pixels;
        std::function<void (SkCanvas*)> drawFunction;
        /** 0 clean, 1 dirty, 2 redraw in every frame. */
        uint32_t redrawState = 0;
        /** When set and true, the sketch marks the layer 2 before each frame. */
        std::function<bool()> animatesContinuously;
        SkSamplingOptions sampling;
        SkPaint paint;
        bool usePaint = false;
        /** Hidden while the layer's meters are not visible. */
        bool meterLayer = false;
        bool hidden = false;
        /** Empty: drawSurface is called with (canvas, usePaint ? &paint : null, sampling). */
        std::function<void (SkCanvas*, CanvasDrawFunction&)> composite;
        /** Empty: the surface drawn at (0, 0) with the identity matrix. */
        CanvasDrawFunction drawSurface;
    };

    /** Looks the id up in the product's sketch definitions; a missing id throws
        std::out_of_range "invalid map<K, T> key". */
    CVNSketch (const juce::XQVProduct& product, int id, Options options);
    /** The id of the product's sketch definition of this display name (the first by id),
        or fallback when it has none: for layers that serve one definition in every product
        that shows them, whatever id that product gives it. */
    static int idNamed (const juce::XQVProduct& product, const char* displayName, int fallback);
    virtual ~CVNSketch();

    virtual void animate (float dt);
    /** Drops the canvas and every draw layer's surface (pixel buffers stay). GL thread. */
    virtual void releaseGpuResources();
    virtual SketchFocusRing getFocusRing();
    /** Message thread, layer coordinates; appends changes as (index, normalised value). */
    virtual bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes);
    virtual bool keyPressed (const juce::KeyPress& key);
    virtual bool keyStateChanged (const juce::KeyPress& key);
    /** Redraws the draw layers that need it and composites them onto target. */
    virtual void draw (SkCanvas* target, bool redrawAll);
    virtual void resetMeters() {}
    virtual void activeStateChanged() {}
    virtual void setLanguage (int newLanguage);
    virtual void setDarkMode (bool isDark);
    virtual void darkModeChanged() {}
    virtual void setHighlightedParameter (int index) { highlightedParameter = index; }
    virtual void meterVisibilityChanged() {}
    virtual void setDimmed (bool shouldBeDimmed);
    /** In layer coordinates: inside the definition's size (never for a zero width or height). */
    virtual bool hitTest (SkPoint point);
    /** Keeps the sketch controls whose parameter is one of the definition's controlParameters. */
    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components);
    virtual void setDrawLayersHidden (bool shouldBeHidden);

    /** Gives the layer its first draw layer (redrawn every frame) with this function. */
    void defineSkiaDrawLayer (std::function<void (SkCanvas*)> drawFunction);
    /** Gives draw layer index this function, marked for a redraw and with the definition's
        meter-layer flag; the list grows to index + 1 when it is shorter (the new draw
        layers default-constructed). */
    void defineSkiaDrawLayer (unsigned index, std::function<void (SkCanvas*)> drawFunction);
    /** The test that redraws an existing draw layer in every frame while it is true; an
        index past the list is ignored. */
    void defineSkiaDrawLayerAnimatesContinuously (unsigned index, std::function<bool()> predicate);
    /** Composites every visible draw layer that has a surface onto target. */
    void compositeDrawLayers (SkCanvas* target);

    /** Stores the OR of the dim contributions; recomputes the effective dim. */
    void setDimBits (uint8_t bits);
    bool isEffectivelyDimmed() const noexcept { return effectiveDim; }

    const SketchDefinition& getDefinition() const noexcept { return *definition; }
    const juce::XQVProduct& getProduct() const noexcept { return product; }
    int getId() const noexcept { return id; }

    /** Layers dimmed by the editor are composited at this alpha (0.4 × 255, rounded). */
    static constexpr uint8_t dimmedAlpha = 102;

    bool meterResetPressed = false;

protected:
    const juce::XQVProduct& product;

public:
    const int32_t id;
    const Options options;
    const SketchDefinition* definition = nullptr;
    /** The bounds lie in the editor's sidebar strip (its layout's side panel). */
    bool insideStrip = false;
    std::vector<std::shared_ptr<juce::XQVSketchControl>> controls;
    /** Weight of the old value in averageDrawMs: 0.01 is left after 15 frames. */
    float drawTimeWeight = 0.0f;
    bool needsFullRedraw = false;
    bool dirty = false;
    int32_t zOrder = 0;
    int32_t language = 12;
    bool dark = false;
    bool metersVisible = true;
    int32_t highlightedParameter = -1;
    bool active = false;
    bool dimmed = false;
    uint8_t dimBits = 0;
    bool effectiveDim = false;
    std::shared_ptr<SkiaCanvasWithBackingTexture> canvas;
    std::vector<SkiaDrawLayer> drawLayers;
    float averageDrawMs = 0.0f;

private:
    void updateEffectiveDim() noexcept;

    JUCE_DECLARE_NON_COPYABLE (CVNSketch)
};

#pragma once

#include "dsp/library/CVNArray.h"
#include "framework/core/XQVAnimatedValue.h"
#include "framework/drawing/XQVColorPalette.h"
#include "platform/skia/SkSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SkCanvas;
class XQVFrameLedger;
class XQVGPUContext;
struct XQVTexture;
struct XQVRenderTarget;

namespace juce
{
class XQVLookAndFeel;

/** A framework widget that JUCE never paints: its painter draws it on a canvas
    on the OpenGL render thread, through the shared Scaffold that the editor's
    render lists hold. The message thread only publishes into the scaffold
    (painter, redraw flag, colours); the render thread reads and renders. */
class XQVSkiaComponent : public Component
{
public:
    struct Scaffold;

    /** Base of every widget painter. Held by shared_ptr and replaced whole with
        setPainter, never edited while the render thread may paint it. */
    struct PainterBase
    {
        PainterBase (Scaffold* owner, int numAnimations);
        virtual ~PainterBase();

        /** Render thread; the canvas is in component units, clipped to the visible part. */
        virtual void paint (SkCanvas* canvas) = 0;

        std::vector<XQVAnimatedValue> animations;
        Scaffold* scaffold;
        /** Set by painters that replace pixels instead of drawing over them (a
            source blend): painting into one shared canvas, the raster compositor
            gives them a layer of their own, as the GPU path gives them a texture. */
        bool needsOwnLayer = false;

        JUCE_DECLARE_NON_COPYABLE (PainterBase)
    };

    /** Geometry of a component as the message thread saw it at one editor tick. */
    struct RenderItem;
    struct Snapshot
    {
        float opacity = 1.0f;
        bool visible = false;
        /** 0 no focus, 1 the component has it, 2 a descendant has it. */
        int focusState = 0;
        Rectangle<int> bounds;
        /** Origin in the editor, in unscaled layout units. */
        Point<float> position;
        /** The visible part, in the component's own coordinates. */
        Rectangle<float> clip;
        std::vector<RenderItem> children;
    };

    struct RenderItem
    {
        std::shared_ptr<Scaffold> scaffold;
        Snapshot snapshot;
    };

    /** The record shared by the widget (message thread) and the compositor
        (render thread); the render tree's node. Render fields belong to the
        render thread alone. */
    struct Scaffold
    {
        Scaffold();
        ~Scaffold();

        /** Atomic store, then a redraw request; any thread may be painting the old one. */
        void setPainter (std::shared_ptr<PainterBase> newPainter);

        /** The component's override, else the shared look-and-feel's colour, else 0. */
        uint32_t findColour (int id) const;
        /** Message thread. Changes a held colour in place; a new id replaces the palette. */
        void setColour (int id, uint32_t colour);

        // Render thread.
        void update (const Snapshot& snapshot);
        bool isDirty() const;
        void renderToTexture (XQVGPUContext& ctx);
        void renderTree (XQVGPUContext* ctx);
        void paint (XQVTexture& texture, XQVRenderTarget* target, SkCanvas* canvas, bool textureRebuilt);
        void compose (XQVGPUContext* ctx);

        /** Texture pixels for a bounds size at a drawing scale: one spare pixel a side
            so the content can sit at a sub-pixel offset. */
        static Point<int> textureSizeFor (Point<int> basis, float scale) noexcept;

        // The raster path (its thread: the message thread once the GL context is gone):
        // the node's own pixels cached at the frame's scale, as the GPU path keeps them
        // in a texture, so a frame composes them instead of painting every widget again.
        /** Brings this node's and its children's cached pixels up to date for scale
            (device pixels per layout unit): painted again when the painter asked, the size,
            scale or clip changed, or a move settled at a new sub-pixel offset; a move alone
            slides the pixels it has. */
        void renderRasterTree (float scale);
        /** Composes the cached pixels of this node and its children that reach into region
            onto canvas (device pixels, clipped to region), a translucent node and its
            children through one layer, as the raster compositor draws them. */
        void composeRaster (SkCanvas* canvas, Rectangle<int> region) const;
        /** Appends this node and its children to a frame's ledger as one path composes
            them: from their textures (gpu) or from their cached pixels. */
        void describe (XQVFrameLedger& ledger, bool gpu) const;

        /** The part of a node's image (device pixels) its painter can draw in: its clip. */
        Rectangle<int> visiblePixels (Rectangle<int> image, float scale) const noexcept;

        /** Goes up whenever what the node composes changes: its pixels or their place. */
        uint64_t contentVersion = 0;

        bool dirty = true;
        std::atomic<bool> redrawRequested { true };

        float opacity = 1.0f;
        bool visible = false;
        int focusState = 0;
        Rectangle<int> bounds;
        Point<float> position;
        Rectangle<float> clip;
        std::vector<RenderItem> children;

        CVNArray<uint8_t> pixels;
        sk_sp<SkSurface> surface;
        Point<int> textureBasis;
        float lastOpacity = 1.0f;
        float scale = 1.0f;
        int settleCounter = 0;
        std::optional<Point<float>> lastPixelPosition;
        std::optional<Rectangle<float>> lastRuve;
        std::optional<Point<float>> subpixelOffset;
        bool renderTargetDecisionPending = true;

        std::atomic<std::shared_ptr<PainterBase>> painter;
        std::weak_ptr<XQVTexture> texture;
        std::weak_ptr<XQVRenderTarget> renderTarget;

        struct RasterCache
        {
            CVNArray<uint8_t> pixels;
            sk_sp<SkSurface> surface;
            Point<int> basis, size, whole;
            float scale = 0.0f;
            Point<float> fraction;
            std::optional<Point<float>> lastPosition;
            std::optional<Rectangle<float>> lastClip;
            int settleCounter = 0;
        };
        RasterCache raster;

        mutable std::mutex mutex;
        std::atomic<std::shared_ptr<XQVColorPalette>> colours;
        std::shared_ptr<XQVLookAndFeel> lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE (Scaffold)
    };

    XQVSkiaComponent();
    ~XQVSkiaComponent() override;

    /** Nothing: the painter draws on its canvas and the editor composes the frame; JUCE's
        own painting of the tree (snapshots, the software path's children) finds nothing
        to draw here. */
    void paint (Graphics&) override {}
    void visibilityChanged() override;
    void alphaChanged() override;

    /** Not called by the compositor (it paints through the painter); offered so the
        JUCE-painted twin has the same operation. */
    virtual void drawOnCanvas (SkCanvas*) {}

    /** Message thread. */
    void setPainter (std::shared_ptr<PainterBase> painter);
    void markNeedsRedraw() noexcept;

    /** ARGB from the component's palette or the shared look-and-feel; hides
        Component::findColour. */
    uint32_t findColour (int colourId) const;

    /** The render item of this component, its visible descendants as children. */
    RenderItem makeRenderItem (const Rectangle<float>& clip);

    const std::shared_ptr<Scaffold>& getScaffold() const noexcept { return scaffold; }

private:
    std::shared_ptr<Scaffold> scaffold;

    JUCE_DECLARE_NON_COPYABLE (XQVSkiaComponent)
};

/** Appends the render items of parent's visible XQVSkiaComponent descendants;
    plain JUCE components in between are transparent to the tree. An unset clip
    becomes parent's whole area. Message thread. */
void collectRenderItems (std::vector<XQVSkiaComponent::RenderItem>& out, Component* parent,
                         std::optional<Rectangle<float>>& clip);
}

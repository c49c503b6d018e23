#pragma once

#include "framework/controls/XQVKeyHandler.h"
#include "framework/core/XQVAnimatedValue.h"
#include "framework/core/XQVProduct.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVFrameLedger.h"
#include "framework/drawing/XQVRenderTarget.h"

#include "platform/skia/GrDirectContext.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class XQVGLBindingSaver;
class XQVGPUContext;

namespace juce
{
class XQVAudioProcessor;
class XQVComponent;
class XQVSketchControl;
}

/** What the sketch host tells a new sketch about the editor. */
struct XQSketchHostParams
{
    /** The product's sketch area: its widest editor layout, editor units. */
    int32_t width = 0;
    int32_t height = 0;
    /** Layers draw into GPU surfaces; false: raster surfaces uploaded as textures. */
    bool gpuEnabled = false;
};

/** The base of every product visualisation ("sketch"): the live drawings between the
    editor's controls. A product sketch builds its layers (CVNSketch) from the product's
    sketch definitions, adds them with addLayer and overrides a few hooks.

    The sketch host (XQVSketchPublic) owns it. On the GL render thread it feeds state and
    parameter values, then calls prepareFrame and composeFrame once per frame; on the
    message thread it routes mouse events in under its mutex, and key events arrive
    through the host's key listener.

    Frames run at a fixed step of 1/60 s with a redraw of everything once a second; each
    layer keeps its own texture and is drawn again only when marked. A layer whose
    drawing throws is taken out of the frames for the rest of the sketch's life, on both
    the GPU and the raster path, and the failure is logged once; the others go on. */
class XQVSketchAbstract : public XQVSignals::Trackable,
                          public juce::XQVKeyHandler
{
public:
    /** Four views into the value tables of one parameter. */
    struct ParameterView
    {
        const float* value = nullptr;
        const bool* changed = nullptr;
        const bool* rising = nullptr;
        const bool* falling = nullptr;
    };

    /** The fixed time step of every frame (1/60 s). */
    static constexpr float frameStep = 0.016666668f;
    /** The layers' textures and surfaces in GPU memory are capped at this (64 MiB). */
    static constexpr size_t resourceCacheLimit = size_t (1024) * 1024 * 64;

    /** Builds the value tables for every parameter of the product, with a 100 ms glide. */
    XQVSketchAbstract (const juce::XQVProduct& product, const XQSketchHostParams& hostParams);
    ~XQVSketchAbstract() override;

    // Hooks for product sketches -------------------------------------------------------
    /** Keeps the sketch controls among the components. */
    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components);
    /** Once per frame before the layers animate: products pull parameter values here. */
    virtual void update (float) {}
    virtual void postUpdate (float) {}
    /** (play-head value, tempo in BPM) from the host; passes the tempo on. */
    virtual void setHostTiming (const std::pair<double, double>& timing);
    virtual void setHostTempo (double) {}
    /** Message thread, under the host's mutex; only for a single file. */
    virtual bool isInterestedInFileDrag (const juce::StringArray&) { return false; }
    virtual void filesDropped (juce::XQVAudioProcessor&, const juce::StringArray&, int, int) {}
    /** Every layer's meters back to rest; a redraw of everything. */
    virtual void resetMeters();
    virtual void darkModeChanged() {}
    virtual void advancedPaneChanged() {}

    // Key handling (message thread, through the host's key listener) --------------------
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;
    /** True while a layer holds the focus, whichever component the keys come from. */
    bool acceptsKeysFrom (juce::Component*) const override;

    // Layers ------------------------------------------------------------------------------
    /** Adds the layer and keeps the list sorted by zOrder (equal values in the order added). */
    void addLayer (std::shared_ptr<CVNSketch> layer);
    const std::vector<std::shared_ptr<CVNSketch>>& getLayers() const noexcept { return layers; }
    const std::vector<std::shared_ptr<CVNSketch>>& getActiveLayers() const noexcept { return activeLayers; }
    /** Whether this layer threw and is out of the frames. */
    bool hasFailed (const CVNSketch& layer) const { return failedLayers.count (&layer) != 0; }
    /** Whether a layer of this sketch id did (several layers may share an id). */
    bool hasFailed (int layerId) const
    {
        return std::any_of (failedLayers.begin(), failedLayers.end(), [layerId] (const CVNSketch* l) { return l->id == layerId; });
    }

    // Frames (GL render thread) -----------------------------------------------------------
    /** Animates the layers of this frame; nothing unless context is current on this
        thread. displayScale is the product of the editor's two display factors (host
        scale and zoom); the GL context's rendering scale multiplies it. */
    void prepareFrame (juce::OpenGLContext* context, float displayScale, bool fullRedraw);
    /** Draws the active layers with zOrder in [minZ, maxZ] into their textures where
        needed and composites them onto the bound framebuffer: first the layers on the
        advanced pages (placement 4), moved by the page offset and clipped to the pane as
        the page artwork is, then the others. */
    void composeFrame (int minZ, int maxZ);
    /** composeFrame's first half: draws the layers of this frame that need it into their
        textures, with the GL scissor off; drawLayers then only composites them, as often
        as the frame is composed (once per changed region). A layer is rendered at most
        once per frame. */
    void renderLayers (int minZ, int maxZ);
    void drawLayers (int minZ, int maxZ);
    /** Drops every layer's textures and surfaces and the GPU contexts. */
    void releaseGpuResources();
    /** The frame without OpenGL (an editor that draws in software, on its message thread):
        the layers are animated as prepareFrame does, then each is drawn where needed into
        raster pixels of its own at scale pixels per editor unit and composed onto target
        in device pixels, the page layers first as composeFrame draws them. The sketch must
        hold no GPU objects (a closing context releases them). */
    void drawFrameInSoftware (SkCanvas* target, float scale, bool fullRedraw);
    /** drawFrameInSoftware's two halves: the layers animated and drawn into their raster
        pixels, then composed onto target, as often as the frame is composed. */
    void prepareFrameInSoftware (float scale, bool fullRedraw);
    void composeInSoftware (SkCanvas* target);
    /** What the compose calls would draw now, layer by layer in their order, for a frame
        composed by regions (on either path, after the layers were rendered). */
    void describeFrame (XQVFrameLedger& ledger);
    /** After composeFrame: no layer needed drawing and no value is gliding, so another
        frame without new input would look the same. */
    bool isSettled() const noexcept { return ! layersWantedRender && ! valueGlide.active.load(); }

    // Mouse (message thread, under the host's mutex) -------------------------------------
    /** Routes one event (kind 0 enter, 1 exit, 2 down, 3 up, 4 move, 5 drag; in the host
        component's coordinates, which are editor units) to the layer under the mouse-down
        position. changes receives normalised values, gestures the opens and closes. */
    bool handleMouse (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes,
                      std::vector<SketchGesture>& gestures);
    bool dispatchMouseToLayer (unsigned index, int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes);

    // State (render thread) -----------------------------------------------------------------
    /** Sketch id -> contributions by parameter; a layer is dimmed while any is set. */
    void updateDimBits (std::map<unsigned, std::map<int, bool>> bits);
    /** theme 1 is dark; layers in the right strip of the main panel stay light. */
    void setDarkMode (int theme);
    void setMetersVisible (bool visible);
    void setHighlightedParameter (int index);
    bool isLayerInactive (const CVNSketch& layer, bool paneOpen, float offset) const;

    // Parameter values (render thread) ------------------------------------------------------
    /** Takes the host's (latest, earlier) pairs, count entries; see the value tables. A rise
        of the product's meter-reset parameter among them resets the meters. */
    void setParameterValues (bool anyChanged, std::atomic<uint64_t>* entries, size_t count);
    void setParameterValue (unsigned index, float normalised);

    /** (latest, earlier) normalised values as the host stores them: latest in the low half. */
    static uint64_t packValues (float latest, float earlier) noexcept;
    static std::pair<float, float> unpackValues (uint64_t entry) noexcept;

    const juce::XQVProduct& getProduct() const noexcept { return product; }
    unsigned numParameters() const noexcept { return (unsigned) target.size(); }

protected:
    const juce::XQVProduct& product;

public:
    std::vector<std::shared_ptr<juce::XQVSketchControl>> controls;
    const XQSketchHostParams hostParams;
    std::vector<ParameterView> parameters;
    std::vector<ParameterView> displayParameters;
    const bool gpuEnabled;

    std::atomic<bool> advancedPaneOpen { false };
    /** Horizontal slide of the advanced pane's pages, editor units; stored by the editor
        under the host's mutex every frame. */
    std::atomic<float> paneOffset { 0.0f };
    std::optional<int32_t> mouseLayer;
    int32_t lastMouseKind = 0;
    int32_t highlightedParameter = -1;
    /** Index in layers of the layer that took the last mouse-down; -1 none. */
    std::atomic<int32_t> focusedLayer { -1 };
    bool metersVisible = false;

    // The value tables, by parameter index.
    std::vector<float> target, shown, plain, shownPlain;
    std::unique_ptr<bool[]> changed, shownChanged, rising, shownRising, falling, shownFalling;
    bool firstParameterLoad = true;
    /** The display values' glide; the host advances it once per frame. */
    XQVAnimatedValue valueGlide;

    float drawScale = 0.0f;
    std::chrono::steady_clock::time_point statsTime {};
    /** Every draw layer of every rendered layer is redrawn in this frame. */
    bool redrawAll = true;
    /** Some layer needed drawing in the last frame (drawn or throttled). */
    bool layersWantedRender = true;
    /** Frames begun (prepareFrame, prepareFrameInSoftware). */
    uint64_t frameCount = 0;

private:
    /** What every frame does before drawing: the product's update, the choice of this
        frame's layers and their animation, each after ensureCanvas gave it a canvas. */
    template <typename EnsureCanvas>
    void advanceLayers (bool fullRedraw, EnsureCanvas&& ensureCanvas);
    /** Whether a layer of this frame needs drawing into its canvas (throttled or not). */
    bool wantsRender (CVNSketch& layer);
    /** fn (layer, onPages) for every layer a frame composes, in the order it does: the
        page layers first, then the others, each group by zOrder. */
    template <typename Fn>
    void forEachComposedLayer (int minZ, int maxZ, Fn&& fn);
    /** Renders the layer (isolated) when it needs it and was not looked at in this frame. */
    void renderIfWanted (CVNSketch& layer, const std::function<void()>& render);
    void pushFrameTarget (const XQVGLBindingSaver& framebufferSaver, const GLint* viewport);
    /** Takes the layer out of the frames and logs why, once. */
    void markFailed (CVNSketch& layer, const char* what);
    /** Runs work for the layer; whatever it throws takes the layer out of the frames. */
    template <typename Work>
    void isolated (CVNSketch& layer, Work&& work);
    void clearValueFlags() noexcept;
    float xShiftFor (const SketchDefinition& definition) const noexcept;
    /** The advanced pane in device pixels at scale: the page layers are shown only there. */
    juce::Rectangle<int> pagePane (float scale) const noexcept;

    /** The key handler wants a component of its own; the sketch is none, and takes the
        keys of whichever component the host registers it with. */
    static juce::Component& keyOwnerStandIn();

    juce::Component* keyOrigin = nullptr;
    std::vector<std::shared_ptr<CVNSketch>> layers;
    std::vector<std::shared_ptr<CVNSketch>> activeLayers;
    /** The layers that threw, each on its own: layers sharing a sketch id go on. */
    std::set<const CVNSketch*> failedLayers;
    std::unique_ptr<XQVGPUContext> gpuContext;
    sk_sp<GrDirectContext> grContext;
    XQVRenderTarget frameTarget;
    std::vector<int> openGestures;

    JUCE_DECLARE_NON_COPYABLE (XQVSketchAbstract)
};

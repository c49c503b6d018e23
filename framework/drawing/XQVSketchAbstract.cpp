/*
 * Runs a stack of layers from parameter values and input events to a composed frame, on the GPU or
 * in software. Preparing a frame picks the active layers, updates and animates them and makes sure
 * each has a canvas; rendering refreshes the canvases that need it, and composing puts them on the
 * target. A frame number kept in each canvas stops a layer from being rendered twice in one frame.
 * A layer that throws is set aside and the others carry on. Pane state and focus are atomics, read
 * once per operation.
 */
#include "framework/drawing/XQVSketchAbstract.h"

#include "dsp/library/CVNScopedNoDenormals.h"
#include "framework/controls/XQVSketchControl.h"
#include "framework/core/XQVHelpers.h"
#include "framework/drawing/SkiaCanvasWithBackingTexture.h"
#include "framework/drawing/XQVGLBindingSaver.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVScissorScope.h"
#include "framework/drawing/XQVTexture.h"
#include "platform/skia/SkCanvas.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <cstring>

using namespace juce::gl;

XQVSketchAbstract::XQVSketchAbstract (const juce::XQVProduct& productIn, const XQSketchHostParams& params)
    : juce::XQVKeyHandler (keyOwnerStandIn()), product (productIn), hostParams (params), gpuEnabled (params.gpuEnabled)
{
    const auto n = (size_t) product.numParameters();
    target.assign (n, 0.0f);
    shown.assign (n, 0.0f);
    plain.assign (n, 0.0f);
    shownPlain.assign (n, 0.0f);
    // At least one element is allocated, so the tables are valid even for a product without
    // parameters.
    for (auto* table : { &changed, &shownChanged, &rising, &shownRising, &falling, &shownFalling })
    {
        *table = std::make_unique<bool[]> (std::max<size_t> (n, 1));
        std::fill_n (table->get(), std::max<size_t> (n, 1), false);
    }

    parameters.reserve (n);
    displayParameters.reserve (n);
    for (size_t i = 0; i < n; ++i)
    {
        // These entries point straight into the value vectors and flag tables, so none of those
        // may be resized or replaced while the entries are in use.
        parameters.push_back ({ &plain[i], &changed[i], &rising[i], &falling[i] });
        displayParameters.push_back ({ &shownPlain[i], &shownChanged[i], &shownRising[i], &shownFalling[i] });
    }

    valueGlide.setDecayTime (100.0f);
    openGestures.reserve (2 * n);
    // The frame's framebuffer is borrowed from whoever bound it, so releasing this target must not
    // delete it.
    frameTarget.ownsFramebuffer = false;
}

XQVSketchAbstract::~XQVSketchAbstract()
{
    openGestures.clear();
    grContext.reset();
    gpuContext.reset();
    // This set holds plain pointers to the layers, so it is emptied before the layers can go.
    failedLayers.clear();
    activeLayers.clear();
    layers.clear();
    displayParameters.clear();
    parameters.clear();
    controls.clear();
}

//==============================================================================
void XQVSketchAbstract::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    // Components of other kinds are skipped; a control that is kept shares ownership with the
    // caller.
    for (auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::XQVSketchControl> (component))
            controls.push_back (std::move (control));
}

void XQVSketchAbstract::setHostTiming (const std::pair<double, double>& timing)
{
    // Only the second number of the pair is used.
    setHostTempo (timing.second);
}

void XQVSketchAbstract::resetMeters()
{
    for (auto& layer : layers)
        layer->resetMeters();
    // Asks for low-rate content to be redrawn as well, and starts the one-second interval again
    // from now.
    redrawAll = true;
    statsTime = std::chrono::steady_clock::now();
}

//==============================================================================
juce::Component& XQVSketchAbstract::keyOwnerStandIn()
{
    // The constructor passes this to its base class before any member exists, which is why it is a
    // static shared by all sketches.
    static juce::Component standIn;
    return standIn;
}

bool XQVSketchAbstract::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Stored before the base handler runs, because keyDown needs it when Escape has to give the
    // editor focus back.
    keyOrigin = originatingComponent;
    return juce::XQVKeyHandler::keyPressed (key, originatingComponent);
}

bool XQVSketchAbstract::keyDown (const HeldKey& key)
{
    // Read once, so the range check and the lookup below use the same index even if the focus
    // changes meanwhile.
    const auto index = focusedLayer.load();
    if (index < 0 || (size_t) index >= layers.size())
        return false;
    // Escape releases the editor focus and is still passed on to the layer.
    if (key.key.getKeyCode() == juce::KeyPress::escapeKey)
        juce::releaseEditorFocus (keyOrigin);
    return layers[(size_t) index]->keyPressed (key.key);
}

bool XQVSketchAbstract::keyUp (const HeldKey& key)
{
    const auto index = focusedLayer.load();
    if (index < 0 || (size_t) index >= layers.size())
        return false;
    return layers[(size_t) index]->keyStateChanged (key.key);
}

bool XQVSketchAbstract::acceptsKeysFrom (juce::Component*) const
{
    return focusedLayer.load() != -1;
}

//==============================================================================
void XQVSketchAbstract::addLayer (std::shared_ptr<CVNSketch> layer)
{
    if (layer == nullptr)
        return;
    layers.push_back (std::move (layer));
    // Equal z-orders keep the order in which they were added. A new layer can shift the others,
    // and focusedLayer and mouseLayer are positions in this list, so they do not follow a layer
    // that moves.
    std::stable_sort (layers.begin(), layers.end(), [] (const auto& a, const auto& b) { return a->zOrder < b->zOrder; });
    // Reserved here so that filling the active list during a frame does not have to allocate.
    activeLayers.reserve (layers.size());
}

template <typename Work>
void XQVSketchAbstract::isolated (CVNSketch& layer, Work&& work)
{
    // Anything thrown by the work ends here: the layer is marked as failed and the caller goes on
    // with the next one.
    try
    {
        work();
    }
    catch (const std::exception& e)
    {
        markFailed (layer, e.what());
    }
    catch (...)
    {
        markFailed (layer, nullptr);
    }
}

void XQVSketchAbstract::markFailed (CVNSketch& layer, const char* what)
{
    // The insert fails for a layer already in the set, so each failure is logged once and not on
    // every frame.
    if (! failedLayers.insert (&layer).second)
        return;
    juce::Logger::writeToLog ("XQVSketchAbstract: layer " + juce::String (layer.id) + " stopped drawing: "
                              + juce::String (what != nullptr ? what : "unknown error"));
}

bool XQVSketchAbstract::isLayerInactive (const CVNSketch& layer, bool paneOpen, float offset) const
{
    const auto& d = *layer.definition;
    if (! d.inAdvancedPane)
        return false;
    // With the pane closed, everything that belongs to it is inactive, whatever its placement.
    if (! paneOpen)
        return true;
    if (d.placement != 4)
        return false;
    // The pane shows its own width of the pages; a page layer outside it is not drawn.
    const auto* editor = product.editorLayout;
    if (editor == nullptr)
        return false;
    const auto paneX = editor->advancedPanel.getX(), paneWidth = editor->advancedPanel.getWidth();
    const auto off = offset - paneX;
    const auto x = d.bounds.getX(), w = d.bounds.getWidth();
    // Both edges are exclusive. With a pane at 200, 300 wide, and no offset, a layer at 0 that is
    // 100 wide ends at -100 and is inactive, one at 250 starts at 50 and is active, and one at 500
    // starts at 300 and is inactive.
    return x + w + off <= 0.0f || x + off >= paneWidth;
}

juce::Rectangle<int> XQVSketchAbstract::pagePane (float scale) const noexcept
{
    // Whole pixels around the pane, as the page artwork is clipped.
    const auto* editor = product.editorLayout;
    const auto pane = editor != nullptr ? editor->pageLayerClip() : juce::Rectangle<float> (0.0f, 0.0f, (float) hostParams.width, (float) hostParams.height);
    // Rounding outwards keeps partly covered pixels: a pane from 10.5 to 20.5 at scale 1.5 spans
    // 15.75 to 30.75, which becomes 15 to 31.
    const auto left = (int) std::floor (pane.getX() * scale), right = (int) std::ceil (pane.getRight() * scale);
    const auto top = (int) std::floor (pane.getY() * scale), bottom = (int) std::ceil (pane.getBottom() * scale);
    return { left, top, right - left, bottom - top };
}

float XQVSketchAbstract::xShiftFor (const SketchDefinition& d) const noexcept
{
    // The pane offset moves page layers alone (placement 4); everything else stays where its
    // definition puts it.
    const auto offset = paneOffset.load();
    return offset != 0.0f && d.placement == 4 ? offset : 0.0f;
}

//==============================================================================
void XQVSketchAbstract::prepareFrame (juce::OpenGLContext* context, float displayScale, bool fullRedraw)
{
    // GL objects belong to the current context, so with a different one current the frame is not
    // prepared at all.
    if (context == nullptr || juce::OpenGLContext::getCurrentContext() != context)
        return;

    // The GPU objects are made in a full-redraw frame; without them the frame is one.
    fullRedraw = fullRedraw || gpuContext == nullptr;
    if (fullRedraw)
    {
        // Context scale and display scale are multiplied into one factor: 2 and 1.25 give 2.5. The
        // UI scale is set to 1 below so that nothing is scaled twice.
        const auto scale = (float) context->getRenderingScale() * displayScale;
        if (scale != drawScale)
        {
            // Layer resources made at the old scale have the wrong pixel size, so they are
            // released before the new scale is taken over.
            for (auto& layer : layers)
                layer->releaseGpuResources();
            drawScale = scale;
        }
        if (gpuContext == nullptr)
            gpuContext = std::make_unique<XQVGPUContext>();
        gpuContext->setUiScale (1.0f);
        gpuContext->setDisplayScale (drawScale);
        if (gpuEnabled && grContext == nullptr)
        {
            grContext = GrDirectContext::MakeGL();
            // The minimum can lower Skia's own cache limit but not raise it.
            if (grContext != nullptr)
                grContext->setResourceCacheLimit (std::min (resourceCacheLimit, grContext->getResourceCacheLimit()));
        }
    }

    // The canvas is made inside the per-layer guard of advanceLayers, so a failure here sets aside
    // this layer and not the frame.
    advanceLayers (fullRedraw, [this] (CVNSketch& layer)
    {
        const bool missing = layer.canvas == nullptr;
        if (missing)
            layer.canvas = std::make_shared<SkiaCanvasWithBackingTexture> (gpuEnabled);
        if (missing || ! layer.canvas->isValid())
        {
            layer.canvas->rebuild (gpuContext.get(), grContext, layer.definition->bounds);
            // A rebuilt canvas has lost its picture, so redrawing just the changed parts would
            // leave holes.
            layer.needsFullRedraw = true;
        }
    });
}

template <typename EnsureCanvas>
void XQVSketchAbstract::advanceLayers (bool fullRedraw, EnsureCanvas&& ensureCanvas)
{
    const CVNScopedNoDenormals noDenormals;
    // The new number makes every canvas count as not yet looked at, which renderIfWanted relies
    // on.
    ++frameCount;
    layersWantedRender = false;

    const auto now = std::chrono::steady_clock::now();
    // About once a second redrawAll is raised, which lets wantsRender accept the ordinary changes
    // of low-rate layers.
    if (now - statsTime >= std::chrono::seconds (1))
    {
        redrawAll = true;
        statsTime = now;
    }

    // Runs before the pane state is read and the layers are chosen, so changes it makes to either
    // count in this same frame.
    update (frameStep);

    const bool paneOpen = advancedPaneOpen.load();
    const float offset = paneOffset.load();
    activeLayers.clear();
    for (auto& layer : layers)
    {
        if (! isLayerInactive (*layer, paneOpen, offset) && failedLayers.count (layer.get()) == 0)
        {
            activeLayers.push_back (layer);
            // The callback fires when the state changes, not on each frame in which the layer
            // stays active.
            if (! layer->active)
            {
                layer->active = true;
                layer->activeStateChanged();
            }
        }
        else
        {
            // A hidden layer keeps its GPU resources through ordinary frames and gives them up at
            // the next full redraw.
            if (fullRedraw)
                layer->releaseGpuResources();
            if (layer->active)
            {
                layer->active = false;
                layer->activeStateChanged();
            }
        }
    }

    // A layer that fails in this loop stays in activeLayers until the next frame, so later passes
    // have to check failedLayers again.
    for (auto& layer : activeLayers)
    {
        isolated (*layer, [&]
        {
            ensureCanvas (*layer);
            layer->animate (frameStep);
        });
    }

    postUpdate (frameStep);
}

bool XQVSketchAbstract::wantsRender (CVNSketch& layer)
{
    bool drawLayerWantsRedraw = false;
    // The loop goes through every draw layer even once one wants a redraw, because continuously
    // animated ones must have their state raised to 2.
    for (auto& drawLayer : layer.drawLayers)
    {
        if (drawLayer.animatesContinuously && drawLayer.animatesContinuously())
            drawLayer.redrawState = 2;
        // State 2 draws at once and state 1 is an ordinary change. A low-rate layer in state 1
        // waits until redrawAll is set, while any other layer draws it in this frame.
        const bool wants = layer.options.lowRateRedraw && ! redrawAll ? drawLayer.redrawState == 2 : drawLayer.redrawState != 0;
        drawLayerWantsRedraw = drawLayerWantsRedraw || wants;
    }
    return layer.needsFullRedraw || layer.dirty || drawLayerWantsRedraw;
}

template <typename Fn>
void XQVSketchAbstract::forEachComposedLayer (int minZ, int maxZ, Fn&& fn)
{
    // The page layers first, as the pages are drawn before the rest of the sketch.
    for (const bool pages : { true, false })
        for (auto& layer : activeLayers)
        {
            // Checks failures afresh, since a layer may have thrown after the active list was
            // made. Both z limits are inclusive, and a layer without a canvas is passed over.
            if (failedLayers.count (layer.get()) != 0 || layer->zOrder < minZ || layer->zOrder > maxZ
                || (layer->definition->placement == 4) != pages || layer->canvas == nullptr)
                continue;
            fn (*layer, pages);
        }
}

void XQVSketchAbstract::renderIfWanted (CVNSketch& layer, const std::function<void()>& render)
{
    // Looked at once per layer and frame, however often the frame is composed.
    if (layer.canvas->renderedFrame == frameCount)
        return;
    // Marked before the decision and the drawing, so a layer that wants nothing or throws is not
    // tried again in this frame.
    layer.canvas->renderedFrame = frameCount;
    if (! wantsRender (layer))
        return;
    // Cleared at the start of each frame by advanceLayers, so it tells whether any layer asked to
    // be drawn in this one.
    layersWantedRender = true;
    isolated (layer, render);
}

void XQVSketchAbstract::drawFrameInSoftware (SkCanvas* target, float scale, bool fullRedraw)
{
    if (target == nullptr)
        return;
    // A refused scale leaves the earlier frame's layers and scale in place, and those are what is
    // then composed.
    prepareFrameInSoftware (scale, fullRedraw);
    composeInSoftware (target);
}

void XQVSketchAbstract::prepareFrameInSoftware (float scale, bool fullRedraw)
{
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // zero and negative scales.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;

    if (scale != drawScale)
    {
        // The draw layers' own surfaces were made at the old scale too.
        for (auto& layer : layers)
        {
            layer->releaseGpuResources();
            // Dropping the canvas makes the callback below build a new one at the new scale and
            // redraw it in full.
            layer->canvas.reset();
        }
        drawScale = scale;
        fullRedraw = true;
    }

    advanceLayers (fullRedraw, [this] (CVNSketch& layer)
    {
        // A canvas of the GPU path (its GL objects released with its context) is replaced.
        if (layer.canvas != nullptr && (layer.canvas->useGpu || layer.canvas->texture != nullptr))
            layer.canvas.reset();
        if (layer.canvas == nullptr || ! layer.canvas->isValid())
        {
            if (layer.canvas == nullptr)
                layer.canvas = std::make_shared<SkiaCanvasWithBackingTexture> (false);
            layer.canvas->rebuildSoftware (drawScale, layer.definition->bounds);
            // The new pixels hold nothing yet, so the layer must be drawn whole.
            layer.needsFullRedraw = true;
        }
    });

    // The full integer range lets every z-order through.
    forEachComposedLayer (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), [this] (CVNSketch& layer, bool)
    {
        renderIfWanted (layer, [&] { layer.canvas->renderLayer (layer, redrawAll); });
    });
}

void XQVSketchAbstract::composeInSoftware (SkCanvas* target)
{
    if (target == nullptr)
        return;
    const auto pane = pagePane (drawScale);
    // The offset is in unscaled units and the canvases are in pixels, hence the multiplication;
    // the result may be fractional.
    const auto shift = paneOffset.load() * drawScale;
    const auto clip = target->getDeviceClipBounds();
    const juce::Rectangle<int> within (clip.fLeft, clip.fTop, clip.width(), clip.height());
    forEachComposedLayer (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), [&] (CVNSketch& layer, bool pages)
    {
        // A layer wholly outside the target's clip would draw nothing.
        const auto area = layer.canvas->pixelArea();
        // The negative trim widens the area by one pixel. With a shift of 10.4, an area from 0 to
        // 100 is tested as 10 to 111, which covers its real place from 10.4 to 110.4.
        if (! (pages ? area.translated ((int) std::floor (shift), 0).withTrimmedRight (-1) : area).intersects (within))
            return;
        if (! pages)
        {
            layer.canvas->composeOnto (target);
            return;
        }
        // The clip is saved and restored around each page layer, or the pane would also cut the
        // layers drawn after it.
        target->save();
        // The pane is in device pixels, so the target's own transform must not apply to the clip.
        target->resetMatrix();
        target->clipRect (SkRect::MakeLTRB ((float) pane.getX(), (float) pane.getY(), (float) pane.getRight(), (float) pane.getBottom()));
        layer.canvas->composeOnto (target, shift);
        target->restore();
    });
}

void XQVSketchAbstract::describeFrame (XQVFrameLedger& ledger)
{
    const auto pane = pagePane (drawScale);
    const auto shift = paneOffset.load() * drawScale;
    forEachComposedLayer (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), [&] (CVNSketch& layer, bool pages)
    {
        auto& canvas = *layer.canvas;
        // A GPU canvas without a texture has nothing to show, and drawLayers skips it too, so it
        // gets no entry.
        if (! canvas.isValid() || (! canvas.softwareOnly && canvas.texture == nullptr))
            return;
        XQVFrameLedger::Element element;
        element.key = &layer;
        element.area = canvas.pixelArea();
        element.origin = { canvas.pixelX, canvas.pixelY };
        // Called for page layers as well, although their entries carry no damage area and leave
        // hasDamage unset.
        const auto damage = canvas.takeDamage();
        element.version = canvas.contentVersion;
        if (pages)
        {
            // Sampled between pixels when the shift is not whole: a pixel more on each side.
            element.origin.x += shift;
            element.area = element.area.translated ((int) std::floor (shift), 0).withTrimmedRight (-1).getIntersection (pane);
        }
        else
        {
            element.damage = damage.area;
            element.damageBase = damage.since;
            element.hasDamage = true;
        }
        ledger.add (element);
    });
}

void XQVSketchAbstract::composeFrame (int minZ, int maxZ)
{
    // All rendering comes before any drawing, so switching to the layers' own targets does not
    // interrupt the composition.
    renderLayers (minZ, maxZ);
    drawLayers (minZ, maxZ);
}

void XQVSketchAbstract::renderLayers (int minZ, int maxZ)
{
    if (gpuContext == nullptr)
        return;

    // The layers draw into targets of their own, which a frame's box must not cut.
    const XQVScissorScope unclipped (std::nullopt);
    // pushFrameTarget reads the frame's framebuffer from this saver, so it has to be made before
    // any layer binds its own.
    const XQVGLBindingSaver framebufferSaver { GL_FRAMEBUFFER_BINDING };
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    // The 2D library's GL renderer keeps its index buffer in the vertex array that was
    // bound when the frame began; drawing a layer inside the quad's array would send it
    // the quad's buffers, so each GPU layer is drawn with the frame's own array bound.
    GLint frameVertexArray = 0;
    glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &frameVertexArray);
    pushFrameTarget (framebufferSaver, viewport);

    forEachComposedLayer (minZ, maxZ, [&] (CVNSketch& layer, bool)
    {
        renderIfWanted (layer, [&]
        {
            // Both paths keep a throwing layer out of the frame: an exception must never
            // leave the render thread.
            std::optional<XQVGLBindingSaver> bindings;
            if (gpuEnabled)
            {
                // The optional leaves the bindings alone on the software path, and otherwise lives
                // until the end of this layer, also when it throws.
                bindings.emplace (std::vector<GLenum> { GL_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING });
                glBindVertexArray ((GLuint) std::max (0, frameVertexArray));
            }
            // A destructor does the restoring so that it happens when the layer throws as well.
            // Declared after the bindings, it runs before they are destroyed.
            struct RestoreState
            {
                const GLint* viewport;
                bool gpu;
                ~RestoreState()
                {
                    if (! gpu)
                        return;
                    glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
                    glEnable (GL_BLEND);
                    glBlendEquation (GL_FUNC_ADD);
                    glBlendColor (0, 0, 0, 0);
                }
            } restoreState { viewport, gpuEnabled };
            layer.canvas->renderLayer (layer, redrawAll);
        });
    });

    // Balances the push above; layer exceptions are caught in renderIfWanted, so they do not skip
    // it.
    gpuContext->popRenderTarget();
}

void XQVSketchAbstract::drawLayers (int minZ, int maxZ)
{
    if (gpuContext == nullptr)
        return;

    const XQVGLBindingSaver framebufferSaver { GL_FRAMEBUFFER_BINDING };
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    pushFrameTarget (framebufferSaver, viewport);
    // This rectangle counts rows from the top and GL counts them from the bottom. With a viewport
    // at 0 that is 600 high, a pane bottom of 500 gives a scissor that starts at row 100.
    const auto pane = pagePane (drawScale);
    const auto shift = paneOffset.load() * drawScale;

    forEachComposedLayer (minZ, maxZ, [&] (CVNSketch& layer, bool pages)
    {
        // A layer not rendered yet in this frame (composeFrame alone) is rendered first.
        if (layer.canvas->renderedFrame != frameCount)
        {
            // renderLayers pushes and pops the same frameTarget object, so ours is taken off first
            // and put back afterwards. The call covers every layer of this z-order, not just the
            // current one.
            gpuContext->popRenderTarget();
            renderLayers (layer.zOrder, layer.zOrder);
            pushFrameTarget (framebufferSaver, viewport);
        }
        // Checked after the late rendering, since that may just have failed and left the texture
        // unfit to show.
        if (failedLayers.count (&layer) != 0 || ! layer.canvas->isValid() || layer.canvas->texture == nullptr)
            return;
        // This blend expects premultiplied colour: the source is added as it is, and the
        // background is reduced by the source's alpha.
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        auto& texture = *layer.canvas->texture;
        texture.alpha = 1.0f;
        if (! pages)
        {
            gpuContext->quadRender().draw (texture);
            return;
        }
        // Clipped to the pane as the page artwork is, within any box the frame set.
        const XQVScissorScope clip (juce::Rectangle<GLint> (viewport[0] + pane.getX(), viewport[1] + viewport[3] - pane.getBottom(),
                                                            pane.getWidth(), pane.getHeight()));
        // The texture's place is changed for this one draw and put back, or the shift would add up
        // from frame to frame.
        const auto x = texture.x;
        texture.x = x + shift;
        gpuContext->quadRender().draw (texture);
        texture.x = x;
    });

    gpuContext->popRenderTarget();
}

void XQVSketchAbstract::pushFrameTarget (const XQVGLBindingSaver& framebufferSaver, const GLint* viewport)
{
    // Takes the first saved pair, so a saver passed here must list the framebuffer binding first.
    // The maximum keeps a negative value from turning into a huge unsigned name.
    frameTarget.framebuffer = (GLuint) std::max (0, framebufferSaver.saved.begin()->second);
    frameTarget.x = 0;
    frameTarget.y = 0;
    frameTarget.width = (float) viewport[2];
    frameTarget.height = (float) viewport[3];
    // The context gets the address of a member, so a target pushed here must be popped before this
    // method fills it in again.
    gpuContext->pushRenderTarget (&frameTarget);
}

void XQVSketchAbstract::releaseGpuResources()
{
    // Layers let go first, then the context frees what was queued, and then the contexts
    // themselves go. With gpuContext null, the next prepareFrame makes everything anew as a full
    // redraw.
    for (auto& layer : layers)
        layer->releaseGpuResources();
    if (gpuContext != nullptr)
    {
        gpuContext->releaseQueued();
        gpuContext.reset();
    }
    grContext.reset();
}

//==============================================================================
bool XQVSketchAbstract::handleMouse (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes,
                                     std::vector<SketchGesture>& gestures)
{
    const bool paneOpen = advancedPaneOpen.load();
    const float offset = paneOffset.load();
    // A press, its drags and its release stay with the layer the button went down on;
    // moves, enters and exits go to the layer under the pointer (JUCE gives them the last
    // press's position as their mouse-down position, wherever that was).
    const bool buttonEvent = kind == 2 || kind == 3 || kind == 5;
    // During a drag the pointer may be far outside the layer, so the hit test uses the place where
    // the button went down.
    const auto down = buttonEvent ? e.mouseDownPosition : e.position;

    std::optional<int32_t> hit;
    // Layers are sorted by rising z-order, so going backwards finds the topmost one first.
    for (auto i = (int32_t) layers.size() - 1; i >= 0; --i)
    {
        const auto& layer = *layers[(size_t) i];
        const auto& d = *layer.definition;
        if (d.hasParameter || isLayerInactive (layer, paneOpen, offset))
            continue;
        // Page layers are tested where they appear: a layer at 50 with a pane offset of -20 starts
        // at 30, so a pointer at 40 is at 10 inside it.
        const SkPoint local { down.x - (d.bounds.getX() + xShiftFor (d)), down.y - d.bounds.getY() };
        if (layers[(size_t) i]->hitTest (local))
        {
            hit = i;
            break;
        }
    }

    const auto exitOld = [&]
    {
        // Kind 1 tells the layer that the pointer has left it.
        if (mouseLayer.has_value())
            dispatchMouseToLayer ((unsigned) *mouseLayer, 1, e, changes);
    };

    bool result = false;
    if (! hit.has_value())
    {
        // Nothing is under the pointer, so the previous layer is told once and then forgotten.
        exitOld();
        mouseLayer.reset();
        result = false;
    }
    else
    {
        const auto t = *hit;
        bool dispatched = false;
        if (mouseLayer.has_value() && *mouseLayer == t)
        {
            result = dispatchMouseToLayer ((unsigned) t, kind, e, changes);
            dispatched = true;
        }
        else
        {
            if (mouseLayer.has_value())
            {
                // On a change of layer the old one hears of the exit before the new one hears
                // anything. Going from layer 3 to layer 5 with kind 4 sends 1 to layer 3, then 0
                // and 4 to layer 5.
                exitOld();
                if (kind == 1)
                {
                    // An exit event has now been delivered to the layer it was for, so the one
                    // under the pointer is not entered.
                    mouseLayer.reset();
                    result = true;
                }
            }
            if (! (kind == 1 && result))
            {
                // Kind 0 is the enter event; it is sent ahead of any other kind, and an enter
                // itself is not sent twice.
                if (kind != 0)
                    dispatchMouseToLayer ((unsigned) t, 0, e, changes);
                result = dispatchMouseToLayer ((unsigned) t, kind, e, changes);
                dispatched = true;
            }
        }

        if (dispatched)
        {
            // For a press the result stays the layer's own answer, while every other kind that was
            // delivered counts as handled.
            if (kind == 2)
                mouseLayer = t;
            else if (kind == 1)
            {
                mouseLayer.reset();
                result = true;
            }
            else
            {
                mouseLayer = t;
                result = true;
            }
        }
    }
    lastMouseKind = kind;

    for (const auto& [index, value] : changes)
    {
        juce::ignoreUnused (value);
        // The meter-reset pulse is a momentary press, not an edit: the host records no gesture.
        if (index == product.resetMetersIndex)
            continue;
        // A gesture starts with a parameter's first change and stays open, so further changes
        // during the same drag add no second start.
        if (std::find (openGestures.begin(), openGestures.end(), index) == openGestures.end())
        {
            gestures.emplace_back (index, true);
            openGestures.push_back (index);
        }
    }
    // Releasing the button ends every open gesture, including those of parameters that did not
    // change in this last event.
    if (kind == 3)
    {
        for (auto index : openGestures)
            gestures.emplace_back (index, false);
        openGestures.clear();
    }
    return result;
}

bool XQVSketchAbstract::dispatchMouseToLayer (unsigned index, int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes)
{
    if (index >= layers.size())
        return false;
    auto& layer = *layers[index];
    const auto& d = *layer.definition;
    const juce::Point<float> shift { d.bounds.getX() + xShiftFor (d), d.bounds.getY() };
    // Both the position and the mouse-down position move by the same shift, so drag distances stay
    // the same in the layer's coordinates.
    const juce::MouseEvent local (e.source, e.position - shift, e.mods, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                                  e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition - shift,
                                  e.mouseDownTime, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
    const bool taken = layer.mouseEvent (kind, local, changes);
    // Keys go to the layer that last accepted a press; a refused press leaves the focus where it
    // was.
    if (kind == 2 && taken)
        focusedLayer.exchange ((int32_t) index);
    return taken;
}

//==============================================================================
void XQVSketchAbstract::updateDimBits (std::map<unsigned, std::map<int, bool>> bits)
{
    for (const auto& [sketchId, contributions] : bits)
    {
        uint8_t combined = 0;
        for (const auto& [parameter, flag] : contributions)
        {
            juce::ignoreUnused (parameter);
            // Each flag adds 0 or 1, so the result is 1 as soon as one contribution is set. Layers
            // whose id is not in the map keep their present bits.
            combined = (uint8_t) (combined | (uint8_t) flag);
        }
        for (auto& layer : layers)
            if ((unsigned) layer->id == sketchId)
                layer->setDimBits (combined);
    }
}

void XQVSketchAbstract::setDarkMode (int theme)
{
    const bool dark = theme == 1;
    // Layers inside the strip stay light in every theme.
    for (auto& layer : layers)
        layer->setDarkMode (layer->insideStrip ? false : dark);
    darkModeChanged();
}

void XQVSketchAbstract::setMetersVisible (bool visible)
{
    metersVisible = visible;
    // Readings from before the meters were hidden are cleared before they show again.
    if (visible)
        resetMeters();
    for (auto& layer : layers)
    {
        layer->metersVisible = visible;
        layer->meterVisibilityChanged();
        layer->needsFullRedraw = true;
    }
}

void XQVSketchAbstract::setHighlightedParameter (int index)
{
    if (index == highlightedParameter)
        return;
    highlightedParameter = index;
    for (auto& layer : layers)
        layer->setHighlightedParameter (index);
}

//==============================================================================
uint64_t XQVSketchAbstract::packValues (float latest, float earlier) noexcept
{
    // The latest value sits in the low half and the earlier one in the high half, so one atomic
    // load yields a matching pair.
    return (uint64_t) std::bit_cast<uint32_t> (latest) | ((uint64_t) std::bit_cast<uint32_t> (earlier) << 32);
}

std::pair<float, float> XQVSketchAbstract::unpackValues (uint64_t entry) noexcept
{
    return { std::bit_cast<float> ((uint32_t) (entry & 0xffffffffu)), std::bit_cast<float> ((uint32_t) (entry >> 32)) };
}

void XQVSketchAbstract::clearValueFlags() noexcept
{
    const auto n = target.size();
    for (auto* table : { &changed, &shownChanged, &rising, &shownRising, &falling, &shownFalling })
        std::fill_n (table->get(), n, false);
}

void XQVSketchAbstract::setParameterValues (bool anyChanged, std::atomic<uint64_t>* entries, size_t count)
{
    // The flags describe this call alone, so they are cleared even when nothing has changed.
    clearValueFlags();
    // A null table counts as empty, and a table of another length is read only as far as both
    // sides reach.
    const auto n = std::min (target.size(), entries != nullptr ? count : size_t (0));

    if (firstParameterLoad)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto v = unpackValues (entries[i].load()).first;
            // The first values are shown at once; gliding up from the initial zeros would animate
            // a change that did not happen.
            target[i] = shown[i] = v;
            plain[i] = shownPlain[i] = product.roundToStep ((unsigned) i, product.fromNormalised ((unsigned) i, v));
            changed[i] = shownChanged[i] = true;
        }
        firstParameterLoad = false;
    }
    else if (anyChanged)
    {
        for (size_t i = 0; i < n; ++i)
        {
            auto entry = entries[i].load();
            const auto [latest, earlier] = unpackValues (entry);
            if (std::bit_cast<uint32_t> (latest) != std::bit_cast<uint32_t> (earlier))
            {
                // Applying both values keeps a short press visible: from a target of 0, an earlier
                // 1 sets rising and a latest 0 then sets falling, although the target ends where
                // it began.
                setParameterValue ((unsigned) i, earlier);
                // Gives up when the editor wrote meanwhile: the entry then still holds a
                // change, and the editor has raised the flag again.
                entries[i].compare_exchange_strong (entry, packValues (latest, latest));
            }
            setParameterValue ((unsigned) i, latest);
        }
        valueGlide.active = true;
        valueGlide.pending = true;
        // Level 1 makes the display values jump to their targets below, and level 0 starts a
        // glide.
        valueGlide.level = valueGlide.jumpNext || ! valueGlide.glideEnabled ? 1.0f : 0.0f;

        // The meter-reset parameter is a momentary press: its rise clears the meters, its
        // release does not.
        const auto reset = product.resetMetersIndex;
        if (reset >= 0 && (size_t) reset < n && rising[(size_t) reset])
            resetMeters();
    }

    // The exchange takes the mark away, so the end of a run is reported once.
    if (valueGlide.finished.exchange (false))
        valueGlide.changed();
    // The run's pending mark stays for the glide's own advance, which keeps the run alive
    // for the frame in which the display values arrive.
    valueGlide.jumpNext = false;

    if (! valueGlide.active.load())
        return;

    // Marked before the values move, so the step that reaches the target still counts as a change
    // and gets drawn.
    for (size_t i = 0; i < target.size(); ++i)
        if (target[i] != shown[i])
            shownChanged[i] = true;

    if (valueGlide.level.load() != 1.0f)
    {
        const auto k = valueGlide.frameFactor.load();
        // Each frame keeps the share k of the shown value and takes the rest from the target. With
        // k at 0.9, a shown 0 and a target of 1 give 0.1, then 0.19.
        vCVN_vWeightedSum (target.data(), 1.0f - k, shown.data(), k, shown.data(), (uint32_t) target.size());
    }
    else
    {
        std::copy (target.begin(), target.end(), shown.begin());
    }

    for (size_t i = 0; i < target.size(); ++i)
        if (shownChanged[i])
        {
            const auto value = product.fromNormalised ((unsigned) i, shown[i]);
            // Rounding waits until the value has arrived; rounding during the glide would make the
            // display move in steps.
            shownPlain[i] = target[i] != shown[i] ? value : product.roundToStep ((unsigned) i, value);
        }
}

void XQVSketchAbstract::setParameterValue (unsigned i, float v)
{
    // An unchanged value sets no flag, so applying the same value twice has no effect.
    if (i >= target.size() || v == target[i])
        return;
    // Existing flags are kept, so two calls in one update can leave a parameter both rising and
    // falling.
    rising[i] = rising[i] || v > target[i];
    falling[i] = falling[i] || v < target[i];
    // The display flags follow the direction of the new target at once, although the shown value
    // gets there later.
    shownRising[i] = rising[i];
    shownFalling[i] = falling[i];
    target[i] = v;
    plain[i] = product.roundToStep (i, product.fromNormalised (i, v));
    changed[i] = true;
}

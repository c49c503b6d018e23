#pragma once

#include "framework/drawing/SingleQuadRender.h"
#include "framework/drawing/XQVGLBindingSaver.h"
#include "framework/drawing/XQVRenderTarget.h"
#include "framework/drawing/XQVTexture.h"

#include <deque>
#include <memory>
#include <vector>

/** The drawing state of one GL context: the quad renderer, the stack of bound render
    targets and every texture and render target made for the context, whose GL names
    it deletes at the end of the frame after their users retired them. GL thread. */
class XQVGPUContext
{
public:
    XQVGPUContext();
    ~XQVGPUContext();

    /** Binds target (framebuffer, viewport, quad origin); a null target is pushed too.
        The first push of a frame saves the vertex-array and texture bindings. */
    void pushRenderTarget (XQVRenderTarget* target);
    /** Binds the target below; popping the last restores the saved bindings and
        releases every retired object. */
    void popRenderTarget();
    /** Takes ownership of a texture or render target made for this context. */
    void track (std::shared_ptr<XQVGPUReleasable> object);
    /** Releases every tracked object and the quad's GL objects: the GL context is closing. */
    void releaseQueued();

    /** Framebuffer pixels per layout unit: uiScale × displayScale. */
    float drawScale() const;
    void setDisplayScale (float scale);
    void setUiScale (float scale);

    SingleQuadRender& quadRender() { return *state->quad; }
    size_t trackedCount() const { return state->tracked.size(); }
    size_t targetDepth() const { return state->targets.size(); }

private:
    struct State
    {
        std::shared_ptr<SingleQuadRender> quad;
        std::deque<XQVRenderTarget*> targets;
        std::vector<std::shared_ptr<XQVGPUReleasable>> tracked;
        XQVGLBindingSaver outerBindings;
        float displayScale = 1.0f;
        float uiScale = 1.0f;
    };

    void bind (XQVRenderTarget& target);

    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (XQVGPUContext)
};

/** The editor's record of an extra off-screen target (nothing fills it in yet). */
struct XQVOffscreenFramebuffer
{
    int count = 0;
    int width = 0, height = 0;
    GLuint colourTexture = 0;
    GLuint framebuffer = 0;
};

/** When a GL context is current, deletes the record's texture and framebuffer (those not 0)
    and zeroes them; in every case sets its size to 0. */
void releaseGLNames (XQVOffscreenFramebuffer& record);

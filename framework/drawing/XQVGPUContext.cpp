/*
 * Manages what a frame draws into and when its GL objects are deleted. The first push saves the
 * outer bindings, a non-null target on top of the stack is bound for the framebuffer and the quad
 * renderer, and popping the last target restores the bindings and sweeps out retired objects.
 * Pushes, pops and releases therefore need the GL context to be current.
 */
#include "framework/drawing/XQVGPUContext.h"

#include <algorithm>

using namespace juce::gl;

XQVGPUContext::XQVGPUContext() : state (std::make_unique<State>())
{
    state->quad = std::make_shared<SingleQuadRender>();
}

XQVGPUContext::~XQVGPUContext() = default;

float XQVGPUContext::drawScale() const
{
    return state->uiScale * state->displayScale;
}

// The quad renderer holds its own copy of the product, so both scale setters must refresh it:
// display scale 2 and UI scale 1.5 give 3.
void XQVGPUContext::setDisplayScale (float scale)
{
    state->displayScale = scale;
    state->quad->frameScale = drawScale();
}

void XQVGPUContext::setUiScale (float scale)
{
    state->uiScale = scale;
    state->quad->frameScale = drawScale();
}

void XQVGPUContext::bind (XQVRenderTarget& target)
{
    glBindFramebuffer (GL_FRAMEBUFFER, target.framebuffer);
    glViewport (0, 0, (int) target.width, (int) target.height);
    auto& quad = *state->quad;
    quad.originX = target.x;
    quad.originY = target.y;
    quad.viewportWidth = (int) target.width;
    quad.viewportHeight = (int) target.height;
}

void XQVGPUContext::pushRenderTarget (XQVRenderTarget* target)
{
    if (state->targets.empty())
    {
        state->outerBindings.save ({ GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D });
        state->outerBindings.active = true;
    }
    // A null target leaves the current binding alone but still adds to the depth, so it needs its
    // own pop.
    if (target != nullptr)
        bind (*target);
    state->targets.push_back (target);
}

void XQVGPUContext::popRenderTarget()
{
    auto& targets = state->targets;
    if (targets.empty())
        return;
    targets.pop_back();
    if (! targets.empty())
    {
        if (auto* top = targets.back())
            bind (*top);
        return;
    }

    // The frame is done.
    state->outerBindings.restore();
    // Saving an empty list clears the map. active stays true, and without this the saver's
    // destructor would bind the old names again.
    state->outerBindings.save ({});
    // One pass: an object retired from another thread while this runs is either
    // released and dropped now or kept whole for the next frame, never dropped
    // unreleased (its GL names would leak).
    auto& tracked = state->tracked;
    tracked.erase (std::remove_if (tracked.begin(), tracked.end(), [] (const auto& o)
                                   {
                                       if (! o->retired.load())
                                           return false;
                                       o->release();
                                       return true;
                                   }),
                   tracked.end());
}

void XQVGPUContext::track (std::shared_ptr<XQVGPUReleasable> object)
{
    if (object != nullptr)
        state->tracked.push_back (std::move (object));
}

void XQVGPUContext::releaseQueued()
{
    for (auto& object : state->tracked)
        object->release();
    state->tracked.clear();

    // The quad object stays and only its GL names go. Each is zeroed once deleted, so a second
    // call finds nothing to delete.
    auto& quad = *state->quad;
    if (quad.vertexArray != 0)
    {
        glDeleteVertexArrays (1, &quad.vertexArray);
        quad.vertexArray = 0;
    }
    if (quad.vertexBuffer != 0)
    {
        glDeleteBuffers (1, &quad.vertexBuffer);
        quad.vertexBuffer = 0;
    }
    if (quad.elementBuffer != 0)
    {
        glDeleteBuffers (1, &quad.elementBuffer);
        quad.elementBuffer = 0;
    }
    if (quad.shader != nullptr && quad.shader->program != 0)
    {
        glDeleteProgram (quad.shader->program);
        quad.shader->program = 0;
    }
}

void releaseGLNames (XQVOffscreenFramebuffer& record)
{
    // Without a current context the names keep their values, so a later call that has one can
    // still delete them.
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
    {
        if (record.colourTexture != 0)
        {
            glDeleteTextures (1, &record.colourTexture);
            record.colourTexture = 0;
        }
        if (record.framebuffer != 0)
        {
            glDeleteFramebuffers (1, &record.framebuffer);
            record.framebuffer = 0;
        }
    }
    record.width = 0;
    record.height = 0;
}

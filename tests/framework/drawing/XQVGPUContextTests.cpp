/*
 * Draws through XQVGPUContext on a real OpenGL context and reads back pixels, bindings and object
 * counts to check placement, nested render targets and the lifetime of tracked objects. The GL
 * work runs in a lambda given to GLTestContext::run, which fills locals of the test that are
 * mostly checked after it returns. The drawing tests follow one order: create and track the
 * objects, push a target, draw, pop it, then bind framebuffer 0 and call releaseQueued. Every push
 * needs its pop, since the last one ends the frame and releases what was retired. Tests that need
 * a context skip themselves when there is none.
 */
#include "framework/drawing/XQVGPUContext.h"

#include "platform/skia/GLTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace juce::gl;
using corvane::test::GLTestContext;

namespace
{
    // Tightly packed RGBA, four bytes a pixel with no padding between rows, the layout in which
    // the tests hand pixels to upload.
    std::vector<uint8_t> solid (int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        std::vector<uint8_t> p ((size_t) w * (size_t) h * 4);
        for (size_t i = 0; i < p.size(); i += 4)
        {
            p[i] = r; p[i + 1] = g; p[i + 2] = b; p[i + 3] = a;
        }
        return p;
    }

    /** Rows of a framebuffer, top row first. */
    std::vector<uint8_t> readTopDown (GLuint framebuffer, int w, int h)
    {
        std::vector<uint8_t> rows ((size_t) w * (size_t) h * 4);
        // Leaves this framebuffer bound, so callers bind 0 or push a target again before they go
        // on.
        glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> flipped (rows.size());
        // OpenGL hands back the bottom row first. With h = 100, output row 0 is copied from row 99
        // and row 99 from row 0, so y counts downwards as in the expectations.
        for (int y = 0; y < h; ++y)
            std::memcpy (flipped.data() + (size_t) y * (size_t) w * 4, rows.data() + (size_t) (h - 1 - y) * (size_t) w * 4, (size_t) w * 4);
        return flipped;
    }

    // Component c is 0 for red up to 3 for alpha. At width 200, pixel (10, 20) starts at byte (20
    // × 200 + 10) × 4 = 16040.
    uint8_t channel (const std::vector<uint8_t>& rows, int w, int x, int y, int c)
    {
        return rows[((size_t) y * (size_t) w + (size_t) x) * 4 + (size_t) c];
    }

    // Pushes the target and leaves it pushed; the caller pops it. The scissor test goes off before
    // the clear because glClear respects it and would otherwise leave pixels outside the box
    // untouched. The blend function expects premultiplied colour.
    void beginFrame (XQVGPUContext& ctx, XQVRenderTarget& target)
    {
        ctx.pushRenderTarget (&target);
        glDisable (GL_SCISSOR_TEST);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    bool haveGL()
    {
        return GLTestContext::get() != nullptr;
    }
}

TEST (XQVGPUContext, TexturePlacementCountsFromTheTopLeft)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    std::vector<uint8_t> rows;
    GLTestContext::get()->run ([&]
    {
        XQVGPUContext ctx;
        auto target = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, 200.0f, 100.0f);
        target->create();
        ctx.track (target);
        auto texture = std::make_shared<XQVTexture> (30, 40);
        ctx.track (texture);
        const auto red = solid (30, 40, 255, 0, 0, 255);
        // The last two arguments place the texture: 30 × 40 pixels at (10, 20) cover x 10 to 39
        // and y 20 to 59.
        texture->upload (red.data(), 10, 20);

        beginFrame (ctx, *target);
        ctx.quadRender().draw (*texture);
        ctx.popRenderTarget();
        rows = readTopDown (target->framebuffer, 200, 100);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        ctx.releaseQueued();
    });
    ASSERT_FALSE (rows.empty());
    // The bounds start outside the picture so that the first covered pixel replaces them; if
    // nothing was drawn they stay there and the checks fail.
    int covered = 0, minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (channel (rows, 200, x, y, 0) > 128)
            {
                ++covered;
                minX = std::min (minX, x); maxX = std::max (maxX, x);
                minY = std::min (minY, y); maxY = std::max (maxY, y);
            }
    // The count and the four bounds together prove a full rectangle: 1200 covered pixels within 30
    // columns and 40 rows leave no room for a hole.
    EXPECT_EQ (covered, 30 * 40);
    EXPECT_EQ (minX, 10);
    EXPECT_EQ (maxX, 39);
    EXPECT_EQ (minY, 20);
    EXPECT_EQ (maxY, 59);
}

TEST (XQVGPUContext, RenderTargetsComposeUprightAndRestoreTheOuterState)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    std::vector<uint8_t> rows;
    GLint viewportAfterInnerPop[4] {}, framebufferAfterInnerPop = -1, textureAfterFrame = -1, vaoAfterFrame = -1;
    GLuint outerFramebuffer = 0;
    float originAfterPop = -1;
    GLTestContext::get()->run ([&]
    {
        XQVGPUContext ctx;
        auto outer = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, 64.0f, 64.0f);
        outer->create();
        // Sits at (8, 8) inside the outer target, and its colour texture is later drawn at that
        // place.
        auto inner = std::make_shared<XQVRenderTarget> (8.0f, 8.0f, 32.0f, 32.0f);
        inner->create();
        ctx.track (outer);
        ctx.track (inner);
        outerFramebuffer = outer->framebuffer;

        // A 32 × 32 picture: top half red, bottom half blue (rows top-down).
        auto picture = std::make_shared<XQVTexture> (32, 32);
        ctx.track (picture);
        std::vector<uint8_t> pixels ((size_t) 32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                uint8_t* p = pixels.data() + ((size_t) y * 32 + (size_t) x) * 4;
                p[0] = y < 16 ? 255 : 0; p[2] = y < 16 ? 0 : 255; p[3] = 255;
            }
        // Placed in the outer target's coordinates. Drawn into the inner target, whose origin is
        // also (8, 8), it fills that target from its top-left corner.
        picture->upload (pixels.data(), 8, 8);

        GLuint someTexture = 0;
        glGenTextures (1, &someTexture);
        // Bound before the frame begins, so that the last pop has a binding of the caller's to put
        // back.
        glBindTexture (GL_TEXTURE_2D, someTexture);

        beginFrame (ctx, *outer);
        ctx.pushRenderTarget (inner.get());
        // beginFrame cleared only the outer target; the inner one needs its own clear before it is
        // drawn into.
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        ctx.quadRender().draw (*picture);
        ctx.popRenderTarget();
        // Queried between the two pops, while the outer target should be current again: its
        // viewport is 64 wide, the inner one's would be 32.
        glGetIntegerv (GL_VIEWPORT, viewportAfterInnerPop);
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebufferAfterInnerPop);
        originAfterPop = ctx.quadRender().originX;
        ctx.quadRender().draw (*inner->colourTexture);
        ctx.popRenderTarget();
        glGetIntegerv (GL_TEXTURE_BINDING_2D, &textureAfterFrame);
        glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &vaoAfterFrame);
        rows = readTopDown (outer->framebuffer, 64, 64);
        // Reduced to 1 or 0 here because the name it is compared with is local to the lambda and
        // deleted just below.
        textureAfterFrame = textureAfterFrame == (GLint) someTexture ? 1 : 0;
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glDeleteTextures (1, &someTexture);
        ctx.releaseQueued();
    });
    EXPECT_EQ (viewportAfterInnerPop[2], 64);
    EXPECT_EQ (viewportAfterInnerPop[3], 64);
    EXPECT_EQ (framebufferAfterInnerPop, (GLint) outerFramebuffer);
    EXPECT_EQ (originAfterPop, 0.0f);
    EXPECT_EQ (textureAfterFrame, 1);
    ASSERT_FALSE (rows.empty());
    // The picture covers rows 8 to 39 of the outer target, red to row 23 and blue from row 24. Row
    // 12 is therefore red and row 34 blue; an upside-down copy would swap them. Pixel (50, 50)
    // lies outside and must stay transparent.
    EXPECT_EQ (channel (rows, 64, 20, 12, 0), 255); // upper half red, upright
    EXPECT_EQ (channel (rows, 64, 20, 34, 2), 255); // lower half blue
    EXPECT_EQ (channel (rows, 64, 50, 50, 3), 0);
}

TEST (XQVGPUContext, RetiredObjectsAreFreedWhenTheFrameEnds)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    std::weak_ptr<XQVTexture> handle;
    // Not handed to retireGpuObject, so it can still be locked whatever that call does to the
    // other handle.
    std::weak_ptr<XQVTexture> observer;
    bool drawnAfterRetire = false, aliveDuringFrame = false, freedAtFrameEnd = false;
    GLTestContext::get()->run ([&]
    {
        XQVGPUContext ctx;
        auto target = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, 16.0f, 16.0f);
        target->create();
        ctx.track (target);
        auto texture = std::make_shared<XQVTexture> (16, 16);
        const auto white = solid (16, 16, 255, 255, 255, 255);
        texture->upload (white.data(), 0, 0);
        handle = texture;
        observer = texture;
        // Moved, not copied: the context then holds the only strong reference, and the observer
        // expires exactly when the context lets go.
        ctx.track (std::move (texture));

        beginFrame (ctx, *target);
        // Another thread retires it mid-frame: it is still drawn in this frame.
        std::thread ([&handle] { retireGpuObject (handle); }).join();
        // The locked pointer is a second strong reference. It must leave scope before the last
        // pop, or the texture would outlive the frame's end.
        if (auto t = observer.lock())
        {
            ctx.quadRender().draw (*t);
            aliveDuringFrame = t->name != 0;
        }
        const auto rows = readTopDown (target->framebuffer, 16, 16);
        drawnAfterRetire = channel (rows, 16, 8, 8, 0) == 255;
        // A nested pair takes the stack to two targets and back to one. The second pop empties it,
        // after which only the target may still be tracked.
        ctx.pushRenderTarget (target.get());
        ctx.popRenderTarget();
        ctx.popRenderTarget();
        freedAtFrameEnd = observer.expired() && ctx.trackedCount() == 1;
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        // Releases the target too, although nobody retired it, together with the quad renderer's
        // vertex array, whose name returns to 0.
        ctx.releaseQueued();
        EXPECT_EQ (ctx.trackedCount(), 0u);
        EXPECT_EQ (ctx.quadRender().vertexArray, 0u);
    });
    EXPECT_TRUE (handle.expired());
    EXPECT_TRUE (aliveDuringFrame);
    EXPECT_TRUE (drawnAfterRetire);
    EXPECT_TRUE (freedAtFrameEnd);
}

TEST (XQVGPUContext, BindingSaverPutsBindingsBackInEnumOrder)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    GLint vaoAfter = -1, elementAfter = -1, framebufferAfter = -1;
    GLuint vao = 0, element = 0;
    GLTestContext::get()->run ([&]
    {
        glGenVertexArrays (1, &vao);
        glGenBuffers (1, &element);
        glBindVertexArray (vao);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, element);
        {
            // The element buffer is listed before the vertex array, yet its binding is part of the
            // bound array's state. It must be put back after the array, or it would be attached to
            // whichever array is bound at that moment. By enum value the vertex array does come
            // first.
            const XQVGLBindingSaver saver { GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_BINDING, GL_FRAMEBUFFER_BINDING, GL_BLEND };
            glBindVertexArray (0);
            GLuint fb = 0;
            glGenFramebuffers (1, &fb);
            glBindFramebuffer (GL_FRAMEBUFFER, fb);
            // Deleting a bound framebuffer makes OpenGL fall back to binding 0. The saver's scope
            // ends right after this, so the queries below see what its destructor put back.
            glDeleteFramebuffers (1, &fb);
        }
        glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &vaoAfter);
        glGetIntegerv (GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementAfter);
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebufferAfter);
        glBindVertexArray (0);
        glDeleteBuffers (1, &element);
        glDeleteVertexArrays (1, &vao);
    });
    EXPECT_EQ (vaoAfter, (GLint) vao);
    EXPECT_EQ (elementAfter, (GLint) element);
    EXPECT_EQ (framebufferAfter, 0);
}

TEST (XQVGPUContext, AShaderThatFailsToCompileDrawsNothing)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    // Starts at 0, a valid location, so the -1 expected at the end can only come from the lookup.
    GLint location = 0;
    GLTestContext::get()->run ([&]
    {
        Shader broken ("#version 330 core\nthis is not glsl", "#version 330 core\nvoid main() {}");
        location = broken.uniformLocation ("Loc");
        EXPECT_EQ (broken.uniformLocation ("Loc"), location);
        // glGetError returns one flag at a time, hence the loop. It empties them so that errors of
        // the broken program do not show up in later code on the same context.
        while (glGetError() != GL_NO_ERROR) {}
        glDeleteProgram (broken.program);
    });
    EXPECT_EQ (location, -1);
}

TEST (XQVGPUContext, ReleaseGLNamesWithoutAContextOnlyZeroesTheSize)
{
    // Needs no context and so never skips. The names 7 and 9 must survive, as nothing can delete
    // them without a context, while width and height drop to 0.
    XQVOffscreenFramebuffer record { 1, 64, 32, 7, 9 };
    releaseGLNames (record);
    EXPECT_EQ (record.colourTexture, 7u);
    EXPECT_EQ (record.framebuffer, 9u);
    EXPECT_EQ (record.width, 0);
    EXPECT_EQ (record.height, 0);
}

namespace
{
    /** Counts its releases; its release can stand in for another thread retiring
        something while the frame's end walks the tracked objects. */
    struct CountingObject final : XQVGPUReleasable
    {
        void release() override
        {
            ++releases;
            // Calling an empty std::function throws, and `early` is released without a callback.
            if (duringRelease)
                duringRelease();
        }
        int releases = 0;
        std::function<void()> duringRelease;
    };
}

TEST (XQVGPUContext, AnObjectRetiredWhileTheFrameEndsIsReleasedNotDropped)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    // Held by the test as well as by the context, so the release counts can still be read after
    // the context has dropped the objects.
    auto early = std::make_shared<CountingObject>();
    auto late = std::make_shared<CountingObject>();
    GLTestContext::get()->run ([&]
    {
        XQVGPUContext ctx;
        auto target = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, 4.0f, 4.0f);
        target->create();
        ctx.track (target);
        ctx.track (early); // walked before `late` retires it
        ctx.track (late);
        late->retired = true;
        // Runs inside the release of `late`. The walk has already passed `early` and seen it
        // unretired, which is the moment a retirement could get lost.
        late->duringRelease = [&] { early->retired = true; };

        beginFrame (ctx, *target);
        ctx.popRenderTarget();
        EXPECT_EQ (late->releases, 1);
        // early was retired after the walk passed it: kept for the next frame, not dropped.
        EXPECT_EQ (ctx.trackedCount(), 2u);
        EXPECT_EQ (early->releases, 0);

        beginFrame (ctx, *target);
        ctx.popRenderTarget();
        EXPECT_EQ (early->releases, 1);
        EXPECT_EQ (ctx.trackedCount(), 1u);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        ctx.releaseQueued();
    });
    // Still 1 after a second frame and releaseQueued: an object released once is not released
    // again.
    EXPECT_EQ (late->releases, 1);
}

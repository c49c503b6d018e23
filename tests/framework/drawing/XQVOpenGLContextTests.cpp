// The editor context's texture copy with an offset, on Mesa's OpenGL under Xvfb: a
// texture whose texels name their own column and row is drawn into a framebuffer and
// read back, so each output pixel tells which texel it sampled.

#include "../../platform/skia/GLTestContext.h"

#include "framework/drawing/XQVOpenGLContext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce::gl;

namespace
{
    constexpr int width = 64, height = 32;

    /** Texel (x, row) in upload order (row 0 first, the bottom row as GL reads it). */
    uint32_t texel (int x, int row) { return 0xff000000u | (uint32_t) (row * 8) << 8 | (uint32_t) (x * 4); }

    struct Target
    {
        GLuint texture = 0, framebuffer = 0, source = 0;

        Target()
        {
            std::vector<uint32_t> pixels ((size_t) (width * height));
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x)
                    pixels[(size_t) (row * width + x)] = texel (x, row);
            glGenTextures (1, &source);
            glBindTexture (GL_TEXTURE_2D, source);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

            glGenTextures (1, &texture);
            glBindTexture (GL_TEXTURE_2D, texture);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers (1, &framebuffer);
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glViewport (0, 0, width, height);
            glActiveTexture (GL_TEXTURE0);
            glBindTexture (GL_TEXTURE_2D, source);
        }

        ~Target()
        {
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glBindTexture (GL_TEXTURE_2D, 0);
            glDeleteFramebuffers (1, &framebuffer);
            glDeleteTextures (1, &texture);
            glDeleteTextures (1, &source);
        }

        /** Clears to transparent, copies, reads back (row 0 at the bottom). */
        std::vector<uint32_t> copy (juce::OpenGLContext& context, juce::Rectangle<int> area, float dx, float dy, int contextWidth = width)
        {
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            const juce::Rectangle<int> whole (0, 0, width, height);
            juce::XQVOpenGLContext::copyTextureOffset (context, area, whole, contextWidth, height, dx, dy);
            std::vector<uint32_t> out ((size_t) (width * height));
            glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            return out;
        }
    };

    int mismatches (const std::vector<uint32_t>& out, const std::function<uint32_t (int, int)>& expected)
    {
        int bad = 0;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                bad += out[(size_t) (row * width + x)] != expected (x, row) ? 1 : 0;
        return bad;
    }
}

TEST (XQVOpenGLContext, CopiesWithTheOffsetAsAFractionOfTheTexture)
{
    auto* gl = corvane::test::GLTestContext::get();
    if (gl == nullptr)
        GTEST_SKIP() << "no display or OpenGL context: run under xvfb-run";
    auto& context = gl->glContext();
    const juce::Rectangle<int> whole (0, 0, width, height);

    std::vector<uint32_t> still, right, up, part, none;
    bool depthKept = false, shaderStored = false;
    ASSERT_TRUE (gl->run ([&]
    {
        if (! context.areShadersAvailable())
            return;
        Target target;
        glEnable (GL_DEPTH_TEST);
        still = target.copy (context, whole, 0.0f, 0.0f);
        depthKept = glIsEnabled (GL_DEPTH_TEST) == GL_TRUE;
        glDisable (GL_DEPTH_TEST);
        shaderStored = context.getAssociatedObject (juce::XQVOpenGLContext::overlayOffsetShaderName) != nullptr;
        right = target.copy (context, whole, 0.25f, 0.0f);
        up = target.copy (context, whole, 0.0f, 0.25f);
        part = target.copy (context, { 8, 4, 16, 8 }, 0.0f, 0.0f);
        none = target.copy (context, whole, 0.0f, 0.0f, 0);
    }));
    if (still.empty())
        GTEST_SKIP() << "this context has no shaders";

    // Without an offset the framebuffer's rows are the texture's rows: the top edge of the
    // area samples the texture at v = 1, the bottom at 0.
    EXPECT_EQ (mismatches (still, [] (int x, int row) { return texel (x, row); }), 0);
    EXPECT_TRUE (depthKept) << "depth testing is switched back on";
    EXPECT_TRUE (shaderStored);

    // u - 0.25: a quarter of the width to the right, the left edge clamped.
    EXPECT_EQ (mismatches (right, [] (int x, int row) { return texel (std::max (0, x - width / 4), row); }), 0);
    // (1 - v) + 0.25: the rows a quarter of the height further up the texture.
    EXPECT_EQ (mismatches (up, [] (int x, int row) { return texel (x, std::min (height - 1, row + height / 4)); }), 0);

    // Only the target area is drawn (rows 4..11 from the top are 20..27 from the bottom).
    EXPECT_EQ (mismatches (part, [] (int x, int row)
    {
        const bool inside = x >= 8 && x < 24 && row >= height - 12 && row < height - 4;
        return inside ? texel (x, row) : 0u;
    }), 0);
    // An empty context draws nothing.
    EXPECT_EQ (mismatches (none, [] (int, int) { return 0u; }), 0);
}

#pragma once

// Runs sketch frames on the test program's GL context into an offscreen framebuffer and
// reads the result back, rows top-down.

#include "framework/drawing/XQVSketchAbstract.h"
#include "platform/skia/CanvasTestSupport.h"
#include "platform/skia/GLTestContext.h"

#include <functional>

namespace corvane::test
{
    /** A framebuffer of its own on the GL thread, bound while frames are drawn. */
    class OffscreenFrame
    {
    public:
        OffscreenFrame (int w, int h) : width (w), height (h)
        {
            using namespace juce::gl;
            glGenTextures (1, &texture);
            glBindTexture (GL_TEXTURE_2D, texture);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture (GL_TEXTURE_2D, 0);
            glGenFramebuffers (1, &framebuffer);
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
        }

        ~OffscreenFrame()
        {
            using namespace juce::gl;
            glDeleteFramebuffers (1, &framebuffer);
            glDeleteTextures (1, &texture);
        }

        /** Binds the framebuffer, clears it to background and runs draw. */
        void draw (const std::function<void()>& drawFrame, uint32_t background = 0xff000000)
        {
            using namespace juce::gl;
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glViewport (0, 0, width, height);
            glDisable (GL_SCISSOR_TEST);
            glClearColor ((float) ((background >> 16) & 0xff) / 255.0f, (float) ((background >> 8) & 0xff) / 255.0f,
                          (float) (background & 0xff) / 255.0f, (float) (background >> 24) / 255.0f);
            glClear (GL_COLOR_BUFFER_BIT);
            glEnable (GL_BLEND);
            drawFrame();
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
        }

        /** RGBA, rows top-down. */
        Pixels read() const
        {
            using namespace juce::gl;
            Pixels p { width, height, kRGBA_8888_SkColorType, std::vector<uint8_t> ((size_t) width * (size_t) height * 4) };
            std::vector<uint8_t> raw (p.bytes.size());
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glPixelStorei (GL_PACK_ALIGNMENT, 4);
            glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            const auto row = (size_t) width * 4;
            for (int y = 0; y < height; ++y)
                std::copy_n (raw.data() + (size_t) (height - 1 - y) * row, row, p.bytes.data() + (size_t) y * row);
            return p;
        }

        const int width, height;

    private:
        GLuint texture = 0, framebuffer = 0;
    };

    /** One frame of a sketch as the host runs it, at the given display scale. Unless
        throttled is set, every layer draws when it needs to: a test machine's software GL,
        busy with other tests, may be slow enough to hold layers back. */
    inline void runSketchFrame (XQVSketchAbstract& sketch, juce::OpenGLContext& context, float scale, bool fullRedraw,
                                bool throttled = false)
    {
        if (! throttled)
            for (auto& layer : sketch.getLayers())
                layer->averageDrawMs = 0.0f;
        sketch.prepareFrame (&context, scale, fullRedraw);
        sketch.composeFrame (std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        sketch.valueGlide.advance();
        sketch.redrawAll = false;
    }

    /** Writes the picture as a PNG under the build's screenshots folder. */
    inline void saveScreenshot (const Pixels& p, const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, p.width, p.height, true);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                image.setPixelAt (x, y, juce::Colour (p.red (x, y), p.green (x, y), p.blue (x, y), (juce::uint8) 255));
        const auto dir = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
        dir.createDirectory();
        const auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

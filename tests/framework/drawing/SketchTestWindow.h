/*
 * Passes work between two threads. On the message thread a timer requests repaints and capture()
 * asks for a picture; on the render thread each frame is drawn and, if asked for, read back and
 * signalled. Atomics and one event link the two sides. The processor is only referenced and must
 * outlive the window.
 */
#pragma once

// A small desktop window standing in for the editor: it hosts an XQVSketchPublic over
// the whole window and drives it as the editor's render callback does, one frame per
// 16 ms timer tick, on JUCE's OpenGL render thread.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "MeterTestSketch.h"
#include "platform/skia/CanvasTestSupport.h"
#include "platform/skia/GLTestContext.h"
#include "support/XErrors.h"
#include "framework/core/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

namespace corvane::test
{
    // The renderer and timer bases are private because only JUCE should call their callbacks.
    class SketchTestWindow final : public juce::Component,
                                   private juce::OpenGLRenderer,
                                   private juce::Timer
    {
    public:
        /** scale: the editor's display factors (host scale × zoom) the window stands for. */
        SketchTestWindow (juce::XQVAudioProcessor& p, bool gpu, float scaleIn = 1.0f,
                          std::function<void (juce::XQVSketchPublic&)> onFrameIn = {})
            : processor (p), scale (scaleIn), onFrame (std::move (onFrameIn))
        {
            ignoreXErrors();
            host = std::make_unique<juce::XQVSketchPublic> (processor, gpu);
            host->setBounds (0, 0, 902, 360);
            // The host keeps its logical size of 902 × 360 and is enlarged by the transform, while
            // the window takes the rounded result: a scale of 1.25 gives 1128 × 450.
            host->setTransform (juce::AffineTransform::scale (scale));
            addAndMakeVisible (*host);
            setSize ((int) std::lround (902 * scale), (int) std::lround (360 * scale));
            addToDesktop (0);
            setVisible (true);

            // The GL driver keeps allocations for the life of the process (see GLTestContext).
            CORVANE_LSAN_DISABLE();
            // The renderer, version and painting options have to be set before attachTo(), which
            // puts them to use.
            context.setRenderer (this);
            context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
            // With component painting off, renderOpenGL() alone fills the window; with continuous
            // repainting off, the timer sets the pace.
            context.setComponentPaintingEnabled (false);
            context.setContinuousRepainting (false);
            context.attachTo (*this);
            CORVANE_LSAN_ENABLE();
            startTimer (16);
        }

        ~SketchTestWindow() override
        {
            // Stopped first, so that no tick asks a detached context for a frame.
            stopTimer();
            CORVANE_LSAN_DISABLE();
            // Detaching ends rendering and runs openGLContextClosing(), which uses the host, so it
            // must happen while the members still exist.
            context.detach();
            removeFromDesktop();
            CORVANE_LSAN_ENABLE();
        }

        juce::XQVSketchPublic& getHost() { return *host; }
        juce::OpenGLContext& getContext() { return context; }
        int framesDrawn() const { return frames.load(); }
        bool contextOpen() const { return opened.load(); }

        /** The next frame's pixels, rows top-down; false when no frame came in time.
            Message thread (it runs the message loop meanwhile, which drives the frames). */
        bool capture (Pixels& out, int timeoutMs = 5000)
        {
            // Clears a signal left by a frame that arrived after an earlier call had timed out;
            // otherwise this call would return that old picture at once.
            captured.reset();
            captureRequested.store (true);
            // wait (0) only polls. Blocking here would stop the message loop, and with it the
            // timer that brings the awaited frame.
            if (! pumpMessagesUntil ([this] { return captured.wait (0); }, std::chrono::milliseconds (timeoutMs)))
                return false;
            out = capturedPixels;
            return true;
        }

    private:
        void timerCallback() override { context.triggerRepaint(); }

        void newOpenGLContextCreated() override
        {
            // This callback runs on the render thread, whereas the constructor's pair of calls
            // runs on the message thread.
            CORVANE_LSAN_DISABLE();
            opened.store (true);
        }

        void openGLContextClosing() override
        {
            // The context is still current here, so the host can release its GL objects.
            host->openGLContextClosing();
            opened.store (false);
        }

        void renderOpenGL() override
        {
            using namespace juce::gl;
            // Converts the component's size to physical pixels: a width of 902 at a rendering
            // scale of 2 gives 1804.
            const auto rs = (float) context.getRenderingScale();
            const int w = (int) std::lround ((float) getWidth() * rs), h = (int) std::lround ((float) getHeight() * rs);
            // runEditorFrame() draws into whatever is bound, so the window's own framebuffer is
            // selected first.
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            runEditorFrame (*host, processor, context, w, h, scale, framesWithoutSketch);

            // Called on the render thread, after drawing but before the read-back, so a capture
            // includes anything it draws.
            if (onFrame)
                onFrame (*host);

            // exchange() tests and clears the flag in one step, so one request is served by one
            // frame.
            if (captureRequested.exchange (false))
            {
                capturedPixels = { w, h, kRGBA_8888_SkColorType, std::vector<uint8_t> ((size_t) w * (size_t) h * 4) };
                std::vector<uint8_t> raw (capturedPixels.bytes.size());
                glPixelStorei (GL_PACK_ALIGNMENT, 4);
                glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
                const auto row = (size_t) w * 4;
                // GL returns the bottom row first, so rows are copied in reverse: with h = 360,
                // output row 0 comes from raw row 359.
                for (int y = 0; y < h; ++y)
                    std::copy_n (raw.data() + (size_t) (h - 1 - y) * row, row, capturedPixels.bytes.data() + (size_t) y * row);
                // Signalled only after the last row is in place, as the waiting side copies the
                // picture next.
                captured.signal();
            }
            frames.fetch_add (1);
        }

        juce::XQVAudioProcessor& processor;
        const float scale;
        std::function<void (juce::XQVSketchPublic&)> onFrame;
        std::unique_ptr<juce::XQVSketchPublic> host;
        juce::OpenGLContext context;
        // Used only by the render thread, so it needs no atomic.
        int framesWithoutSketch = 0;
        std::atomic<int> frames { 0 };
        std::atomic<bool> opened { false };
        std::atomic<bool> captureRequested { false };
        juce::WaitableEvent captured;
        Pixels capturedPixels;
    };
}

// The sketch layer: one frame of the meter test sketch (a panel background and TK27's two
// output meters) on the raster path at 1× and 2×, with every layer drawn and with only the
// meters; the meter channel's dispatch of one 512-sample block to a level meter; and the
// process CPU of an idle editor window (the sketch host drawn every 16 ms for 10 s).
// The GL cases need a display (run under xvfb-run or on a desktop).

#include "tests/framework/drawing/MeterTestSketch.h"
#include "bench/support/BenchGL.h"
#include "tests/support/XErrors.h"

#include "framework/drawing/XQVGPUContext.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <thread>

using namespace corvane::test;
using corvane::bench::BenchGL;
using corvane::bench::juceRuntime;

namespace
{
    /** An offscreen framebuffer to draw frames into. */
    struct Framebuffer
    {
        Framebuffer (int w, int h) : width (w), height (h)
        {
            using namespace juce::gl;
            glGenTextures (1, &texture);
            glBindTexture (GL_TEXTURE_2D, texture);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers (1, &framebuffer);
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        }
        ~Framebuffer()
        {
            using namespace juce::gl;
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers (1, &framebuffer);
            glDeleteTextures (1, &texture);
        }
        void bind() const
        {
            using namespace juce::gl;
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glViewport (0, 0, width, height);
            glClearColor (0, 0, 0, 1);
            glClear (GL_COLOR_BUFFER_BIT);
            glEnable (GL_BLEND);
        }
        int width, height;
        GLuint texture = 0, framebuffer = 0;
    };

    /** range(0): scale; range(1): 1 every layer redrawn (a theme change, the redraw
        every second), 0 only the meters (an ordinary frame). Raster path. */
    void BM_SketchFrameRaster (benchmark::State& state)
    {
        auto* gl = BenchGL::get();
        if (gl == nullptr)
        {
            state.SkipWithError ("no OpenGL context");
            return;
        }
        const auto scale = (float) state.range (0);
        const bool everything = state.range (1) != 0;
        std::unique_ptr<MeterTestSketch> sketch;
        std::unique_ptr<Framebuffer> frame;
        gl->run ([&]
        {
            sketch = std::make_unique<MeterTestSketch> (meterTestProduct(), XQSketchHostParams { 902, 360, false },
                                                        XQSketchAudioParams::fallback(), nullptr);
            sketch->advancedPaneOpen = true;
            frame = std::make_unique<Framebuffer> ((int) (902 * scale), (int) (360 * scale));
            frame->bind();
            sketch->prepareFrame (&gl->context, scale, true);
            sketch->composeFrame (std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        });
        int n = 0;
        double drawMs = 0.0;
        for (auto _ : state)
        {
            double seconds = 0;
            gl->run ([&]
            {
                // A level that moves, so the meters' bars change every frame.
                sketch->meterA->targetLevel = -30.0f + 20.0f * std::sin (0.3f * (float) n);
                sketch->meterB->targetLevel = -30.0f + 20.0f * std::cos (0.3f * (float) n);
                ++n;
                for (auto& layer : sketch->getLayers())
                {
                    layer->averageDrawMs = 0.0f; // measure the work, not the throttle
                    if (everything)
                        layer->needsFullRedraw = true;
                }
                frame->bind();
                const auto start = std::chrono::steady_clock::now();
                sketch->prepareFrame (&gl->context, scale, false);
                sketch->composeFrame (std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
                sketch->valueGlide.advance();
                juce::gl::glFinish();
                seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                // The layers' own drawing and upload (from their smoothed timing, which
                // started at 0 this frame); the rest is the GL driver compositing.
                for (auto& layer : sketch->getLayers())
                    drawMs += layer->averageDrawMs / (1.0f - layer->drawTimeWeight);
            });
            state.SetIterationTime (seconds);
        }
        state.counters["layers_draw_ms"] = benchmark::Counter (drawMs, benchmark::Counter::kAvgIterations);
        gl->run ([&]
        {
            sketch->releaseGpuResources();
            sketch.reset();
            frame.reset();
        });
    }

    /** The DSP's push of one 512-sample block for meter 6 and the render thread's dispatch
        of it to a level meter (peak, dB, range). */
    void BM_MeterDispatch512 (benchmark::State& state)
    {
        MeterMessaging channel (8, 46);
        auto meter = std::make_shared<CVNLevelMeter> (meterTestProduct(), 6);
        channel.subscribeMember<SharedMeterTypes::DataArray<float>> (6u, &CVNLevelMeter::receiveLevel, meter, 512u);
        channel.setDisabled (false);
        std::vector<float> block (512);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.5f * std::sin (0.05f * (float) i);
        for (auto _ : state)
        {
            channel.push (6u, 0, block.data(), 512u);
            channel.dispatch();
            benchmark::DoNotOptimize (meter->targetLevel);
        }
    }

    /** The process CPU of an editor left open: a window hosting the meter test sketch for
        10 s, its 16 ms timer asking for frames as the host wants them. range(0): 1 GPU
        path, 0 raster; range(1): 1 with TK27 running on silence (a host's stopped
        transport), 0 without audio. */
    void BM_SketchIdleEditorCPU (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no display");
            return;
        }
        juceRuntime();
        ignoreXErrors();
        const bool gpu = state.range (0) != 0;
        auto processor = makeMeterTestProcessor();
        std::unique_ptr<RealtimeFeeder> audio;
        if (state.range (1) != 0)
            audio = std::make_unique<RealtimeFeeder> (*processor, 0.0f);

        struct Window final : juce::Component, juce::OpenGLRenderer
        {
            Window (juce::XQVAudioProcessor& p, bool useGpu) : processor (p), host (p, useGpu)
            {
                host.setBounds (0, 0, 902, 360);
                addAndMakeVisible (host);
                setSize (902, 360);
                addToDesktop (0);
                setVisible (true);
                setUpLikeTheEditor (host, processor, 0);
                context.setRenderer (this);
                context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
                context.setComponentPaintingEnabled (false);
                context.setContinuousRepainting (false);
                context.attachTo (*this);
            }
            ~Window() override
            {
                context.detach();
                removeFromDesktop();
            }
            void newOpenGLContextCreated() override {}
            void openGLContextClosing() override { host.openGLContextClosing(); }
            void renderOpenGL() override
            {
                juce::gl::glBindFramebuffer (juce::gl::GL_FRAMEBUFFER, 0);
                runEditorFrame (host, processor, context, getWidth(), getHeight(), 1.0f, framesWithoutSketch);
                frames.fetch_add (1);
            }
            juce::XQVAudioProcessor& processor;
            juce::XQVSketchPublic host;
            juce::OpenGLContext context;
            int framesWithoutSketch = 0;
            std::atomic<int> frames { 0 };
        };

        for (auto _ : state)
        {
            auto window = std::make_unique<Window> (*processor, gpu);
            // The editor's 16 ms timer asks for a frame when the sketch wants one (and once
            // a second regardless); warm up for a second first.
            const auto tick = [&window] (std::chrono::milliseconds span)
            {
                const auto end = std::chrono::steady_clock::now() + span;
                auto next = std::chrono::steady_clock::now();
                int ticksWithoutFrame = 0;
                while (next < end)
                {
                    if (window->host.wantsFrame() || ++ticksWithoutFrame >= 60)
                    {
                        window->context.triggerRepaint();
                        ticksWithoutFrame = 0;
                    }
                    next += std::chrono::milliseconds (16);
                    std::this_thread::sleep_until (next);
                }
            };
            tick (std::chrono::milliseconds (1000));
            const int framesBefore = window->frames.load();
            const double audioBefore = audio != nullptr ? audio->cpuSeconds.load() : 0.0;
            rusage before {}, after {};
            getrusage (RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            tick (std::chrono::milliseconds (10000));
            getrusage (RUSAGE_SELF, &after);
            const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const auto cpu = [] (const rusage& r)
            { return (double) r.ru_utime.tv_sec + (double) r.ru_utime.tv_usec * 1e-6 + (double) r.ru_stime.tv_sec + (double) r.ru_stime.tv_usec * 1e-6; };
            const double audioSeconds = audio != nullptr ? audio->cpuSeconds.load() - audioBefore : 0.0;
            state.counters["cpu_percent"] = 100.0 * (cpu (after) - cpu (before)) / wall;
            state.counters["editor_cpu_percent"] = 100.0 * (cpu (after) - cpu (before) - audioSeconds) / wall;
            state.counters["frames_per_second"] = (double) (window->frames.load() - framesBefore) / wall;
            window.reset();
        }
        if (audio != nullptr)
            audio->stop();
    }
}

BENCHMARK (BM_SketchFrameRaster)->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 1, 1 })->Args ({ 2, 1 })->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MeterDispatch512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SketchIdleEditorCPU)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Iterations (1)->Unit (benchmark::kSecond);

#pragma once

// The editor's render thread for the sketch host in the stress tests of the products'
// sketches.

#include "framework/drawing/MeterTestSketch.h"
#include "platform/skia/GLTestContext.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvane::test
{
    /** The editor's render thread for a host while a test works the other threads: a frame
        every 4 ms (runEditorFrame on the GL test context where there is a display, else
        the same frame without drawing) until stopped or destroyed, then the context's
        closing. */
    class EditorRenderThread
    {
    public:
        EditorRenderThread (juce::XQVSketchPublic& hostIn, juce::XQVAudioProcessor& processorIn) : host (hostIn), processor (processorIn)
        {
            // The context's window is made here, on the message thread, as JUCE wants it.
            thread = std::thread ([this, gl = GLTestContext::get()]
            {
                if (gl != nullptr)
                    gl->run ([this, gl] { loop (&gl->glContext()); });
                else
                    loop (nullptr);
            });
        }

        ~EditorRenderThread() { stop(); }

        void stop()
        {
            running.store (false);
            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> frames { 0 };

    private:
        void loop (juce::OpenGLContext* context)
        {
            int framesWithoutSketch = 0;
            while (running.load())
            {
                if (context != nullptr)
                    runEditorFrame (host, processor, *context, 64, 64, 1.0f, framesWithoutSketch);
                else
                {
                    auto& record = processor.uiParams[1];
                    const auto* before = record.getLastRead();
                    const auto& latest = record.read();
                    if (record.getLastRead() != before)
                        host.updateSketch (XQSketchAudioParams::from (latest), latest.meters);
                    host.dispatchMeters();
                    host.prepareFrame (nullptr);
                    host.composeFrame();
                }
                frames.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (4));
            }
            host.openGLContextClosing();
        }

        juce::XQVSketchPublic& host;
        juce::XQVAudioProcessor& processor;
        std::atomic<bool> running { true };
        std::thread thread;
    };

}

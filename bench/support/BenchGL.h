#pragma once

// The benchmarks' GL context: one desktop window with a JUCE OpenGL context whose render
// thread runs what it is given. Needs a display (run under xvfb-run or on a desktop).

#include "tests/support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace corvane::bench
{
    /** JUCE's runtime for windows, kept to the end of the process: shutting it down among
        the other statics at exit would free objects those statics still use. */
    inline void juceRuntime()
    {
        static auto* runtime = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (runtime);
    }

    struct BenchGL
    {
        /** The shared context; null without a display or when no context can be made. */
        static BenchGL* get()
        {
            static std::unique_ptr<BenchGL> instance = []
            {
                std::unique_ptr<BenchGL> gl;
                if (std::getenv ("DISPLAY") == nullptr)
                    return gl;
                juceRuntime();
                corvane::test::ignoreXErrors();
                gl = std::make_unique<BenchGL>();
                gl->component.setSize (64, 64);
                gl->component.addToDesktop (0);
                gl->component.setVisible (true);
                gl->context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
                gl->context.setComponentPaintingEnabled (false);
                gl->context.attachTo (gl->component);
                bool ok = false;
                if (! gl->run ([&ok] { ok = juce::OpenGLContext::getCurrentContext() != nullptr; }) || ! ok)
                    gl.reset();
                return gl;
            }();
            return instance.get();
        }

        ~BenchGL() { context.detach(); }

        /** Runs fn on the GL thread with the context current; false on a time-out. */
        bool run (std::function<void()> fn)
        {
            juce::WaitableEvent done;
            context.executeOnGLThread ([&] (juce::OpenGLContext&) { fn(); done.signal(); }, false);
            return done.wait (60000);
        }

        juce::Component component;
        juce::OpenGLContext context;
    };
}

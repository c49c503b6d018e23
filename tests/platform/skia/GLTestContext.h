#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
 #define CORVANE_LSAN_DISABLE() __lsan_disable()
 #define CORVANE_LSAN_ENABLE() __lsan_enable()
#else
 #define CORVANE_LSAN_DISABLE()
 #define CORVANE_LSAN_ENABLE()
#endif

#include "support/XErrors.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace corvane::test
{
    /** One hidden-away desktop window with a JUCE OpenGL context for the whole test
        program (Xvfb gives Mesa's software GL). Tests run their GL code on its render
        thread through run(); get() is null where no display or context is available. */
    class GLTestContext
    {
    public:
        static GLTestContext* get()
        {
            static bool tried = false;
            if (! tried)
            {
                tried = true;
                auto ctx = std::make_unique<GLTestContext>();
                if (ctx->start())
                    holder() = std::move (ctx);
                // Closed while JUCE still runs, before the test program shuts it down.
                ::testing::AddGlobalTestEnvironment (new Closer());
            }
            return holder().get();
        }

        ~GLTestContext()
        {
            CORVANE_LSAN_DISABLE();
            const auto enableAgain = juce::ScopeGuard { [] { CORVANE_LSAN_ENABLE(); } };
            context.detach();
            component.removeFromDesktop();
        }

        /** Runs fn on the GL thread with the context current; false on a time-out. */
        bool run (std::function<void()> fn)
        {
            juce::WaitableEvent done;
            context.executeOnGLThread ([&] (juce::OpenGLContext&)
            {
                fn();
                done.signal();
            }, false);
            return done.wait (20000);
        }

        juce::OpenGLContext& glContext() { return context; }

    private:
        struct Closer final : ::testing::Environment
        {
            void TearDown() override { holder().reset(); }
        };

        static std::unique_ptr<GLTestContext>& holder()
        {
            static std::unique_ptr<GLTestContext> instance;
            return instance;
        }

        // The GL driver keeps allocations for the life of the process, made on the thread
        // that opens the context and on the render thread; the leak checker is told to
        // overlook those two.
        struct DriverAllocations final : juce::OpenGLRenderer
        {
            void newOpenGLContextCreated() override { CORVANE_LSAN_DISABLE(); }
            void renderOpenGL() override {}
            void openGLContextClosing() override {}
        };

        bool start()
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return false;
            CORVANE_LSAN_DISABLE();
            const auto enableAgain = juce::ScopeGuard { [] { CORVANE_LSAN_ENABLE(); } };
            context.setRenderer (&renderer);
            ignoreXErrors();
            component.setSize (64, 64);
            component.setOpaque (true);
            component.addToDesktop (0);
            component.setVisible (true);
            context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
            context.setComponentPaintingEnabled (false);
            context.setContinuousRepainting (false);
            context.attachTo (component);
            bool ok = false;
            if (! run ([&ok] { ok = juce::OpenGLContext::getCurrentContext() != nullptr; }))
                return false;
            return ok;
        }

        DriverAllocations renderer;
        juce::Component component;
        juce::OpenGLContext context;
    };
}

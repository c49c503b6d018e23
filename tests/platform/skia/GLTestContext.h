#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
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

        bool start()
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return false;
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

        // Without a window manager Xvfb lacks some window-manager atoms, and setting a
        // window property with a missing atom is an X error that would end the program.
        static void ignoreXErrors()
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                    set ([] (void*, void*) { return 0; });
        }

        juce::Component component;
        juce::OpenGLContext context;
    };
}

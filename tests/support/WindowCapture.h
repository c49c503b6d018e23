#pragma once

// What an X11 window shows, its child windows (a hosted plug-in's, GL ones) included,
// read from the offscreen copy the Composite extension keeps of it, so that other test
// programs' windows on the shared display cannot cover it. X11 and Xcomposite are
// loaded at run time, as JUCE loads X11.

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <dlfcn.h>

namespace corvane::test
{
class WindowCapture
{
public:
    /** Redirects the window (and everything below it) offscreen; do it before it is drawn. */
    explicit WindowCapture (void* nativeWindow) : window ((::Window) reinterpret_cast<uintptr_t> (nativeWindow))
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        composite = dlopen ("libXcomposite.so.1", RTLD_LAZY);
        if (x11 == nullptr || composite == nullptr || window == 0)
            return;
        load (x11, "XOpenDisplay", openDisplay);
        load (x11, "XCloseDisplay", closeDisplay);
        load (x11, "XSync", sync);
        load (x11, "XGetImage", getImage);
        load (x11, "XFreePixmap", freePixmap);
        load (composite, "XCompositeQueryExtension", queryExtension);
        load (composite, "XCompositeRedirectWindow", redirect);
        load (composite, "XCompositeUnredirectWindow", unredirect);
        load (composite, "XCompositeNameWindowPixmap", namePixmap);
        if (! openDisplay || ! closeDisplay || ! sync || ! getImage || ! freePixmap || ! queryExtension || ! redirect || ! unredirect || ! namePixmap)
            return;
        display = openDisplay (nullptr);
        int event = 0, error = 0;
        if (display == nullptr || ! queryExtension (display, &event, &error))
            return;
        redirect (display, window, CompositeRedirectAutomatic);
        sync (display, False);
        redirected = true;
    }

    ~WindowCapture()
    {
        if (redirected)
        {
            unredirect (display, window, CompositeRedirectAutomatic);
            sync (display, False);
        }
        if (display != nullptr)
            closeDisplay (display);
        if (composite != nullptr)
            dlclose (composite);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isAvailable() const noexcept { return redirected; }

    /** The window's pixels from its top left, opaque; invalid when they cannot be read. */
    juce::Image capture (int width, int height)
    {
        if (! redirected)
            return {};
        sync (display, False);
        const auto pixmap = namePixmap (display, window);
        if (pixmap == 0)
            return {};
        XImage* image = getImage (display, pixmap, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        juce::Image result;
        if (image != nullptr && image->bits_per_pixel == 32)
        {
            result = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
            juce::Image::BitmapData bits (result, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < height; ++y)
            {
                const auto* row = reinterpret_cast<const uint32_t*> (image->data + (size_t) y * (size_t) image->bytes_per_line);
                for (int x = 0; x < width; ++x)
                {
                    const auto p = row[x];
                    bits.setPixelColour (x, y, juce::Colour ((uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p));
                }
            }
        }
        if (image != nullptr)
            XDestroyImage (image);
        freePixmap (display, pixmap);
        return result;
    }

private:
    template <typename Function>
    static void load (void* library, const char* name, Function& f)
    {
        f = reinterpret_cast<Function> (dlsym (library, name));
    }

    ::Window window = 0;
    void* x11 = nullptr;
    void* composite = nullptr;
    ::Display* display = nullptr;
    bool redirected = false;

    ::Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (::Display*) = nullptr;
    int (*sync) (::Display*, Bool) = nullptr;
    XImage* (*getImage) (::Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*freePixmap) (::Display*, Pixmap) = nullptr;
    Bool (*queryExtension) (::Display*, int*, int*) = nullptr;
    void (*redirect) (::Display*, ::Window, int) = nullptr;
    void (*unredirect) (::Display*, ::Window, int) = nullptr;
    Pixmap (*namePixmap) (::Display*, ::Window) = nullptr;
};
}

// Xlib's macros would shadow names of ours and JUCE's in the file that includes this.
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Always
#undef Success
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose

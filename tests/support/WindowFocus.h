#pragma once

// The display's keyboard focus for a test's window.
//
// The test programs ctest runs side by side share one X display, and a window of another
// test takes the display's focus whenever it grabs it (its controls do when clicked). JUCE
// hears of that when it handles the window's focus-out event, which it does only while the
// message loop runs: it then clears the focused component and tells the focus listeners a
// moment later. So a test that needs the focus checks, after each stretch of the message
// loop, that its window still holds it, and repeats its step from the start when it does
// not (see retryWhileFocusIsTaken).
//
// JUCE also moves the focus to the window's own component when it first hears that the
// window got the display's focus, which can come well after a control took it: an event
// that JUCE's connection read along with a reply waits in Xlib's queue until more traffic
// arrives. take() therefore waits until JUCE has heard it before a test gives a control
// the focus, and asks and moves the display's focus through a connection of its own, so
// that JUCE's connection reads nothing it would not handle.

#include "framework/core/MessagePump.h"
#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include <dlfcn.h>

namespace corvane::test
{

/** A connection of the test's own to the display (libX11 loaded at run time, as JUCE loads
    it; its header is not included, as its macros clash with JUCE's names). */
class DisplayConnection
{
public:
    using XWindow = unsigned long;

    DisplayConnection()
    {
        lib = dlopen ("libX11.so.6", RTLD_LAZY);
        ignoreXErrors(); // focusing a window that went away is an error, and no reason to end
        if (lib == nullptr || ! load ("XOpenDisplay", openDisplay) || ! load ("XCloseDisplay", closeDisplay) || ! load ("XSync", sync)
            || ! load ("XFree", xFree) || ! load ("XGetInputFocus", getInputFocus) || ! load ("XSetInputFocus", setInputFocus)
            || ! load ("XQueryTree", queryTree) || ! load ("XSendEvent", sendEvent))
            return;
        display = openDisplay (nullptr);
    }

    ~DisplayConnection()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (lib != nullptr)
            dlclose (lib);
    }

    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** Whether the display's keyboard focus is on the window or on a window inside it. */
    bool focusIsIn (XWindow window) const
    {
        XWindow focus = 0;
        int revert = 0;
        getInputFocus (display, &focus, &revert);
        // None (0) and PointerRoot (1) are no window.
        for (XWindow w = focus; w > 1;)
        {
            if (w == window)
                return true;
            XWindow root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (queryTree (display, w, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                xFree (children);
            if (w == root)
                return false;
            w = parent;
        }
        return false;
    }

    /** Gives the window the display's keyboard focus, as a window manager would. */
    void focus (XWindow window) const
    {
        setInputFocus (display, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync (display, 0);
    }

    /** Sends the window's own connection an event that it ignores: the connection has
        something to read, and JUCE then handles every event it holds. */
    void nudge (XWindow window) const
    {
        struct ClientMessage // XClientMessageEvent
        {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            XWindow window;
            unsigned long messageType;
            int format;
            long data[5];
        };
        union
        {
            ClientMessage message;
            long pad[24]; // the size of an XEvent
        } event {};
        event.message.type = 33; // ClientMessage; of type None, which nobody looks for
        event.message.window = window;
        event.message.format = 32;
        sendEvent (display, window, 0, 0, &event);
        sync (display, 0);
    }

private:
    template <typename Function>
    bool load (const char* name, Function& f)
    {
        f = reinterpret_cast<Function> (dlsym (lib, name));
        return f != nullptr;
    }

    void* lib = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*xFree) (void*) = nullptr;
    int (*getInputFocus) (void*, XWindow*, int*) = nullptr;
    int (*setInputFocus) (void*, XWindow, int, unsigned long) = nullptr;
    int (*queryTree) (void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned int*) = nullptr;
    int (*sendEvent) (void*, XWindow, int, long, void*) = nullptr;
};

class WindowFocus
{
public:
    explicit WindowFocus (juce::Component& w) : window (w) {}

    /** Gives the window the display's keyboard focus and waits until JUCE has heard that it
        has it; false if that did not happen within the timeout. Message thread only. */
    bool take (std::chrono::milliseconds timeout = std::chrono::milliseconds (5000))
    {
        const auto handle = nativeWindow();
        if (handle == 0 || ! display.isOpen())
            return false;
        if (kept())
            return true;
        display.focus (handle);
        int polls = 0;
        return pumpMessagesUntil ([&]
        {
            if (held())
                return true;
            if (++polls % 16 == 0)
                display.nudge (handle);
            return false;
        }, timeout);
    }

    /** Whether JUCE's focused component is the window or inside it. Reads JUCE's state only:
        what the display did since the message loop last ran has not reached it. */
    bool held() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &window || window.isParentOf (focused));
    }

    /** held(), and the display's keyboard focus is in the window now. */
    bool kept() const
    {
        const auto handle = nativeWindow();
        return held() && handle != 0 && display.isOpen() && display.focusIsIn (handle);
    }

private:
    DisplayConnection::XWindow nativeWindow() const
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (DisplayConnection::XWindow) reinterpret_cast<uintptr_t> (peer->getNativeHandle()) : 0;
    }

    juce::Component& window;
    DisplayConnection display;
};

/** How retryWhileFocusIsTaken ended. */
enum class FocusOutcome
{
    kept,     ///< one attempt ran with the window holding the focus throughout
    taken,    ///< the window got the focus, but another window took it during every attempt
    refused,  ///< the display never gave the window the focus
};

/** Runs attempt until one runs with the window holding the focus throughout, for as long as
    the deadline allows. Before each attempt the window takes the focus; the attempt returns
    false as soon as it finds that the window lost it (WindowFocus::kept after each wait for
    messages and after each step that takes the focus), and records what it saw rather than
    checking it, so that only a whole attempt is judged. */
inline FocusOutcome retryWhileFocusIsTaken (juce::Component& window, const std::function<bool (WindowFocus&)>& attempt,
                                            std::chrono::milliseconds deadline = std::chrono::milliseconds (60000))
{
    WindowFocus focus (window);
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool given = false;
    for (int refusals = 0; std::chrono::steady_clock::now() < end;)
    {
        if (! focus.take())
        {
            // A display that never gives the focus (a window manager that keeps it) says so soon.
            if (! given && ++refusals == 3)
                return FocusOutcome::refused;
            continue;
        }
        given = true;
        if (attempt (focus))
            return FocusOutcome::kept;
    }
    return given ? FocusOutcome::taken : FocusOutcome::refused;
}

} // namespace corvane::test

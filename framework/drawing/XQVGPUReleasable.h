#pragma once

#include <atomic>
#include <memory>

/** Base of every GL object a GPU context owns. Destructors never call GL: only
    release() deletes GL names, on the GL thread. */
struct XQVGPUReleasable
{
    XQVGPUReleasable() = default;
    XQVGPUReleasable (const XQVGPUReleasable&) = delete;
    XQVGPUReleasable& operator= (const XQVGPUReleasable&) = delete;

    virtual ~XQVGPUReleasable() = default;

    /** Deletes the object's GL names and zeroes them; GL thread; may be called again. */
    virtual void release() = 0;

    /** Set by the user that no longer needs the object; the context releases it at the
        end of the frame. */
    std::atomic<bool> retired { false };
};

/** Marks the object the handle refers to as retired (when it still lives) and empties
    the handle. Safe from any thread: it touches only the atomic flag. */
template <typename T>
void retireGpuObject (std::weak_ptr<T>& handle)
{
    if (auto object = handle.lock())
        object->retired.exchange (true);
    handle.reset();
}

/*
 * Hands out one shared look-and-feel under a spin lock, which makes finding a living instance or
 * creating a new one a single step.
 */
#include "framework/drawing/XQVLookAndFeelWrapper.h"

#include "framework/drawing/XQVLookAndFeel.h"

#include <atomic>
#include <thread>

namespace juce
{
namespace
{
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::weak_ptr<XQVLookAndFeel> shared;

    struct WrapperLock
    {
        WrapperLock()
        {
            // The first 19 failed attempts spin; each later one gives up the time slice.
            for (int tries = 0; busy.test_and_set (std::memory_order_acquire); ++tries)
                if (tries >= 19)
                    std::this_thread::yield();
        }
        ~WrapperLock() { busy.clear (std::memory_order_release); }
    };
}

std::shared_ptr<XQVLookAndFeel> XQVLookAndFeelWrapper::get()
{
    const WrapperLock lock;
    if (auto alive = shared.lock())
        return alive;
    // The lock is not recursive, so the constructor must not call get().
    auto made = std::make_shared<XQVLookAndFeel>();
    shared = made;
    return made;
}
}

#include "framework/core/XQVLockFreeAsyncUpdateQueue.h"

namespace juce
{

XQVLockFreeAsyncUpdateQueue::~XQVLockFreeAsyncUpdateQueue()
{
    // The worker may be inside triggerAsyncUpdate: let it finish before cancelling, so
    // no update is posted after the cancel.
    worker.waitUntilIdle();
    cancelPendingUpdate();
}

void XQVLockFreeAsyncUpdateQueue::push (Job job) noexcept
{
    ring.push (std::move (job));

    // A wake-up already waiting to start asks JUCE after this job is in the ring, so
    // one that cannot be handed over is not needed.
    if (! pending.exchange (true))
        worker.tryPost ([this] { triggerAsyncUpdate(); });
}

void XQVLockFreeAsyncUpdateQueue::requestWake() noexcept
{
    wakeRequested.store (true, std::memory_order_release);
    if (! pending.exchange (true))
        worker.tryPost ([this] { triggerAsyncUpdate(); });
}

void XQVLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared before the drain: a job pushed or a wake requested meanwhile is either
    // served by this delivery or requests a new one.
    pending.exchange (false);
    ring.drain (this);
    if (wakeRequested.exchange (false, std::memory_order_acq_rel) && wakeHandler != nullptr)
        wakeHandler();
}

} // namespace juce

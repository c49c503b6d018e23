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

void XQVLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared before the drain: a job pushed while the drain runs is either run by it or
    // requests a new update.
    pending.exchange (false);
    ring.drain (this);
}

} // namespace juce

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

    if (! pending.exchange (true))
    {
        try
        {
            // The capture is one pointer, so the job is stored in place: no allocation.
            worker.post ([this] { triggerAsyncUpdate(); });
        }
        catch (...)
        {
            // A lock failure leaves the request open for the next push.
            pending = false;
        }
    }
}

void XQVLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared before the drain: a job pushed while the drain runs is either run by it or
    // requests a new update.
    pending.exchange (false);
    ring.drain (this);
}

} // namespace juce

#pragma once

#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "framework/core/JobRing.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace juce
{

/** Jobs from the audio thread to the message thread.

    The first job after a delivery asks JUCE for an asynchronous update through a worker
    thread, so the audio thread never enters JUCE's message machinery; the worker's mutex
    is the only lock the audio thread takes, and only on that first push. The processor
    nests this as XQVAudioProcessor::LockFreeAsyncUpdateQueue. */
class XQVLockFreeAsyncUpdateQueue : public AsyncUpdater
{
public:
    using Job = JobRing<XQVLockFreeAsyncUpdateQueue>::Job;

    XQVLockFreeAsyncUpdateQueue() = default;

    /** Cancels a pending update and stops the worker; jobs still waiting are destroyed
        without running. */
    ~XQVLockFreeAsyncUpdateQueue() override;

    /** Producer thread (the audio thread). A full ring drops the job; the wake-up is
        requested all the same. */
    void push (Job job) noexcept;

    /** Message thread (JUCE calls it). Runs the waiting jobs in push order. */
    void handleAsyncUpdate() override;

    /** True between the first push after a delivery and that delivery. */
    bool isPending() const noexcept { return pending.load(); }

private:
    JobRing<XQVLockFreeAsyncUpdateQueue> ring { false };
    CVNSingleFunctionWorkThread worker;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (XQVLockFreeAsyncUpdateQueue)
};

} // namespace juce

#pragma once

#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "framework/core/JobRing.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace juce
{

/** Jobs from the audio thread to the message thread.

    The first job after a delivery asks JUCE for an asynchronous update through a worker
    thread, so the audio thread never enters JUCE's message machinery. A push never
    allocates, locks or waits: jobs hold their captures in place (a capture that does not
    fit is refused when compiled) and the worker is woken without a lock. The processor
    nests this as XQVAudioProcessor::LockFreeAsyncUpdateQueue. */
class XQVLockFreeAsyncUpdateQueue : public AsyncUpdater
{
public:
    using Job = CVNFixedFunction<void (XQVLockFreeAsyncUpdateQueue*), 32>;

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
    JobRing<XQVLockFreeAsyncUpdateQueue, Job> ring { false };
    CVNSingleFunctionWorkThread worker;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (XQVLockFreeAsyncUpdateQueue)
};

} // namespace juce

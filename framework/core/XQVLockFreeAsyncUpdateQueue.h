#pragma once

#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "framework/core/JobRing.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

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

    /** Message thread (JUCE calls it). Runs the waiting jobs in push order, then the wake
        handler when a wake was requested. */
    void handleAsyncUpdate() override;

    /** Message thread, before the first requestWake: what a requested wake runs. */
    void setWakeHandler (std::function<void()> handler) { wakeHandler = std::move (handler); }

    /** Any thread, the audio thread included (any number of them, unlike push): asks for
        one run of the wake handler at the next delivery. Never blocks, locks or allocates. */
    void requestWake() noexcept;

    /** True between the first push after a delivery and that delivery. */
    bool isPending() const noexcept { return pending.load(); }

private:
    JobRing<XQVLockFreeAsyncUpdateQueue, Job> ring { false };
    CVNSingleFunctionWorkThread worker;
    std::atomic<bool> pending { false };
    std::atomic<bool> wakeRequested { false };
    std::function<void()> wakeHandler;

    JUCE_DECLARE_NON_COPYABLE (XQVLockFreeAsyncUpdateQueue)
};

} // namespace juce

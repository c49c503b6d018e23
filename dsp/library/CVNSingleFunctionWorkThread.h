#pragma once

#include "dsp/library/CVNFixedFunction.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore.h>
#include <thread>

/** A thread that runs posted jobs one at a time.

    Moves work that may allocate, free or take long off the audio thread, and lets the
    audio thread wake the message thread without calling into it. A job waits in a
    single slot until the worker takes it; the audio thread hands jobs over with tryPost,
    which never blocks, locks or allocates (the job type holds its captures in place),
    other threads may use the blocking post. Jobs run with flush-to-zero and
    denormals-are-zero set, as the audio thread processes.

    Not copyable or movable: the thread refers to the object. */
class CVNSingleFunctionWorkThread
{
public:
    using Job = CVNFixedFunction<void(), 48>;

    /** Starts the thread; throws std::system_error when it cannot be started. */
    CVNSingleFunctionWorkThread();

    /** Stops and joins the thread. A running job finishes first; a job posted but not
        yet started may be dropped. */
    ~CVNSingleFunctionWorkThread();

    /** Any thread but the worker's own (it may block). Waits until the worker is idle,
        then hands the job over; returns without waiting for the job to run. */
    void post (Job job);

    /** Any thread, the audio thread included: never blocks, locks or allocates. Hands the
        job over when no other job is waiting to start (one may still be running: this one
        runs after it) and wakes the worker. False when a job is already waiting: the job
        is left with the caller, not run. */
    bool tryPost (Job&& job) noexcept;

    /** Any thread but the worker's own; blocks. Returns once no job is waiting or running. */
    void waitUntilIdle();

    /** True from a successful post until its job (and any posted after it) has returned. */
    bool isBusy() const noexcept { return outstanding.load (std::memory_order_acquire) > 0; }

private:
    void run() noexcept;

    enum SlotState : int { empty, filling, full };

    std::atomic<int> slot { empty };
    std::atomic<int> outstanding { 0 };
    std::atomic<bool> stop { false };
    Job job;
    sem_t signal;
    std::mutex idleMutex;
    std::condition_variable idle;
    std::thread thread;

    CVNSingleFunctionWorkThread (const CVNSingleFunctionWorkThread&) = delete;
    CVNSingleFunctionWorkThread& operator= (const CVNSingleFunctionWorkThread&) = delete;
};

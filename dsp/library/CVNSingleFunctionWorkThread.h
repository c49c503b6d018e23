#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** A thread that runs one posted job at a time.

    Moves work that may allocate, free or take long off the audio thread, and lets the
    audio thread wake the message thread without calling into it. Posting waits until
    the previous job has finished, so at most one job is ever pending or running.

    The job runs with the worker's mutex held: a job must not post to its own worker. */
class CVNSingleFunctionWorkThread
{
public:
    /** Starts the thread; throws std::system_error when it cannot be started. */
    CVNSingleFunctionWorkThread()
    {
        thread = std::thread ([this] { run(); });
    }

    /** Stops and joins the thread. A running job finishes first; a job posted but not
        yet started may be dropped. */
    ~CVNSingleFunctionWorkThread()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    /** Any thread. Waits until the worker is idle, installs the job and wakes the worker;
        returns without waiting for the job to run. */
    void post (std::function<void()> newJob)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Waiting and installing under one lock keeps two posters from both seeing
            // the worker idle and overwriting each other's job.
            wake.wait (lock, [this] { return ! busy.load(); });
            job = std::move (newJob);
            busy = true;
        }
        wake.notify_all();
    }

    /** Any thread but the worker's own. Returns once no job is pending or running. */
    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock (mutex);
        wake.wait (lock, [this] { return ! busy.load(); });
    }

    /** True from a post until its job has returned. */
    bool isBusy() const noexcept { return busy.load(); }

private:
    void run()
    {
        while (! stop.load())
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return busy.load() || stop.load(); });

            if (! stop.load())
            {
                // A throwing job must not end the thread (and with it the host): the
                // job is given up and the worker stays usable.
                try
                {
                    job();
                }
                catch (...)
                {
                }
            }

            busy = false;
            lock.unlock();
            // Posters waiting for idle and the worker share one condition variable, so
            // everyone is woken and rechecks its own condition.
            wake.notify_all();
        }
    }

    std::thread thread;
    std::function<void()> job = [] {};
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stop { false };
    std::atomic<bool> busy { false };

    CVNSingleFunctionWorkThread (const CVNSingleFunctionWorkThread&) = delete;
    CVNSingleFunctionWorkThread& operator= (const CVNSingleFunctionWorkThread&) = delete;
};

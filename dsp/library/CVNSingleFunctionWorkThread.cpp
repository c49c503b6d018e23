#include "dsp/library/CVNSingleFunctionWorkThread.h"

#include <cerrno>
#include <system_error>
#include <xmmintrin.h>

namespace
{
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6): the mode the DSP wrapper sets
    // on the audio thread around every block. x86-64 always has it, whatever kernels the
    // processor runs.
    constexpr unsigned int flushDenormals = 0x8040u;

    void setDenormalMode() noexcept
    {
        const auto csr = _mm_getcsr();
        if ((csr & flushDenormals) != flushDenormals)
            _mm_setcsr (csr | flushDenormals);
    }
} // namespace

CVNSingleFunctionWorkThread::CVNSingleFunctionWorkThread()
{
    if (sem_init (&signal, 0, 0) != 0)
        throw std::system_error (errno, std::generic_category(), "CVNSingleFunctionWorkThread: no semaphore");
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (...)
    {
        sem_destroy (&signal);
        throw;
    }
}

CVNSingleFunctionWorkThread::~CVNSingleFunctionWorkThread()
{
    stop.store (true);
    sem_post (&signal);
    if (thread.joinable())
        thread.join();
    sem_destroy (&signal);
}

void CVNSingleFunctionWorkThread::post (Job newJob)
{
    for (;;)
    {
        waitUntilIdle();
        // Another poster may have taken the slot since: wait for that job too.
        if (tryPost (std::move (newJob)))
            return;
    }
}

bool CVNSingleFunctionWorkThread::tryPost (Job&& newJob) noexcept
{
    int expected = empty;
    if (! slot.compare_exchange_strong (expected, filling, std::memory_order_acq_rel))
        return false;

    job = std::move (newJob);
    outstanding.fetch_add (1, std::memory_order_acq_rel);
    slot.store (full, std::memory_order_release);
    // One count per job: the worker takes them one by one.
    sem_post (&signal);
    return true;
}

void CVNSingleFunctionWorkThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock (idleMutex);
    idle.wait (lock, [this] { return outstanding.load (std::memory_order_acquire) == 0; });
}

void CVNSingleFunctionWorkThread::run() noexcept
{
    setDenormalMode();

    for (;;)
    {
        if (sem_wait (&signal) != 0)
            continue; // interrupted: wait again

        if (stop.load())
            break;
        if (slot.load (std::memory_order_acquire) != full)
            continue;

        // The slot is free again as soon as the job is out of it: the next one may be
        // posted while this one runs.
        Job running = std::move (job);
        slot.store (empty, std::memory_order_release);

        // A throwing job must not end the thread (and with it the host): the job is given
        // up and the worker stays usable.
        setDenormalMode();
        try
        {
            running();
        }
        catch (...)
        {
        }
        // Its captures are released here, on the worker.
        running = nullptr;

        if (outstanding.fetch_sub (1, std::memory_order_acq_rel) == 1)
        {
            const std::lock_guard<std::mutex> lock (idleMutex);
            idle.notify_all();
        }
    }

    // A job dropped at stop counts as done for anyone still waiting.
    outstanding.store (0);
    const std::lock_guard<std::mutex> lock (idleMutex);
    idle.notify_all();
}

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

/** A fixed ring of jobs between exactly one producer thread and one consumer thread.

    Jobs are function objects called with the consumer's target. The consumer never
    allocates, frees or locks: a job that has run stays in its slot until the producer
    overwrites it, so what the producer allocated is also freed on the producer's side.
    A job that finds the ring full (or a gated ring disabled) is dropped silently.

    Owners: the processor (jobs for the audio thread, the editor's timer and its render
    callback) and the asynchronous update queue (jobs for the message thread). A ring the
    audio thread feeds can take a job type that holds its captures in place
    (CVNFixedFunction), so that no push can allocate. */
template <typename Target, typename JobType = std::function<void (Target*)>>
class JobRing
{
public:
    using Job = JobType;

    static constexpr int32_t defaultCapacity = 100;

    /** A gated ring accepts jobs only while its consumer has enabled it. */
    /** Slots; one always stays free, so at most capacity - 1 jobs wait at a time. */
    const int32_t capacity = defaultCapacity;

    explicit JobRing (bool isGated = false)
        : slots (static_cast<size_t> (capacity)), gated (isGated)
    {
    }

    /** Producer thread only. Never blocks or throws for a full ring; the job is consumed
        in every case (moved into a slot or destroyed). Allocates only what the job's own
        captures need (nothing with an in-place job type). */
    void push (Job job) noexcept { tryPush (std::move (job)); }

    /** push, saying whether the job was taken: false when the ring is full or gated shut
        (the job is destroyed then), for producers that must offer it again. */
    bool tryPush (Job job) noexcept
    {
        if (gated && ! enabled.load (std::memory_order_acquire))
            return false;

        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = following (write);

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        // The job that last ran here is destroyed now, on the producer's thread.
        slots[write] = std::move (job);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer thread only. Runs every waiting job with the target, in push order, jobs
        pushed meanwhile included. A job that throws is given up, so no exception leaves
        the consumer's thread (the audio thread among them). */
    void drain (Target* target) noexcept
    {
        auto read = readIndex.load (std::memory_order_relaxed);

        while (read != writeIndex.load (std::memory_order_acquire))
        {
            if (auto& job = slots[read])
            {
                try
                {
                    job (target);
                }
                catch (...)
                {
                }
            }

            read = following (read);
            readIndex.store (read, std::memory_order_release);
        }

        lastDrain.store (std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }

    /** Consumer thread only. Skips every waiting job without running it. */
    void discard() noexcept
    {
        readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    }

    /** Consumer thread only, for gated rings: opens (true) or closes the ring to new jobs.
        Returns the former state. */
    bool setEnabled (bool shouldBeEnabled) noexcept { return enabled.exchange (shouldBeEnabled); }

    bool isEnabled() const noexcept { return enabled.load(); }
    bool isGated() const noexcept { return gated; }

    /** Any thread. The number of jobs waiting; exact only on the producer's or the
        consumer's thread. */
    int32_t getNumWaiting() const noexcept
    {
        const auto w = static_cast<int32_t> (writeIndex.load (std::memory_order_acquire));
        const auto r = static_cast<int32_t> (readIndex.load (std::memory_order_acquire));
        return w >= r ? w - r : w + capacity - r;
    }

    /** Steady-clock time of the last drain; the clock's epoch before the first one. */
    std::chrono::steady_clock::time_point getLastDrainTime() const noexcept
    {
        return std::chrono::steady_clock::time_point (std::chrono::steady_clock::duration (lastDrain.load (std::memory_order_relaxed)));
    }

private:
    uint32_t following (uint32_t index) const noexcept
    {
        const auto next = index + 1;
        return next == static_cast<uint32_t> (capacity) ? 0 : next;
    }

    std::atomic<uint32_t> readIndex { 0 };
    std::atomic<uint32_t> writeIndex { 0 };
    std::vector<Job> slots;
    const bool gated;
    std::atomic<bool> enabled { false };
    std::atomic<std::chrono::steady_clock::rep> lastDrain { 0 };

    JobRing (const JobRing&) = delete;
    JobRing& operator= (const JobRing&) = delete;
};

#pragma once

#include <atomic>
#include <memory>
#include <thread>

/** A shared pointer that one real-time thread replaces while other threads take copies.

    The writer (the audio thread) never blocks, locks or frees: it publishes into the
    second of two slots, and only while no reader is copying and that slot is empty. The
    pointer it replaces stays in the first slot until another thread calls releaseStale,
    which waits for the readers in flight and releases it there, so whatever it held
    (possibly the last reference to an object) is freed off the audio thread. Readers
    take a copy at any time from any thread; they never wait for the writer.

    Used by the DSP wrapper to let the message thread hold the active DSP instance while
    the audio thread swaps instances. */
template <typename T>
class CVNPublishedPointer
{
public:
    CVNPublishedPointer() = default;

    /** Set-up, before other threads use it: p is published, no stale pointer is kept. */
    void reset (std::shared_ptr<T> p) noexcept
    {
        releaseStaleWithin (1 - published.load());
        slots[published.load()] = std::move (p);
    }

    /** The writer thread only; never blocks, locks or frees. False (nothing changed) while
        a reader is copying or the pointer published last is not released yet: try again. */
    bool tryPublish (const std::shared_ptr<T>& p) noexcept
    {
        const int other = 1 - published.load();
        if (slots[other] != nullptr || readers.load() != 0)
            return false;
        // The slot is empty: this assignment only adds a reference.
        slots[other] = p;
        published.store (other);
        return true;
    }

    /** Any thread but the writer's real-time one (it waits for readers in flight):
        releases the pointer the last publish replaced, if any. */
    void releaseStale() noexcept { releaseStaleWithin (1 - published.load()); }

    /** Any thread: a copy of the pointer published last. */
    std::shared_ptr<T> load() const noexcept
    {
        readers.fetch_add (1);
        auto p = slots[published.load()];
        readers.fetch_sub (1);
        return p;
    }

private:
    void releaseStaleWithin (int stale) noexcept
    {
        // A reader that took the old index before the last publish may still copy from it.
        while (readers.load() != 0)
            std::this_thread::yield();
        slots[stale].reset();
    }

    std::shared_ptr<T> slots[2];
    std::atomic<int> published { 0 };
    mutable std::atomic<int> readers { 0 };

    CVNPublishedPointer (const CVNPublishedPointer&) = delete;
    CVNPublishedPointer& operator= (const CVNPublishedPointer&) = delete;
};

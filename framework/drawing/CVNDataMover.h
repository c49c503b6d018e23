#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

/** Hands a painter record from the message thread (one writer) to the render
    thread (one reader) without a lock, through three slots: the writer fills
    one, the reader holds one, the third is the latest committed.

    The message thread edits staging and commits; the render thread reads. The
    slot index and its "new" mark travel in one atomic word, so a commit that
    lands in the middle of a read can never hand the reader its own old slot
    back as new. T must be copy-assignable. */
template <typename T>
class CVNDataMover
{
public:
    enum Status : int
    {
        nothingYet = 0, // no record was ever received
        newRecord = 1,
        unchanged = 2
    };

    struct Read
    {
        const T* record = nullptr;
        int status = nothingYet;
    };

    CVNDataMover() = default;

    /** Message thread: staging becomes the latest record; the later of two commits
        without a read between them wins. */
    void commit()
    {
        slots[writer] = staging;
        const auto previous = published.exchange ((uint8_t) (writer | freshBit), std::memory_order_acq_rel);
        writer = previous & indexMask;
    }

    /** Render thread: the newest committed record. Status 1 the first time it is
        seen, 2 while no commit followed, 0 (and no record) before any commit. */
    Read read()
    {
        if ((published.load (std::memory_order_acquire) & freshBit) != 0)
        {
            // Only this thread clears the mark, so the exchange finds a fresh slot.
            const auto previous = published.exchange (reader, std::memory_order_acq_rel);
            reader = previous & indexMask;
            current = &slots[reader];
            return { current, newRecord };
        }
        return { current, current != nullptr ? unchanged : nothingYet };
    }

    /** The message thread's working copy. */
    T staging {};

private:
    static constexpr uint8_t indexMask = 3, freshBit = 4;

    T slots[3] {};
    uint8_t writer = 0;                      // message thread
    std::atomic<uint8_t> published { 1 };    // shared
    uint8_t reader = 2;                      // render thread
    const T* current = nullptr;              // render thread
};

/** Write access to a mover's staging record; the edits are committed when the
    handle goes away. Message thread. */
template <typename T>
class PainterDataEdit
{
public:
    PainterDataEdit (T* record, std::function<void()> commitFunction)
        : data (record), commit (std::move (commitFunction))
    {
    }

    PainterDataEdit (PainterDataEdit&& other) noexcept
        : data (std::exchange (other.data, nullptr)), commit (std::exchange (other.commit, nullptr))
    {
    }

    PainterDataEdit (const PainterDataEdit&) = delete;
    PainterDataEdit& operator= (const PainterDataEdit&) = delete;
    PainterDataEdit& operator= (PainterDataEdit&&) = delete;

    ~PainterDataEdit()
    {
        if (auto f = std::exchange (commit, nullptr))
            f();
    }

    T* operator->() const noexcept { return data; }
    T& operator*() const noexcept { return *data; }

private:
    T* data;
    std::function<void()> commit;
};

template <typename T>
PainterDataEdit<T> editPainterData (CVNDataMover<T>& mover)
{
    return { &mover.staging, [&mover] { mover.commit(); } };
}

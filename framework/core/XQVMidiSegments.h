#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace juce
{

/** The MIDI-mapped parameter changes of one block, ordered by sample position, and the
    segments they cut the block into.

    Storage is reserved once, so the audio thread adds changes without allocating; a
    block that brings more mapped changes than the capacity drops the excess (add returns
    false). Changes at one position keep their arrival order. */
class XQVMidiSegments
{
public:
    struct Change
    {
        uint32_t position = 0;
        float value = 0.0f;   // normalised
        uint32_t index = 0;   // parameter index
    };

    static constexpr size_t defaultCapacity = 4096;

    explicit XQVMidiSegments (size_t capacityToUse = defaultCapacity) { changes.reserve (capacityToUse); }

    /** Audio thread. */
    void clear() noexcept { changes.clear(); }

    /** Audio thread. Inserts behind every change at the same or an earlier position. */
    bool add (uint32_t position, float value, uint32_t index) noexcept
    {
        if (changes.size() == changes.capacity())
            return false;

        const auto at = std::upper_bound (changes.begin(), changes.end(), position,
                                          [] (uint32_t p, const Change& c) { return p < c.position; });
        changes.insert (at, Change { position, value, index });
        return true;
    }

    bool isEmpty() const noexcept { return changes.empty(); }
    size_t size() const noexcept { return changes.size(); }
    const Change* begin() const noexcept { return changes.data(); }
    const Change* end() const noexcept { return changes.data() + changes.size(); }

    /** Audio thread. Calls fn (start, length, firstChange, numChanges) once per segment in
        ascending order: one segment starts at 0 (with the changes there, if any) and one
        at every further position holding changes; the last ends at numSamples. Positions
        are expected below numSamples, or 0 for an empty block. */
    template <typename Fn>
    void forEachSegment (uint32_t numSamples, Fn&& fn) const
    {
        const Change* first = begin();
        const Change* const last = end();
        uint32_t start = 0;

        for (;;)
        {
            const Change* next = first;
            while (next != last && next->position == start)
                ++next;

            const auto end = next == last ? std::max (numSamples, start) : next->position;
            fn (start, end - start, first, static_cast<size_t> (next - first));

            if (next == last)
                return;

            first = next;
            start = next->position;
        }
    }

private:
    std::vector<Change> changes;
};

} // namespace juce

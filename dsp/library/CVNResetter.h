#pragma once

#include <algorithm>
#include <vector>

class CVNResettable;

/** The registry of one DSP instance's processing blocks, in registration order.

    Shared (std::shared_ptr) by every block of the instance; `CVNAbstractDSP::reset`
    resets them all through it. Blocks register at construction and unregister at
    destruction, both at set-up time, never on the audio thread. */
class CVNResetter
{
public:
    CVNResetter() = default;

    void add (CVNResettable* block) { blocks.push_back (block); }

    /** Removes the first occurrence, keeping the order of the others. */
    void remove (CVNResettable* block) noexcept
    {
        if (const auto it = std::find (blocks.begin(), blocks.end(), block); it != blocks.end())
            blocks.erase (it);
    }

    /** Resets every registered block in registration order. */
    void resetAll() noexcept;

    const std::vector<CVNResettable*>& getBlocks() const noexcept { return blocks; }

    CVNResetter (const CVNResetter&) = delete;
    CVNResetter& operator= (const CVNResetter&) = delete;

private:
    std::vector<CVNResettable*> blocks;
};

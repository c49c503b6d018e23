/*
 * Keeps colours in two parallel arrays: the sorted ids, and at the same index an atomic colour
 * word. Reads and writes share one binary search, and a write only replaces a word.
 */
#include "framework/drawing/XQVColorPalette.h"

#include <algorithm>

namespace juce
{
XQVColorPalette::XQVColorPalette (const std::vector<Entry>& entries)
{
    ids.reserve (entries.size());
    for (const auto& e : entries)
        ids.push_back (e.first);
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());

    // Made at full size in one go, because atomics can be neither copied nor moved when a vector
    // grows.
    colours = std::vector<std::atomic<uint32_t>> (ids.size());
    for (auto& c : colours)
        c.store (0, std::memory_order_relaxed);

    setMany (entries);
}

ptrdiff_t XQVColorPalette::indexOf (int id) const noexcept
{
    const auto it = std::lower_bound (ids.begin(), ids.end(), id);
    // lower_bound stops at the first id not below the one sought: with ids 2 and 5, a search for 3
    // lands on 5.
    if (it == ids.end() || *it != id)
        return -1;
    return it - ids.begin();
}

void XQVColorPalette::setMany (const std::vector<Entry>& entries) noexcept
{
    for (const auto& e : entries)
        set (e.first, e.second);
}

void XQVColorPalette::set (int id, uint32_t colour) noexcept
{
    if (const auto i = indexOf (id); i >= 0)
        colours[(size_t) i].exchange (colour, std::memory_order_acq_rel);
}

std::optional<uint32_t> XQVColorPalette::find (int id) const noexcept
{
    if (const auto i = indexOf (id); i >= 0)
        return colours[(size_t) i].load (std::memory_order_acquire);
    return std::nullopt;
}

std::vector<XQVColorPalette::Entry> XQVColorPalette::entries() const
{
    std::vector<Entry> result;
    result.reserve (ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        result.emplace_back (ids[i], colours[i].load (std::memory_order_acquire));
    return result;
}
}

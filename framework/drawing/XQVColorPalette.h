#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

namespace juce
{
/** Framework colour ids; they share one id space with JUCE's ColourIds and the
    small per-widget slots (0 to 5). 0x300000a is not used. */
enum XQVColourId : int
{
    accentColourId          = 0x3000001,
    accentDarkColourId      = 0x3000002,
    modalForegroundColourId = 0x3000003,
    modalFieldColourId      = 0x3000004,
    foregroundColourId      = 0x3000005,
    backgroundColourId      = 0x3000006,
    selectionColourId       = 0x3000007,
    panelColourId           = 0x3000008,
    toolbarColourId         = 0x3000009,
    sliderFillColourId      = 0x300000b,
};

/** Colour id to ARGB word map over an id set fixed at construction.

    Read on the message and render threads while the message thread writes:
    the ids never change, so searches need no lock, and each colour is an atomic
    word. A palette that must gain an id is rebuilt whole and swapped by its
    holder. Held by std::shared_ptr. */
class XQVColorPalette
{
public:
    using Entry = std::pair<int, uint32_t>;

    /** Ids sorted ascending; an id listed twice is kept once, the later colour wins. */
    explicit XQVColorPalette (const std::vector<Entry>& entries);

    /** set() for each entry in list order. */
    void setMany (const std::vector<Entry>& entries) noexcept;

    /** Stores the colour of an id the palette holds; an unknown id is ignored. */
    void set (int id, uint32_t colour) noexcept;

    std::optional<uint32_t> find (int id) const noexcept;

    /** Every (id, colour) in id order. */
    std::vector<Entry> entries() const;

    size_t size() const noexcept { return ids.size(); }

private:
    ptrdiff_t indexOf (int id) const noexcept;

    std::vector<int> ids;
    std::vector<std::atomic<uint32_t>> colours;

    JUCE_DECLARE_NON_COPYABLE (XQVColorPalette)
};
}

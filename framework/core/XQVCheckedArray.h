#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>

/** A fixed-size product table whose subscript is checked: an index of N or more throws
    std::out_of_range "invalid array<T, N> subscript" instead of reading past the end.
    An aggregate, so tables are written as brace lists (constant where T allows). */
template <typename T, std::size_t N>
struct XQVCheckedArray
{
    std::array<T, N> items;

    constexpr const T& operator[] (std::size_t i) const
    {
        if (i >= N)
            throw std::out_of_range ("invalid array<T, N> subscript");
        return items[i];
    }

    static constexpr std::size_t size() noexcept { return N; }
    constexpr const T* data() const noexcept { return items.data(); }
    constexpr auto begin() const noexcept { return items.begin(); }
    constexpr auto end() const noexcept { return items.end(); }
    constexpr std::span<const T> span() const noexcept { return { items.data(), N }; }
};

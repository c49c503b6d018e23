#pragma once

/** A closed interval [start, end] of values (a frequency span in Hz, a dB range). */
template <typename T>
struct CVNRange
{
    T start {};
    T end {};

    constexpr T length() const noexcept { return end - start; }
    constexpr bool operator== (const CVNRange&) const = default;
};

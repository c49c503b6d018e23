#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The tape stage's constant tables, computed once at first use from their anchor rows
    (shape-preserving cubic interpolation, so each table is smooth between the rows, meets
    every row exactly and never overshoots between two of them).

    - saturation: 4097 entries, entry k at x = -2 + k / 1024, holding g(x) - x for the
      asymmetric soft-saturation curve g (the distortion the stage adds to the dry path);
    - response curves 0 .. 2: 8192 gains in dB, entry k at k x F / 8192 Hz (F = 48 kHz at
      lo-fi up to 2/3), for the lo-fi points 0, 1/3 and 2/3.
    Any thread; the first call builds them (thread-safe static initialisation). */
class CVN0352TapeTables
{
public:
    static constexpr int saturationSize = 4097;
    static constexpr int curveSize = 8192;

    static const std::array<double, saturationSize>& saturation();
    static const std::array<double, curveSize>& curve (int index);

    /** Saturation look-up at x: position 1024 x + 2048, linear between entries and
        extrapolated from the end segments beyond them. */
    template <typename T>
    static T lookUp (const T* table, T x) noexcept
    {
        const T position = x * T (1024) + T (2048);
        // Clamped before the conversion: a position past what an int holds (or infinite)
        // must not be converted at all.
        constexpr T last = T (saturationSize - 2);
        const int i = position > T (0) ? static_cast<int> (position < last ? position : last) : 0;
        if (! (position == position))   // NaN
            return table[2048];
        const T fraction = position - T (i);
        return table[i] + fraction * (table[i + 1] - table[i]);
    }

    /** Curve look-up at a fractional entry position, clamped at both ends. */
    static double curveAt (int index, double position) noexcept;
    /** The same look-up in a curve already fetched (inline, for loops over the bins). */
    static double curveAt (const std::array<double, curveSize>& c, double position) noexcept
    {
        if (! (position > 0.0))
            return c.front();
        if (position >= double (curveSize - 1))
            return c.back();
        const auto i = static_cast<std::size_t> (position);
        const double f = position - double (i);
        return c[i] + f * (c[i + 1] - c[i]);
    }
};

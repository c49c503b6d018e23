#pragma once

#include <cstdint>

// Every function here is forced inline: an out-of-line copy is compiled for one instruction
// set, and an AVX2 clone calling it would pass the vectors in registers the copy reads from
// memory. Inlined, passing them by value does not cross any calling convention.
#pragma GCC diagnostic ignored "-Wpsabi"
#define CVN_PACKED_INLINE [[gnu::always_inline]] inline

/** Four doubles as one value (GCC's vector extension): 256-bit registers in an AVX2 clone,
    pairs of 128-bit ones otherwise. For recursions that cannot run along the block but can
    run several independent streams side by side (channels, columns), with exp and log that
    inline into the caller's loop instead of a library call per lane. */
using CVNPacked = double __attribute__ ((vector_size (32)));
using CVNPackedBits = int64_t __attribute__ ((vector_size (32)));
using CVNPackedUBits = uint64_t __attribute__ ((vector_size (32)));

namespace cvnpacked
{
    CVN_PACKED_INLINE CVNPacked splat (double v) noexcept { return CVNPacked { v, v, v, v }; }
    CVN_PACKED_INLINE CVNPackedBits bitsOf (CVNPacked v) noexcept { return __builtin_bit_cast (CVNPackedBits, v); }
    CVN_PACKED_INLINE CVNPacked fromBits (CVNPackedBits b) noexcept { return __builtin_bit_cast (CVNPacked, b); }

    /** mask ? a : b per lane (mask from a comparison: all ones or zero). */
    CVN_PACKED_INLINE CVNPacked select (CVNPackedBits mask, CVNPacked a, CVNPacked b) noexcept
    {
        return fromBits ((bitsOf (a) & mask) | (bitsOf (b) & ~mask));
    }

    CVN_PACKED_INLINE CVNPacked min (CVNPacked a, CVNPacked b) noexcept { return select (a < b, a, b); }
    CVN_PACKED_INLINE CVNPacked max (CVNPacked a, CVNPacked b) noexcept { return select (a > b, a, b); }
    CVN_PACKED_INLINE CVNPacked abs (CVNPacked a) noexcept { return fromBits (bitsOf (a) & CVNPackedBits { INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX }); }

    /** e^x within about two units in the last place for -707 <= x <= 709; 0 below -707,
        +inf above 709.78 (not NaN-safe: a NaN lane gives garbage). Cody-Waite reduction to
        |r| <= ln 2 / 2 and the Taylor polynomial of degree 13 by Estrin's scheme (its
        truncation is below 4e-18). */
    CVN_PACKED_INLINE CVNPacked exp (CVNPacked x) noexcept
    {
        constexpr double log2e = 1.4426950408889634, shifter = 6755399441055744.0; // 1.5 x 2^52
        constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
        const CVNPacked tooSmall = splat (-707.0), tooLarge = splat (709.78);
        const CVNPacked xc = min (max (x, tooSmall), tooLarge);
        const CVNPacked t = xc * log2e + shifter;
        const CVNPacked n = t - shifter;
        const CVNPacked r = (xc - n * ln2Hi) - n * ln2Lo;

        const CVNPacked r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const CVNPacked a0 = 1.0 + r, a1 = 1.0 / 2.0 + r * (1.0 / 6.0), a2 = 1.0 / 24.0 + r * (1.0 / 120.0),
                        a3 = 1.0 / 720.0 + r * (1.0 / 5040.0), a4 = 1.0 / 40320.0 + r * (1.0 / 362880.0),
                        a5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), a6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
        const CVNPacked b0 = a0 + a1 * r2, b1 = a2 + a3 * r2, b2 = a4 + a5 * r2;
        const CVNPacked c0 = b0 + b1 * r4, c1 = b2 + a6 * r4;
        const CVNPacked p = c0 + c1 * r8;

        // 2^n from n's integer bits in t: n + 1023 into the exponent field (n <= 1024 here,
        // so the top lane is done as 2^(n - 1) x 2).
        const CVNPackedBits k = bitsOf (t) - bitsOf (splat (shifter));
        const CVNPacked scale = fromBits ((k + int64_t (1022)) << 52);
        const CVNPacked result = p * scale * 2.0;
        return select (x < tooSmall, splat (0.0), result);
    }

    /** ln x within about two units in the last place for normal positive x (0, denormals,
        negative and NaN lanes give garbage). x = 2^e m with m in [sqrt(2)/2, sqrt(2)), ln m
        = 2 atanh (s), s = (m - 1) / (m + 1), |s| <= 0.172, by its series to s^23. */
    CVN_PACKED_INLINE CVNPacked log (CVNPacked x) noexcept
    {
        constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
        constexpr double sqrtHalf = 0.70710678118654752440, shifter = 6755399441055744.0;
        const CVNPackedBits bits = bitsOf (x);
        const CVNPackedBits mantissa = (bits & int64_t (0x000FFFFFFFFFFFFF)) | int64_t (0x3FE0000000000000); // [0.5, 1)
        CVNPacked m = fromBits (mantissa);
        const CVNPackedUBits exponent = __builtin_bit_cast (CVNPackedUBits, bits) >> 52;
        CVNPackedBits e = (__builtin_bit_cast (CVNPackedBits, exponent) & int64_t (0x7FF)) - int64_t (1022);
        const CVNPackedBits small = m < sqrtHalf;
        m = select (small, m + m, m);
        e = e + small; // small is -1 where true

        const CVNPacked s = (m - 1.0) / (m + 1.0);
        const CVNPacked s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
        const CVNPacked a0 = 1.0 + s2 * (1.0 / 3.0), a1 = 1.0 / 5.0 + s2 * (1.0 / 7.0), a2 = 1.0 / 9.0 + s2 * (1.0 / 11.0),
                        a3 = 1.0 / 13.0 + s2 * (1.0 / 15.0), a4 = 1.0 / 17.0 + s2 * (1.0 / 19.0), a5 = 1.0 / 21.0 + s2 * (1.0 / 23.0);
        const CVNPacked b0 = a0 + a1 * s4, b1 = a2 + a3 * s4, b2 = a4 + a5 * s4;
        const CVNPacked series = b0 + (b1 + b2 * s8) * s8;

        const CVNPacked ed = fromBits (e + bitsOf (splat (shifter))) - shifter;
        return ed * ln2Hi + (2.0 * s * series + ed * ln2Lo);
    }

    /** ln (1 + u) for |u| < 1/16, by its series to u^14 (truncation below 6e-20). */
    CVN_PACKED_INLINE CVNPacked log1pSmall (CVNPacked u) noexcept
    {
        const CVNPacked u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
        const CVNPacked q0 = 1.0 - u * (1.0 / 2.0), q1 = 1.0 / 3.0 - u * (1.0 / 4.0), q2 = 1.0 / 5.0 - u * (1.0 / 6.0),
                        q3 = 1.0 / 7.0 - u * (1.0 / 8.0), q4 = 1.0 / 9.0 - u * (1.0 / 10.0), q5 = 1.0 / 11.0 - u * (1.0 / 12.0),
                        q6 = 1.0 / 13.0 - u * (1.0 / 14.0);
        const CVNPacked r0 = q0 + q1 * u2, r1 = q2 + q3 * u2, r2 = q4 + q5 * u2;
        const CVNPacked t0 = r0 + r1 * u4, t1 = r2 + q6 * u4;
        return u * (t0 + t1 * u8);
    }
} // namespace cvnpacked

#include "dsp/library/CVNInterpolator.h"
#include "dsp/library/CVNTargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // The tables' zero coefficients are skipped: a term starts at +0 and so never becomes
    // -0, and adding 0 y (+-0 for a finite y) leaves it as it is.
    template <int Powers, int Points>
    double evaluate (const double (&c)[Powers][Points], double divisor, double x, const double* y) noexcept
    {
        double result = 0.0;
        for (int p = Powers - 1; p >= 0; --p)
        {
            double term = 0.0;
            for (int j = 0; j < Points; ++j)
                if (c[p][j] != 0.0)
                    term += c[p][j] * y[j];
            result = result * x + term;
        }
        return result / divisor;
    }

    // Optimal 6-point, 5th-order polynomial for 2x oversampled data (even/odd decomposition
    // around the centre between y2 and y3, as in O. Niemitalo's "Polynomial interpolators
    // for high-quality resampling of oversampled audio"). Does not pass through the samples.
    // V is a double or eight lanes of reads, y (j) the window's j-th sample(s).
    template <typename V, typename Y>
    __attribute__ ((always_inline)) inline V oversampled6With (V x, const Y& y) noexcept
    {
        const V z = x - 0.5;
        const V even1 = y (3) + y (2), odd1 = y (3) - y (2);
        const V even2 = y (4) + y (1), odd2 = y (4) - y (1);
        const V even3 = y (5) + y (0), odd3 = y (5) - y (0);
        const V c0 = even1 * 0.40513396007145713 + even2 * 0.09251794438424393 + even3 * 0.0023480660357067;
        const V c1 = odd1 * 0.2834280633890669 + odd2 * 0.217032770240549 + odd3 * 0.01309294748731515;
        const V c2 = even1 * -0.19133768254035194 + even2 * 0.16187844487943592 + even3 * 0.02946017143111912;
        const V c3 = odd1 * -0.16471626190554542 + odd2 * -0.00154547203542499 + odd3 * 0.03399271444851909;
        const V c4 = even1 * 0.03845798729588149 + even2 * -0.05712936104242644 + even3 * 0.0186675092992107;
        const V c5 = odd1 * 0.04317950185225609 + odd2 * -0.01802814255926417 + odd3 * 0.00152170021558204;
        return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
    }

    constexpr double quintic6Table[6][6] = {
        { 0, 0, 24, 0, 0, 0 },
        { 2, -16, 0, 16, -2, 0 },
        { -1, 16, -30, 16, -1, 0 },
        { -9, 39, -70, 66, -33, 7 },
        { 13, -64, 126, -124, 61, -12 },
        { -5, 25, -50, 50, -25, 5 },
    };
    constexpr double quintic6Divisor = 24.0;

    constexpr double quintic8Table[6][8] = {
        { 0, 0, 0, 15472, 0, 0, 0, 0 },
        { -1078, 4532, -13566, 0, 13566, -4532, 1078, 0 },
        { 2171, -5102, 17169, -28476, 17169, -5102, 2171, 0 },
        { -45, -5403, 6659, 2141, -6659, 5403, 45, -2141 },
        { -2111, 9062, -15093, 17352, -15093, 9062, -6383, 3204 },
        { 1063, -3089, 4831, -6489, 6489, -4831, 3089, -1063 },
    };
    constexpr double quintic8Divisor = 15472.0;

    // Lagrange polynomial of degree 7 through the abscissae -3 .. 4, times 7! = 5040.
    constexpr double lagrange8Table[8][8] = {
        { 0, 0, 0, 5040, 0, 0, 0, 0 },
        { -48, 504, -3024, -1260, 5040, -1512, 336, -36 },
        { 28, -378, 3780, -6860, 3780, -378, 28, 0 },
        { 56, -497, 336, 1715, -3080, 1869, -448, 49 },
        { -35, 420, -1365, 1960, -1365, 420, -35, 0 },
        { -7, -14, 189, -490, 595, -378, 119, -14 },
        { 7, -42, 105, -140, 105, -42, 7, 0 },
        { -1, 7, -21, 35, -35, 21, -7, 1 },
    };
    constexpr double lagrange8Divisor = 5040.0;

    // Eight samples per step: lane k is sample k of the group. Where the windows follow
    // one another, as while the delay holds still or moves by less than a sample, each
    // point is one load; otherwise the lanes are gathered. Each lane runs the scalar
    // kernel's arithmetic in its order (the file is built without contraction), so the
    // results stay the kernels' bit for bit.
    using Oct = double __attribute__ ((vector_size (64)));

    __attribute__ ((always_inline)) inline Oct octAt (const double* p) noexcept
    {
        Oct v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    template <int Powers, int Points>
    __attribute__ ((always_inline)) inline Oct evaluateOct (const double (&c)[Powers][Points], double divisor, Oct x,
                                                             const Oct (&y)[8]) noexcept
    {
        Oct result {};
#pragma GCC unroll 8
        for (int p = Powers - 1; p >= 0; --p)
        {
            Oct term {};
#pragma GCC unroll 8
            for (int j = 0; j < Points; ++j)
                if (c[p][j] != 0.0)
                    term += c[p][j] * y[j];
            result = result * x + term;
        }
        return result / divisor;
    }

    enum class Octets { quintic6, quintic8, lagrange8, oversampled6 };

    // Everything that takes or returns an Oct is inlined into the per-instruction-set
    // builds (a lambda would be a call between builds that pass vectors differently).
    struct OctPoints
    {
        const Oct (&y)[8];
        __attribute__ ((always_inline)) Oct operator() (int j) const noexcept { return y[j]; }
    };

    template <Octets kind>
    constexpr int octetPoints = kind == Octets::quintic6 || kind == Octets::oversampled6 ? 6 : 8;

    template <Octets kind>
    __attribute__ ((always_inline)) inline Oct evaluateOctets (Oct x, const Oct (&y)[8]) noexcept
    {
        if constexpr (kind == Octets::quintic6)
            return evaluateOct (quintic6Table, quintic6Divisor, x, y);
        else if constexpr (kind == Octets::quintic8)
            return evaluateOct (quintic8Table, quintic8Divisor, x, y);
        else if constexpr (kind == Octets::lagrange8)
            return evaluateOct (lagrange8Table, lagrange8Divisor, x, y);
        else
            return oversampled6With<Oct> (x, OctPoints { y });
    }

    // dst holds the fractions of groups x 8 samples; window k starts offset before
    // sample k's whole position plus k.
    template <Octets kind>
    __attribute__ ((always_inline)) inline void octets (const double* base, const double* positions, double* dst, uint32_t groups,
                                                        int64_t offset) noexcept
    {
        constexpr int points = octetPoints<kind>;
        for (uint32_t g = 0; g < groups; ++g)
        {
            const uint32_t i = 8 * g;
            const double* w[8];
            bool steady = true;
            for (uint32_t k = 0; k < 8; ++k)
            {
                w[k] = base + (static_cast<int64_t> (positions[i + k]) + int64_t (i + k) - offset);
                steady = steady && w[k] == w[0] + k;
            }
            Oct y[8] {};
            for (int j = 0; j < points; ++j)
                y[j] = steady ? octAt (w[0] + j) : Oct { w[0][j], w[1][j], w[2][j], w[3][j], w[4][j], w[5][j], w[6][j], w[7][j] };
            const Oct r = evaluateOctets<kind> (octAt (dst + i), y);
            std::memcpy (dst + i, &r, sizeof r);
        }
    }

    // The fractional parts; where the instruction set rounds toward zero in one step
    // (SSE4.1 on), several at a time. trunc is exact, so every build gives the same.
    CVN_TARGET_CLONES_WITH_AVX512
    void fractionsOf (const double* positions, double* dst, uint32_t n) noexcept
    {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = positions[i] - std::trunc (positions[i]);
    }

    // One build per instruction set, chosen when the library loads.
    CVN_TARGET_CLONES_WITH_AVX512
    void runOctets (Octets kind, const double* b, const double* p, double* d, uint32_t g, int64_t o) noexcept
    {
        switch (kind)
        {
            case Octets::quintic6: octets<Octets::quintic6> (b, p, d, g, o); break;
            case Octets::quintic8: octets<Octets::quintic8> (b, p, d, g, o); break;
            case Octets::lagrange8: octets<Octets::lagrange8> (b, p, d, g, o); break;
            case Octets::oversampled6: octets<Octets::oversampled6> (b, p, d, g, o); break;
        }
    }
}

template <typename T>
T CVNInterpolator<T>::nearest (T, const T* y) noexcept
{
    return y[0];
}

template <typename T>
T CVNInterpolator<T>::linear (T x, const T* y) noexcept
{
    return y[0] + x * (y[1] - y[0]);
}

template <typename T>
T CVNInterpolator<T>::quintic6 (T x, const T* y) noexcept
{
    return evaluate (quintic6Table, quintic6Divisor, x, y);
}

template <typename T>
T CVNInterpolator<T>::quintic8 (T x, const T* y) noexcept
{
    return evaluate (quintic8Table, quintic8Divisor, x, y);
}

template <typename T>
T CVNInterpolator<T>::lagrange8 (T x, const T* y) noexcept
{
    return evaluate (lagrange8Table, lagrange8Divisor, x, y);
}

template <typename T>
T CVNInterpolator<T>::oversampled6 (T x, const T* y) noexcept
{
    return oversampled6With<T> (x, [y] (int j) { return y[j]; });
}

template <typename T>
void CVNInterpolator<T>::selectKernel (int newType, unsigned newRatio) noexcept
{
    type = newType;
    ratio = newRatio;
    oversampled = false;

    switch (newType)
    {
        case 1: kernel = &linear; windowOffset = 0; break;
        case 2:
            oversampled = newRatio == 2;
            kernel = oversampled ? &oversampled6 : &quintic6;
            windowOffset = 2;
            break;
        case 3: kernel = &quintic8; windowOffset = 3; break;
        case 4: kernel = &lagrange8; windowOffset = 3; break;
        default: kernel = &nearest; windowOffset = 0; break;
    }
}

template <typename T>
void CVNInterpolator<T>::interpolateBlock (const T* base, const T* positions, T* dst, uint32_t n) const noexcept
{
    fractionsOf (positions, dst, n);

    const auto window = [base, positions, this] (uint32_t i)
    { return base + (static_cast<int64_t> (positions[i]) + int64_t (i) - windowOffset); };

    // The multi-point kernels go eight at a time, the last few samples singly.
    uint32_t done = 0;
    if (n >= 8)
    {
        const bool octets = kernel == &lagrange8 || kernel == &quintic8 || kernel == &quintic6 || kernel == &oversampled6;
        if (octets)
        {
            const Octets kind = kernel == &lagrange8  ? Octets::lagrange8
                                : kernel == &quintic8 ? Octets::quintic8
                                : kernel == &quintic6 ? Octets::quintic6
                                                      : Octets::oversampled6;
            done = n - n % 8;
            runOctets (kind, base, positions, dst, done / 8, int64_t (windowOffset));
        }
    }
    for (uint32_t i = done; i < n; ++i)
        dst[i] = kernel (dst[i], window (i));
}

template class CVNInterpolator<double>;

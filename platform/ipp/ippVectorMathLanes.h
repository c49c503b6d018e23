#pragma once

// Internal to the vector math layer: the block loop over one libmvec vector function, and
// one table of entry points per vector width. Each width lives in its own source, built
// for its instruction set, and includes nothing with out-of-line inline functions, so no
// code built for a wider set can be shared with (and picked up by) the baseline build.

namespace cvn_ipp_vm
{
    struct Functions
    {
        void (*exp64) (const double*, double*, int) noexcept;
        void (*exp32) (const float*, float*, int) noexcept;
        void (*ln64) (const double*, double*, int) noexcept;
        void (*ln32) (const float*, float*, int) noexcept;
        void (*log10_64) (const double*, double*, int) noexcept;
        void (*atan64) (const double*, double*, int) noexcept;
        void (*atan32) (const float*, float*, int) noexcept;
        void (*pow64) (const double*, const double*, double*, int) noexcept;
    };

    extern const Functions avx512Functions, avx2Functions, baselineFunctions;

    // Whole vectors straight from the arrays; the tail as one vector padded with ones
    // (harmless for every function here), so a lane's result never depends on where it sits.
    template <typename T, typename V, V (*f) (V)>
    __attribute__ ((always_inline)) inline void unary (const T* src, T* dst, int len) noexcept
    {
        constexpr int width = static_cast<int> (sizeof (V) / sizeof (T));
        int i = 0;
        for (; i + width <= len; i += width)
        {
            V v;
            __builtin_memcpy (&v, src + i, sizeof v);
            v = f (v);
            __builtin_memcpy (dst + i, &v, sizeof v);
        }
        if (const int rest = len - i; rest > 0)
        {
            T lanes[width];
            for (int k = 0; k < width; ++k)
                lanes[k] = k < rest ? src[i + k] : T (1);
            V v;
            __builtin_memcpy (&v, lanes, sizeof v);
            v = f (v);
            __builtin_memcpy (dst + i, &v, sizeof (T) * static_cast<unsigned> (rest));
        }
    }

    template <typename T, typename V, V (*f) (V, V)>
    __attribute__ ((always_inline)) inline void binary (const T* a, const T* b, T* dst, int len) noexcept
    {
        constexpr int width = static_cast<int> (sizeof (V) / sizeof (T));
        int i = 0;
        for (; i + width <= len; i += width)
        {
            V x, y;
            __builtin_memcpy (&x, a + i, sizeof x);
            __builtin_memcpy (&y, b + i, sizeof y);
            x = f (x, y);
            __builtin_memcpy (dst + i, &x, sizeof x);
        }
        if (const int rest = len - i; rest > 0)
        {
            T lanesA[width], lanesB[width];
            for (int k = 0; k < width; ++k)
            {
                lanesA[k] = k < rest ? a[i + k] : T (1);
                lanesB[k] = k < rest ? b[i + k] : T (1);
            }
            V x, y;
            __builtin_memcpy (&x, lanesA, sizeof x);
            __builtin_memcpy (&y, lanesB, sizeof y);
            x = f (x, y);
            __builtin_memcpy (dst + i, &x, sizeof (T) * static_cast<unsigned> (rest));
        }
    }
}

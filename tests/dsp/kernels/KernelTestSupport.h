#pragma once

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace corvane::test
{
    inline const std::vector<CVNSIMDVariant>& allVariants()
    {
        static const std::vector<CVNSIMDVariant> variants { CVNSIMDVariant::SSE41, CVNSIMDVariant::AVX, CVNSIMDVariant::AVXFMA,
                                                            CVNSIMDVariant::AVX2FMA, CVNSIMDVariant::AVX512F };
        return variants;
    }

    /** Variants this machine can run; the others are reported as skipped by the callers. */
    inline std::vector<CVNSIMDVariant> runnableVariants()
    {
        std::vector<CVNSIMDVariant> result;
        for (auto v : allVariants())
            if (isSIMDVariantSupported (v))
                result.push_back (v);
        return result;
    }

    /** Every length from 0 through several vector widths plus tails, and a few long ones. */
    inline const std::vector<int>& testLengths()
    {
        static const std::vector<int> lengths = []
        {
            std::vector<int> l;
            for (int n = 0; n <= 70; ++n)
                l.push_back (n);
            for (int n : { 95, 96, 97, 127, 128, 129, 255, 257 })
                l.push_back (n);
            return l;
        }();
        return lengths;
    }

    /** An array of n elements at a chosen misalignment (in elements) from a 64-byte
        boundary, with sentinel guards on both sides to catch writes out of range. */
    template <typename T>
    class GuardedArray
    {
    public:
        static constexpr int guard = 16;

        GuardedArray (int n, int offset)
            : count (n), storage (size_t (n + 2 * guard) + 64 / sizeof (T) + size_t (offset), sentinel())
        {
            auto base = reinterpret_cast<uintptr_t> (storage.data() + guard);
            const auto aligned = (base + 63) & ~uintptr_t (63);
            start = reinterpret_cast<T*> (aligned) + offset;
        }

        T* data() { return start; }
        const T* data() const { return start; }
        T& operator[] (int i) { return start[i]; }
        const T& operator[] (int i) const { return start[i]; }
        int size() const { return count; }

        bool guardsIntact() const
        {
            for (int i = 1; i <= guard; ++i)
                if (! sameBits (start[-i], sentinel()) || ! sameBits (start[count - 1 + i], sentinel()))
                    return false;
            return true;
        }

        static T sentinel()
        {
            if constexpr (std::is_floating_point_v<T>)
                return T (-12345.678);
            else
                return T (0x5A5A5A5A);
        }

        static bool sameBits (T a, T b) { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    private:
        int count;
        std::vector<T> storage;
        T* start = nullptr;
    };

    template <typename T>
    bool sameBits (T a, T b) { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    template <typename T>
    void fillUniform (T* p, int n, double lo, double hi, uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (lo, hi);
        for (int i = 0; i < n; ++i)
            p[i] = T (dist (rng));
    }

    inline std::string describe (CVNSIMDVariant v, int n, int offset)
    {
        return std::string (getSIMDVariantName (v)) + " n=" + std::to_string (n) + " offset=" + std::to_string (offset);
    }
}

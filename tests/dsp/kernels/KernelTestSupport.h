#pragma once

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

/** Test names and failure messages show the variant by its name. */
inline void PrintTo (CVNSIMDVariant variant, std::ostream* os)
{
    *os << getSIMDVariantName (variant);
}

namespace corvane::test
{
    inline const std::vector<CVNSIMDVariant>& allVariants()
    {
        static const std::vector<CVNSIMDVariant> variants { CVNSIMDVariant::SSE41, CVNSIMDVariant::AVX, CVNSIMDVariant::AVXFMA,
                                                            CVNSIMDVariant::AVX2FMA, CVNSIMDVariant::AVX512F };
        return variants;
    }

    /** A test run once for every variant (instantiate the suite with CVN_TEST_EVERY_VARIANT);
        a variant this processor lacks shows as skipped under its own name, so a machine
        without it never looks green for its code. */
    class EveryVariant : public ::testing::TestWithParam<CVNSIMDVariant>
    {
    protected:
        void SetUp() override
        {
            if (! isSIMDVariantSupported (GetParam()))
                GTEST_SKIP() << getSIMDVariantName (GetParam()) << " is not supported by this processor";
        }
    };

    /** The variant's name as test names allow it: "SSE41", "AVX2FMA", "AVX512". */
    inline std::string variantTestName (const ::testing::TestParamInfo<CVNSIMDVariant>& info)
    {
        std::string name;
        for (const char* c = getSIMDVariantName (info.param); *c != 0; ++c)
            if (std::isalnum (static_cast<unsigned char> (*c)))
                name += *c;
        return name;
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

/** Runs every TEST_P of a suite once per variant. */
#define CVN_TEST_EVERY_VARIANT(Suite) \
    INSTANTIATE_TEST_SUITE_P (Variants, Suite, ::testing::ValuesIn (corvane::test::allVariants()), corvane::test::variantTestName)

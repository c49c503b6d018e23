/*
 * Checks CVNArray: its empty state, alignment, resizing, bounds checks, copies and moves. The
 * alignment test runs once per SIMD variant under a scoped override, since the storage follows the
 * dispatcher's current alignment, and is skipped where the processor lacks the variant. The other
 * tests run with whatever variant is in force.
 */
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/kernels/KernelTestSupport.h"
#include "dsp/library/CVNArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// GoogleTest wants one fixture class per suite, so the parameterised test gets a suite name apart
// from the plain tests.
class CVNArrayEveryVariant : public corvane::test::EveryVariant {};

TEST (CVNArray, EmptyArrayHoldsNoStorage)
{
    CVNArray<float> a (0);
    EXPECT_EQ (a.size(), 0u);
    EXPECT_EQ (a.data(), nullptr);
    CVNArray<double> b;
    EXPECT_TRUE (b.empty());
    EXPECT_EQ (b.begin(), b.end());
}

TEST_P (CVNArrayEveryVariant, StorageFollowsTheDispatchersAlignment)
{
    {
        // The override comes before the arrays and outlasts them, so they are allocated and freed
        // under the same variant.
        CVNScopedSIMDOverride scope (GetParam());
        const auto alignment = uintptr_t (simdDispatcher->getAlignment());
        for (uint32_t n : { 1u, 3u, 17u, 1000u })
        {
            CVNArray<float> f (n);
            CVNArray<double> d (n);
            CVNArray<uint8_t> bytes (n);
            EXPECT_EQ (reinterpret_cast<uintptr_t> (f.data()) % alignment, 0u);
            EXPECT_EQ (reinterpret_cast<uintptr_t> (d.data()) % alignment, 0u);
            EXPECT_EQ (reinterpret_cast<uintptr_t> (bytes.data()) % alignment, 0u);
            EXPECT_TRUE (simdDispatcher->isAlignedFloat (f.data()));
            // New elements start at zero, without a call to fill().
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ (f[i], 0.0f);
        }
    }
}

TEST (CVNArray, ResizeReturnsOneForEmptyAndZeroOtherwise)
{
    CVNArray<float> a (8);
    a.fill (2.5f);
    EXPECT_EQ (a.resize (0), 1);
    EXPECT_EQ (a.size(), 0u);
    EXPECT_EQ (a.data(), nullptr);

    // An array that gave up its storage can be sized again.
    EXPECT_EQ (a.resize (5), 0);
    EXPECT_EQ (a.size(), 5u);
    ASSERT_NE (a.data(), nullptr);
    a.fill (-1.0f);
    for (float v : a)
        EXPECT_EQ (v, -1.0f);
}

TEST (CVNArray, AtChecksTheIndex)
{
    CVNArray<double> a (4);
    a.at (3) = 7.0;
    EXPECT_EQ (a[3], 7.0);
    try
    {
        // Index 4 is the first one past the end.
        a.at (4);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ (std::string (e.what()), "CVNArray::at() : index is out of range");
    }
    const CVNArray<double> empty;
    EXPECT_THROW (empty.at (0), std::out_of_range);
}

TEST (CVNArray, CopyAndAssignmentCopyTheElements)
{
    CVNArray<float> a (6);
    for (uint32_t i = 0; i < 6; ++i)
        a[i] = float (i) + 0.5f;

    CVNArray<float> copy (a);
    ASSERT_EQ (copy.size(), 6u);
    EXPECT_NE (copy.data(), a.data());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ (copy[i], a[i]);

    // Assignment reuses storage when the sizes match and takes on the source's size when they
    // differ, as with the array of 2 below.
    CVNArray<float> same (6);
    const float* storage = same.data();
    same = a;
    EXPECT_EQ (same.data(), storage); // equal sizes reuse the storage
    EXPECT_EQ (same[5], 5.5f);

    CVNArray<float> other (2);
    other = a;
    ASSERT_EQ (other.size(), 6u);
    EXPECT_EQ (other[4], 4.5f);

    CVNArray<float> moved (std::move (other));
    EXPECT_EQ (moved.size(), 6u);
    EXPECT_EQ (other.size(), 0u);
    // The source of a move is left empty, without a pointer to the storage it handed over.
    EXPECT_EQ (other.data(), nullptr);

    CVNArray<uint8_t> bytes (5);
    bytes.fill (0xAB);
    CVNArray<uint8_t> bytesCopy;
    bytesCopy = bytes;
    EXPECT_EQ (bytesCopy[4], 0xAB);
}

CVN_TEST_EVERY_VARIANT (CVNArrayEveryVariant);

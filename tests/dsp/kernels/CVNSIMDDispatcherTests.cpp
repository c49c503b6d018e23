#include "KernelTestSupport.h"

#include <memory>

using namespace corvane::test;

TEST (CVNSIMDDispatcher, DetectionAgreesWithTheCompilersCpuModel)
{
    __builtin_cpu_init();
    const int level = detectInstructionSetLevel();
    EXPECT_EQ (level >= 5, bool (__builtin_cpu_supports ("sse4.1")));
    EXPECT_EQ (level >= 6, __builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("popcnt"));
    EXPECT_EQ (level >= 7, bool (__builtin_cpu_supports ("avx")));
    EXPECT_EQ (level >= 8, bool (__builtin_cpu_supports ("avx2")));
    if (level >= 9)
    {
        EXPECT_TRUE (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                     && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512vl"));
    }
    EXPECT_EQ (cpuHasFMA3(), level >= 7 && __builtin_cpu_supports ("fma"));
    EXPECT_EQ (detectInstructionSetLevel(), level);
}

TEST (CVNSIMDDispatcher, SelectionTable)
{
    using V = CVNSIMDVariant;
    const struct { int level; bool fma; std::optional<V> expected; } rows[] = {
        { 9, true, V::AVX512F }, { 10, true, V::AVX512F }, { 9, false, V::AVX },
        { 8, true, V::AVX2FMA }, { 8, false, V::AVX },
        { 7, true, V::AVXFMA }, { 7, false, V::AVX },
        { 6, true, V::SSE41 }, { 6, false, V::SSE41 }, { 5, false, V::SSE41 },
        { 4, false, std::nullopt }, { 3, true, std::nullopt }, { 0, false, std::nullopt },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (selectSIMDVariant (row.level, row.fma), row.expected) << row.level << " " << row.fma;
        std::unique_ptr<CVNSIMD> created (createSIMDDispatcher (row.level, row.fma));
        EXPECT_EQ (created != nullptr, row.expected.has_value());
        if (created)
        {
            EXPECT_EQ (created->getAlignment(), getSIMDVariant (*row.expected).getAlignment());
        }
    }
}

TEST (CVNSIMDDispatcher, VariantConstants)
{
    using V = CVNSIMDVariant;
    const struct { V variant; int alignment, doubles, floats; } rows[] = {
        { V::SSE41, 16, 2, 4 }, { V::AVX, 32, 4, 8 }, { V::AVXFMA, 32, 4, 8 }, { V::AVX2FMA, 32, 4, 8 }, { V::AVX512F, 64, 8, 16 },
    };
    alignas (64) static float buffer[64];
    for (const auto& row : rows)
    {
        const auto& k = getSIMDVariant (row.variant);
        SCOPED_TRACE (getSIMDVariantName (row.variant));
        EXPECT_EQ (k.getAlignment(), row.alignment);
        EXPECT_EQ (k.getDoublesPerVector(), row.doubles);
        EXPECT_EQ (k.getFloatsPerVector(), row.floats);
        EXPECT_EQ (k.getFlushDenormalsMask(), 0x8040u);
        for (int offsetBytes : { 0, 4, 16, 32, 48 })
        {
            const auto* p = reinterpret_cast<const float*> (reinterpret_cast<const char*> (buffer) + offsetBytes);
            EXPECT_EQ (k.isAlignedFloat (p), offsetBytes % row.alignment == 0) << offsetBytes;
            EXPECT_EQ (k.isAlignedDouble (reinterpret_cast<const double*> (p)), offsetBytes % row.alignment == 0) << offsetBytes;
        }
    }
}

TEST (CVNSIMDDispatcher, ProcessWideObjectIsTheWidestSupportedVariant)
{
    ASSERT_TRUE (isSIMDSupported());
    EXPECT_NO_THROW (initSIMDDispatcher());
    const auto active = getActiveSIMDVariant();
    ASSERT_TRUE (active.has_value());
    EXPECT_EQ (simdDispatcher.get(), &getSIMDVariant (*active));
    EXPECT_EQ (selectSIMDVariant (detectInstructionSetLevel(), cpuHasFMA3()), active);
}

TEST (CVNSIMDDispatcher, OverrideAndRestore)
{
    const auto* before = simdDispatcher.get();
    for (auto v : runnableVariants())
    {
        CVNScopedSIMDOverride scope (v);
        EXPECT_EQ (simdDispatcher.get(), &getSIMDVariant (v));
        EXPECT_EQ (simdDispatcher->getAlignment(), getSIMDVariant (v).getAlignment());
    }
    EXPECT_EQ (simdDispatcher.get(), before);
}

TEST (CVNSIMDDispatcher, VectorizableCount)
{
    EXPECT_EQ (vectorizableCount (4, 0), 0);
    EXPECT_EQ (vectorizableCount (4, 3), 0);
    EXPECT_EQ (vectorizableCount (4, 5), 4);
    EXPECT_EQ (vectorizableCount (16, 47), 32);
    EXPECT_EQ (vectorizableCount (8, 64), 64);
}

TEST (CVNSIMDDispatcher, FlushDenormalsSetsAndClearsOnlyItsBits)
{
    for (auto v : runnableVariants())
    {
        const auto& k = getSIMDVariant (v);
        const uint32_t original = k.getMXCSR();
        k.setMXCSR (original & ~0x8040u);
        const uint32_t cleared = k.getMXCSR();

        k.setFlushDenormals (true);
        EXPECT_EQ (k.getMXCSR(), cleared | 0x8040u);
        k.setFlushDenormals (false);
        EXPECT_EQ (k.getMXCSR(), cleared);

        k.setMXCSR (original);
    }
}

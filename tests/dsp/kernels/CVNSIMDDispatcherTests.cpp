/*
 * Tests how CPUID and XCR0 bits become an instruction set level, how the level and an FMA flag
 * select a variant, and how the chosen variant becomes the object behind simdDispatcher. The same
 * path is walked twice: on the processor running the tests, with the compiler's CPU model as the
 * witness, and on described processors passed in through CVNCpuInfoSource. Two per-variant tests
 * change shared state, the simdDispatcher pointer and the MXCSR register, and both put back what
 * they found so that later tests start from it.
 */
#include "KernelTestSupport.h"

#include <functional>
#include <memory>

using namespace corvane::test;

class CVNSIMDDispatcherVariant : public corvane::test::EveryVariant {};

TEST (CVNSIMDDispatcher, DetectionAgreesWithTheCompilersCpuModel)
{
    __builtin_cpu_init();
    const int level = detectInstructionSetLevel();
    // The builtin returns an int that may be any nonzero value for a supported feature, so it is
    // turned into bool before the comparison.
    EXPECT_EQ (level >= 5, bool (__builtin_cpu_supports ("sse4.1")));
    EXPECT_EQ (level >= 6, __builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("popcnt"));
    EXPECT_EQ (level >= 7, bool (__builtin_cpu_supports ("avx")));
    EXPECT_EQ (level >= 8, bool (__builtin_cpu_supports ("avx2")));
    // Checked in one direction: level 9 implies all four AVX-512 subsets, but a processor that has
    // them may still report 8, for instance when the operating system does not save the AVX-512
    // state.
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
    // Without FMA the levels 7, 8 and 9 fall back to AVX, since the other choices need it: { 9,
    // false } gives AVX, not AVX512F. Below 7 the flag changes nothing, and below 5 there is no
    // variant.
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
    // Aligned to the widest vector, so the byte offset alone decides the expected answer: offset
    // 48 is aligned for 16 bytes, but 48 % 32 = 16 makes it unaligned for AVX.
    alignas (64) static float buffer[64];
    for (const auto& row : rows)
    {
        const auto& k = getSIMDVariant (row.variant);
        SCOPED_TRACE (getSIMDVariantName (row.variant));
        EXPECT_EQ (k.getAlignment(), row.alignment);
        EXPECT_EQ (k.getDoublesPerVector(), row.doubles);
        EXPECT_EQ (k.getFloatsPerVector(), row.floats);
        // Bit 15 (flush to zero) and bit 6 (denormals are zero) of MXCSR.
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
    // Compares addresses, so getSIMDVariant must hand out the very object that simdDispatcher
    // points to, not an equal copy.
    EXPECT_EQ (simdDispatcher.get(), &getSIMDVariant (*active));
    EXPECT_EQ (selectSIMDVariant (detectInstructionSetLevel(), cpuHasFMA3()), active);
}

TEST_P (CVNSIMDDispatcherVariant, OverrideAndRestore)
{
    const auto* before = simdDispatcher.get();
    const auto v = GetParam();
    {
        // The inner block ends the scope object's life before the final check, because its
        // destructor is what restores the pointer.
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
    // Rounds down to a multiple of the width: 47 = 2 * 16 + 15, so 32 elements go to vectors and
    // 15 to the tail.
    EXPECT_EQ (vectorizableCount (16, 47), 32);
    EXPECT_EQ (vectorizableCount (8, 64), 64);
}

TEST_P (CVNSIMDDispatcherVariant, FlushDenormalsSetsAndClearsOnlyItsBits)
{
    const auto v = GetParam();
    const auto& k = getSIMDVariant (v);
    const uint32_t original = k.getMXCSR();
    k.setMXCSR (original & ~0x8040u);
    const uint32_t cleared = k.getMXCSR();

    // The whole register is compared, so no floating-point work may stand between these steps: its
    // sticky exception flags live in MXCSR too.
    k.setFlushDenormals (true);
    EXPECT_EQ (k.getMXCSR(), cleared | 0x8040u);
    k.setFlushDenormals (false);
    EXPECT_EQ (k.getMXCSR(), cleared);

    k.setMXCSR (original);
}

namespace
{
    // A processor and operating system described by their CPUID and XCR0 bits.
    struct FakeCpu final : CVNCpuInfoSource
    {
        uint32_t highestLeaf = 0xD;
        CVNCpuidResult leaf1, leaf7, leafD;
        uint64_t xcr0 = 0;
        mutable bool xgetbvCalled = false;

        CVNCpuidResult cpuid (uint32_t leaf, uint32_t) const noexcept override
        {
            // Leaves above the highest one read as zero, so lowering highestLeaf takes away leaf 7
            // or 0xD without touching its stored bits.
            if (leaf > highestLeaf && leaf != 0)
                return {};
            switch (leaf)
            {
                case 0: return { highestLeaf, 0, 0, 0 };
                case 1: return leaf1;
                case 7: return leaf7;
                case 0xD: return leafD;
                default: return {};
            }
        }
        uint64_t xgetbv0() const noexcept override { xgetbvCalled = true; return xcr0; }
    };

    constexpr uint32_t baseEdx = (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25);
    constexpr uint32_t sse2 = 1u << 26;
    // The masks belong to one register each: these and the next line are leaf 1 ECX, the last line
    // is leaf 7 EBX, and bit 23 means POPCNT here but MMX in baseEdx.
    constexpr uint32_t sse3 = 1u << 0, ssse3 = 1u << 9, sse41 = 1u << 19, sse42 = 1u << 20, popcnt = 1u << 23;
    constexpr uint32_t fmaBit = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
    constexpr uint32_t avx2 = 1u << 5, avx512f = 1u << 16, avx512dq = 1u << 17, avx512bw = 1u << 30, avx512vl = 1u << 31;

    FakeCpu modernCpu()
    {
        FakeCpu cpu;
        cpu.leaf1 = { 0, 0, sse3 | ssse3 | sse41 | sse42 | popcnt | fmaBit | osxsave | avx, baseEdx | sse2 };
        cpu.leaf7 = { 0, avx2 | avx512f | avx512dq | avx512bw | avx512vl, 0, 0 };
        // 0xE7 sets bits 0 to 2 (x87, SSE and AVX state) and 5 to 7 (the three AVX-512 states).
        cpu.leafD = { 0xE7, 0, 0, 0 };
        cpu.xcr0 = 0xE7;
        return cpu;
    }
}

TEST (CVNSIMDDispatcher, LevelsFromDescribedProcessors)
{
    using V = CVNSIMDVariant;
    struct Row
    {
        const char* what;
        std::function<void (FakeCpu&)> change;
        int level;
        std::optional<V> variant;
    };
    // The rows edit a copy of modernCpu. XCR0 of 0x3 drops the AVX bit and yields level 6, 0x7
    // keeps it but drops the AVX-512 bits and yields 8, although leaf 0xD still lists 0xE7 in
    // both.
    const Row rows[] = {
        { "everything", [] (FakeCpu&) {}, 9, V::AVX512F },
        { "no basic leaf", [] (FakeCpu& c) { c.highestLeaf = 0; }, 0, std::nullopt },
        { "no FXSR", [] (FakeCpu& c) { c.leaf1.edx &= ~(1u << 24); }, 0, std::nullopt },
        { "SSE3 and SSSE3 only", [] (FakeCpu& c) { c.leaf1.ecx = sse3 | ssse3; }, 4, std::nullopt },
        { "SSE3 only", [] (FakeCpu& c) { c.leaf1.ecx = sse3; }, 3, std::nullopt },
        { "SSE4.1 without SSE4.2", [] (FakeCpu& c) { c.leaf1.ecx = sse3 | ssse3 | sse41; }, 5, V::SSE41 },
        { "SSE4.2 and POPCNT", [] (FakeCpu& c) { c.leaf1.ecx = sse3 | ssse3 | sse41 | sse42 | popcnt; }, 6, V::SSE41 },
        { "AVX not saved by the OS", [] (FakeCpu& c) { c.xcr0 = 0x3; }, 6, V::SSE41 },
        { "AVX without OSXSAVE", [] (FakeCpu& c) { c.leaf1.ecx &= ~osxsave; }, 6, V::SSE41 },
        { "AVX without AVX2", [] (FakeCpu& c) { c.leaf7.ebx = 0; }, 7, V::AVXFMA },
        { "AVX without FMA", [] (FakeCpu& c) { c.leaf7.ebx = 0; c.leaf1.ecx &= ~fmaBit; }, 7, V::AVX },
        { "AVX2 without FMA", [] (FakeCpu& c) { c.leaf7.ebx = avx2; c.leaf1.ecx &= ~fmaBit; }, 8, V::AVX },
        { "AVX-512 without FMA", [] (FakeCpu& c) { c.leaf1.ecx &= ~fmaBit; }, 9, V::AVX },
        { "AVX-512 state not saved by the OS", [] (FakeCpu& c) { c.xcr0 = 0x7; }, 8, V::AVX2FMA },
        { "AVX-512 state reported, foundation missing", [] (FakeCpu& c) { c.leaf7.ebx = avx2; }, 8, V::AVX2FMA },
        { "AVX-512F without DQ/BW/VL", [] (FakeCpu& c) { c.leaf7.ebx = avx2 | avx512f; }, 8, V::AVX2FMA },
        { "no leaf 0xD", [] (FakeCpu& c) { c.highestLeaf = 7; }, 8, V::AVX2FMA },
        { "no leaf 7", [] (FakeCpu& c) { c.highestLeaf = 6; }, 7, V::AVXFMA },
    };
    for (const auto& row : rows)
    {
        auto cpu = modernCpu();
        row.change (cpu);
        const int level = computeInstructionSetLevel (cpu);
        EXPECT_EQ (level, row.level) << row.what;
        EXPECT_EQ (selectSIMDVariant (level, computeHasFMA3 (cpu, level)), row.variant) << row.what;
    }

    // XGETBV is only executed when the processor reports OSXSAVE.
    auto noOsxsave = modernCpu();
    noOsxsave.leaf1.ecx &= ~osxsave;
    computeInstructionSetLevel (noOsxsave);
    EXPECT_FALSE (noOsxsave.xgetbvCalled);

    // FMA3 is not looked at below level 7.
    auto sseOnly = modernCpu();
    // The FMA bit is set, but without AVX the level is 5, which must be enough to refuse it.
    sseOnly.leaf1.ecx = sse3 | ssse3 | sse41 | fmaBit;
    EXPECT_FALSE (computeHasFMA3 (sseOnly, computeInstructionSetLevel (sseOnly)));
}

TEST (CVNSIMDDispatcher, BelowSSE41NothingIsCreated)
{
    auto cpu = modernCpu();
    cpu.leaf1.ecx = sse3 | ssse3;
    const int level = computeInstructionSetLevel (cpu);
    EXPECT_EQ (createSIMDDispatcher (level, computeHasFMA3 (cpu, level)), nullptr);
}

CVN_TEST_EVERY_VARIANT (CVNSIMDDispatcherVariant);

/*
 * Finds out which SIMD instructions the processor and operating system allow and picks one kernel
 * implementation for the process. Detection turns CPUID and XCR0 bits into a level and an FMA3
 * flag, each cached in an atomic; the pair selects a variant, and the variant a static instance.
 * The first use of simdDispatcher runs this chain through initialiseDispatcher, which publishes
 * the instance in activeDispatcher. An override replaces that pointer without touching the cached
 * detection.
 */
#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/kernels/CVNSIMDVariants.h"

#include <cpuid.h>
#include <stdexcept>

CVNSIMD::~CVNSIMD() = default;

namespace
{
    class HardwareCpuInfo final : public CVNCpuInfoSource
    {
    public:
        CVNCpuidResult cpuid (uint32_t leaf, uint32_t subLeaf) const noexcept override
        {
            CVNCpuidResult r;
            __cpuid_count (leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
            return r;
        }

        uint64_t xgetbv0() const noexcept override
        {
            uint32_t lo = 0, hi = 0;
            // ECX = 0 selects XCR0, which comes back split over EDX:EAX. The instruction faults
            // unless the operating system has set OSXSAVE, so test that bit before calling.
            __asm__ volatile ("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            return (uint64_t (hi) << 32) | lo;
        }
    };

    constexpr bool bit (uint32_t value, int n) noexcept { return ((value >> n) & 1u) != 0; }

    // XCR0 state components: 1 SSE, 2 AVX, 5 opmask, 6 upper halves of ZMM0-15, 7 ZMM16-31.
    constexpr uint64_t xcr0AvxState = 0x6;
    constexpr uint64_t xcr0Avx512State = 0xE6;

    // -1 means not detected yet, since real results start at 0. Threads that race here each detect
    // and store their own result, so no lock is needed.
    std::atomic<int> detectedLevel { -1 };
    std::atomic<int> detectedFMA3 { -1 };
}

// Climbs a ladder and stops at the first missing rung, so a level implies those below it. With
// AVX2 present and XCR0 = 0x7, 0x7 & 0x6 = 0x6 passes the AVX test, but 0x7 & 0xE6 = 0x6 is not
// 0xE6, so the result is 8.
int computeInstructionSetLevel (const CVNCpuInfoSource& source) noexcept
{
    const auto leaf0 = source.cpuid (0, 0);
    const uint32_t highestLeaf = leaf0.eax;
    if (highestLeaf == 0)
        return 0;

    const auto leaf1 = source.cpuid (1, 0);
    const bool baseSet = bit (leaf1.edx, 0) && bit (leaf1.edx, 15) && bit (leaf1.edx, 23)
                      && bit (leaf1.edx, 24) && bit (leaf1.edx, 25);
    if (! baseSet)
        return 0;

    if (! bit (leaf1.edx, 26)) return 1;                          // SSE2
    if (! bit (leaf1.ecx, 0)) return 2;                           // SSE3
    if (! bit (leaf1.ecx, 9)) return 3;                           // SSSE3
    if (! bit (leaf1.ecx, 19)) return 4;                          // SSE4.1
    if (! (bit (leaf1.ecx, 20) && bit (leaf1.ecx, 23))) return 5; // SSE4.2, POPCNT

    // AVX only when the operating system saves the AVX register state.
    const bool osxsave = bit (leaf1.ecx, 27);
    // Without OSXSAVE the read would fault; the 0 used instead makes the AVX test fail.
    const uint64_t xcr0 = osxsave ? source.xgetbv0() : 0;
    if (! (osxsave && (xcr0 & xcr0AvxState) == xcr0AvxState && bit (leaf1.ecx, 28)))
        return 6;

    // A leaf above the highest one may return unrelated data, so its bits must not be tested.
    if (highestLeaf < 7)
        return 7;
    const auto leaf7 = source.cpuid (7, 0);
    if (! bit (leaf7.ebx, 5))                                      // AVX2
        return 7;

    // AVX-512: the processor saves the opmask and ZMM state, implements the foundation
    // and the DQ, BW and VL extensions the variant is compiled for, and the operating
    // system has enabled that state.
    if (highestLeaf < 0xD)
        return 8;
    const auto leafD = source.cpuid (0xD, 0);
    const bool avx512 = bit (leafD.eax, 5) && bit (leafD.eax, 6) && bit (leafD.eax, 7)
                     && bit (leaf7.ebx, 16) && bit (leaf7.ebx, 17) && bit (leaf7.ebx, 30) && bit (leaf7.ebx, 31)
                     && (xcr0 & xcr0Avx512State) == xcr0Avx512State;
    return avx512 ? 9 : 8;
}

bool computeHasFMA3 (const CVNCpuInfoSource& source, int level) noexcept
{
    // FMA3 works on AVX registers, so the processor bit counts only once level 7 has shown that
    // the operating system saves them.
    return level >= 7 && bit (source.cpuid (1, 0).ecx, 12);
}

int detectInstructionSetLevel() noexcept
{
    const int cached = detectedLevel.load();
    if (cached >= 0)
        return cached;
    const int level = computeInstructionSetLevel (HardwareCpuInfo {});
    detectedLevel.store (level);
    return level;
}

bool cpuHasFMA3() noexcept
{
    const int cached = detectedFMA3.load();
    if (cached >= 0)
        return cached != 0;
    const bool fma = computeHasFMA3 (HardwareCpuInfo {}, detectInstructionSetLevel());
    detectedFMA3.store (fma ? 1 : 0);
    return fma;
}

// Without FMA3, levels 7 and up fall back to plain AVX, because the other variants there need it:
// (8, true) gives AVX2FMA, (8, false) gives AVX. Levels 5 and 6 share SSE41.
std::optional<CVNSIMDVariant> selectSIMDVariant (int level, bool hasFMA3) noexcept
{
    if (level >= 9) return hasFMA3 ? CVNSIMDVariant::AVX512F : CVNSIMDVariant::AVX;
    if (level == 8) return hasFMA3 ? CVNSIMDVariant::AVX2FMA : CVNSIMDVariant::AVX;
    if (level == 7) return hasFMA3 ? CVNSIMDVariant::AVXFMA : CVNSIMDVariant::AVX;
    if (level >= 5) return CVNSIMDVariant::SSE41;
    return std::nullopt;
}

CVNSIMD* createSIMDDispatcher (int level, bool hasFMA3)
{
    const auto variant = selectSIMDVariant (level, hasFMA3);
    if (! variant)
        return nullptr;

    switch (*variant)
    {
        case CVNSIMDVariant::SSE41:   return cvn_simd_detail::createSSE41();
        case CVNSIMDVariant::AVX:     return cvn_simd_detail::createAVX();
        case CVNSIMDVariant::AVXFMA:  return cvn_simd_detail::createAVXFMA();
        case CVNSIMDVariant::AVX2FMA: return cvn_simd_detail::createAVX2FMA();
        case CVNSIMDVariant::AVX512F: return cvn_simd_detail::createAVX512F();
    }
    return nullptr;
}

// Answers for one variant, not for the best one: at level 9 with FMA3 all five return true, while
// selection returns AVX512F alone. Keep the thresholds in step with selectSIMDVariant.
bool isSIMDVariantSupported (CVNSIMDVariant variant) noexcept
{
    const int level = detectInstructionSetLevel();
    const bool fma = cpuHasFMA3();
    switch (variant)
    {
        case CVNSIMDVariant::SSE41:   return level >= 5;
        case CVNSIMDVariant::AVX:     return level >= 7;
        case CVNSIMDVariant::AVXFMA:  return level >= 7 && fma;
        case CVNSIMDVariant::AVX2FMA: return level >= 8 && fma;
        case CVNSIMDVariant::AVX512F: return level >= 9 && fma;
    }
    return false;
}

const CVNSIMD& getSIMDVariant (CVNSIMDVariant variant) noexcept
{
    switch (variant)
    {
        case CVNSIMDVariant::SSE41:   break;
        case CVNSIMDVariant::AVX:     return cvn_simd_detail::avxInstance();
        case CVNSIMDVariant::AVXFMA:  return cvn_simd_detail::avxFmaInstance();
        case CVNSIMDVariant::AVX2FMA: return cvn_simd_detail::avx2FmaInstance();
        case CVNSIMDVariant::AVX512F: return cvn_simd_detail::avx512Instance();
    }
    return cvn_simd_detail::sse41Instance();
}

const char* getSIMDVariantName (CVNSIMDVariant variant) noexcept
{
    switch (variant)
    {
        case CVNSIMDVariant::SSE41:   return "SSE4.1";
        case CVNSIMDVariant::AVX:     return "AVX";
        case CVNSIMDVariant::AVXFMA:  return "AVX+FMA";
        case CVNSIMDVariant::AVX2FMA: return "AVX2+FMA";
        case CVNSIMDVariant::AVX512F: return "AVX-512";
    }
    return "";
}

std::optional<CVNSIMDVariant> getActiveSIMDVariant() noexcept
{
    return selectSIMDVariant (detectInstructionSetLevel(), cpuHasFMA3());
}

bool isSIMDSupported() noexcept
{
    return getActiveSIMDVariant().has_value();
}

namespace cvn_simd_detail
{
    std::atomic<const CVNSIMD*> activeDispatcher { nullptr };

    // The chosen implementation is a stateless object with static storage that is never
    // destroyed, so no exit handler or static destructor can see it dangling; it goes
    // away with the module.
    const CVNSIMD* initialiseDispatcher()
    {
        const auto variant = getActiveSIMDVariant();
        // Throwing before the exchange leaves activeDispatcher null, so the next use tries again.
        if (! variant)
            throw std::runtime_error ("vCVN: CPU does not support SSE3");

        const CVNSIMD* expected = nullptr;
        const CVNSIMD* chosen = &getSIMDVariant (*variant);
        // Installs the choice only while the pointer is still null. If another thread or an
        // override got there first, expected receives that pointer and is returned, so callers
        // agree on one object.
        if (activeDispatcher.compare_exchange_strong (expected, chosen, std::memory_order_acq_rel))
            return chosen;
        return expected;
    }
}

void initSIMDDispatcher()
{
    (void) simdDispatcher.get();
}

// Takes no ownership, so impl must outlive its use. The result is null if nothing was chosen yet;
// passing that null back makes the next use choose afresh, so CVNScopedSIMDOverride can restore
// that state too.
const CVNSIMD* overrideSIMDDispatcher (const CVNSIMD* impl) noexcept
{
    return cvn_simd_detail::activeDispatcher.exchange (impl, std::memory_order_acq_rel);
}

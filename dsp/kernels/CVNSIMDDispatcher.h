#pragma once

#include "dsp/kernels/CVNSIMD.h"

#include <atomic>
#include <optional>

/** The five kernel implementations, narrowest first. */
enum class CVNSIMDVariant
{
    SSE41,
    AVX,
    AVXFMA,
    AVX2FMA,
    AVX512F
};

/** One CPUID answer. */
struct CVNCpuidResult
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

/** Where detection reads the processor: the real CPUID and XGETBV instructions, or a
    stand-in that lets tests describe any processor and operating system. */
class CVNCpuInfoSource
{
public:
    virtual ~CVNCpuInfoSource() = default;
    virtual CVNCpuidResult cpuid (uint32_t leaf, uint32_t subLeaf) const noexcept = 0;
    /** XCR0, the register-state components the operating system saves (only read when
        CPUID reports OSXSAVE). */
    virtual uint64_t xgetbv0() const noexcept = 0;
};

/** The level 0..9 of the processor the source describes (no caching). */
int computeInstructionSetLevel (const CVNCpuInfoSource& source) noexcept;

/** FMA3 of the processor the source describes, given its level. */
bool computeHasFMA3 (const CVNCpuInfoSource& source, int level) noexcept;

/** The processor's instruction-set level 0..9 (5 = SSE4.1, 7 = AVX enabled by the
    operating system, 8 = AVX2, 9 = AVX-512 usable); detected once, then cached. */
int detectInstructionSetLevel() noexcept;

/** True when the level is at least 7 and the processor has FMA3. */
bool cpuHasFMA3() noexcept;

/** The implementation the selection table gives for a level and FMA flag; none below 5. */
std::optional<CVNSIMDVariant> selectSIMDVariant (int level, bool hasFMA3) noexcept;

/** A new implementation object as selectSIMDVariant chooses it, or null below level 5.
    The caller owns it. */
CVNSIMD* createSIMDDispatcher (int level, bool hasFMA3);

/** True when this processor and operating system can run the variant. */
bool isSIMDVariantSupported (CVNSIMDVariant variant) noexcept;

/** The process-wide instance of one variant (stateless, never destroyed). Calling its
    operations on a processor that lacks the variant's instructions is an error. */
const CVNSIMD& getSIMDVariant (CVNSIMDVariant variant) noexcept;

/** A readable name ("SSE4.1", "AVX", "AVX+FMA", "AVX2+FMA", "AVX-512"). */
const char* getSIMDVariantName (CVNSIMDVariant variant) noexcept;

/** The variant the process runs, or nothing when the processor is below SSE4.1. */
std::optional<CVNSIMDVariant> getActiveSIMDVariant() noexcept;

/** True when the processor can run the kernels at all (SSE4.1 or better). */
bool isSIMDSupported() noexcept;

/** Chooses the kernel set for the process if that has not happened yet. Throws
    std::runtime_error "vCVN: CPU does not support SSE3" on a processor below SSE4.1.
    Call it where a failure can still be reported to the host (creating the plug-in),
    never from a static initialiser. */
void initSIMDDispatcher();

/** Makes every later call through simdDispatcher use impl (tests, benchmarks); returns
    the previous one. Not for use while other threads process audio. */
const CVNSIMD* overrideSIMDDispatcher (const CVNSIMD* impl) noexcept;

namespace cvn_simd_detail
{
    extern std::atomic<const CVNSIMD*> activeDispatcher;
    const CVNSIMD* initialiseDispatcher();
}

/** The process-wide kernel object: `simdDispatcher->addFloat (a, b, dst, n)`.

    The first use chooses the widest implementation the processor and operating system
    support; from then on a use is one atomic load and one indirect call. The first use
    throws on a processor below SSE4.1, so hosts of the DSP call initSIMDDispatcher()
    when the plug-in is created, before any audio runs. */
struct CVNSIMDDispatcherRef
{
    const CVNSIMD* get() const
    {
        if (const auto* p = cvn_simd_detail::activeDispatcher.load (std::memory_order_acquire))
            return p;
        return cvn_simd_detail::initialiseDispatcher();
    }

    const CVNSIMD* operator->() const { return get(); }
    const CVNSIMD& operator*() const { return *get(); }
};

inline constexpr CVNSIMDDispatcherRef simdDispatcher {};

/** Runs the scope with another kernel set; restores the previous one on leaving. */
class CVNScopedSIMDOverride
{
public:
    explicit CVNScopedSIMDOverride (const CVNSIMD& impl) noexcept : previous (overrideSIMDDispatcher (&impl)) {}
    explicit CVNScopedSIMDOverride (CVNSIMDVariant variant) noexcept : CVNScopedSIMDOverride (getSIMDVariant (variant)) {}
    ~CVNScopedSIMDOverride() { overrideSIMDDispatcher (previous); }

    CVNScopedSIMDOverride (const CVNScopedSIMDOverride&) = delete;
    CVNScopedSIMDOverride& operator= (const CVNScopedSIMDOverride&) = delete;

private:
    const CVNSIMD* previous;
};

/*
 * Holds the baseline vector loops and picks, on each call, which of the three width tables does
 * the work. A public call takes its entry from functions(), and the arguments are checked before
 * the chosen loop starts. Square root bypasses the tables. The only changeable state is
 * requestedLevel, which can lower the level but not raise it above what was detected.
 */
#include "platform/ipp/ippVectorMath.h"
#include "platform/ipp/ippVectorMathLanes.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <emmintrin.h>

#include <atomic>

// The two-lane variants are the x86-64 baseline (SSE2 registers; libmvec picks its SSE4.1
// code inside where the processor has it).
namespace
{
    using Doubles = __m128d;
    using Floats = __m128;
}

// C linkage keeps the symbol names exactly as libmvec exports them. It also carries no parameter
// types, so a wrong vector type here would still link and then pass the wrong registers.
extern "C"
{
    Doubles _ZGVbN2v_exp (Doubles) noexcept;
    Floats _ZGVbN4v_expf (Floats) noexcept;
    Doubles _ZGVbN2v_log (Doubles) noexcept;
    Floats _ZGVbN4v_logf (Floats) noexcept;
    Doubles _ZGVbN2v_log10 (Doubles) noexcept;
    Doubles _ZGVbN2v_atan (Doubles) noexcept;
    Floats _ZGVbN4v_atanf (Floats) noexcept;
    Doubles _ZGVbN2vv_pow (Doubles, Doubles) noexcept;
}

namespace
{
    using namespace cvn_ipp_vm;

    // The vector type sets the step: two doubles or four floats. With n = 5, exp64 runs two whole
    // vectors, then a third holding the last value and one padding lane.
    void exp64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVbN2v_exp> (s, d, n); }
    void exp32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVbN4v_expf> (s, d, n); }
    void ln64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVbN2v_log> (s, d, n); }
    void ln32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVbN4v_logf> (s, d, n); }
    void log10_64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVbN2v_log10> (s, d, n); }
    void atan64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVbN2v_atan> (s, d, n); }
    void atan32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVbN4v_atanf> (s, d, n); }
    void pow64 (const double* a, const double* b, double* d, int n) noexcept { binary<double, Doubles, _ZGVbN2vv_pow> (a, b, d, n); }
}

// The initialisers follow the field order of Functions. Entries of the same signature, such as
// exp64 and ln64, could be swapped without a compile error.
const cvn_ipp_vm::Functions cvn_ipp_vm::baselineFunctions { exp64, exp32, ln64, ln32, log10_64, atan64, atan32, pow64 };

namespace
{
    // -1 means no request. Relaxed access is enough because this number publishes no other data;
    // the tables it selects are constant.
    std::atomic<int> requestedLevel { -1 };

    int levelInUse() noexcept
    {
        // Detected levels are folded to the three that have a table: 9 and above to 9, 8 to 8,
        // anything lower to 2.
        const int detected = detectInstructionSetLevel() >= 9 ? 9 : detectInstructionSetLevel() >= 8 ? 8 : 2;
        const int requested = requestedLevel.load (std::memory_order_relaxed);
        // A request counts only when it is below the detected level. With 9 detected, a request of
        // 8 gives 8 and 5 gives 2; with 8 detected, a request of 9 gives 8.
        if (requested < 0 || requested >= detected)
            return detected;
        return requested >= 8 ? 8 : 2;
    }

    const Functions& functions() noexcept
    {
        switch (levelInUse())
        {
            case 9: return avx512Functions;
            case 8: return avx2Functions;
            default: return baselineFunctions;
        }
    }

    template <typename T>
    IppStatus check (const T* src, T* dst, Ipp32s len) noexcept
    {
        if (src == nullptr || dst == nullptr)
            return ippStsNullPtrErr;
        return len <= 0 ? ippStsSizeErr : ippStsNoErr;
    }

    // f runs only after the check passes, so on an error dst is left untouched.
    template <typename T>
    IppStatus run (void (*f) (const T*, T*, int) noexcept, const T* src, T* dst, Ipp32s len) noexcept
    {
        const IppStatus status = check (src, dst, len);
        if (status == ippStsNoErr)
            f (src, dst, len);
        return status;
    }
}

IppStatus ippsExp_64f_A53 (const Ipp64f* s, Ipp64f* d, Ipp32s len) noexcept { return run (functions().exp64, s, d, len); }
IppStatus ippsExp_32f_A24 (const Ipp32f* s, Ipp32f* d, Ipp32s len) noexcept { return run (functions().exp32, s, d, len); }
IppStatus ippsLn_64f_A53 (const Ipp64f* s, Ipp64f* d, Ipp32s len) noexcept { return run (functions().ln64, s, d, len); }
IppStatus ippsLn_32f_A24 (const Ipp32f* s, Ipp32f* d, Ipp32s len) noexcept { return run (functions().ln32, s, d, len); }
IppStatus ippsLog10_64f_A53 (const Ipp64f* s, Ipp64f* d, Ipp32s len) noexcept { return run (functions().log10_64, s, d, len); }
IppStatus ippsAtan_64f_A53 (const Ipp64f* s, Ipp64f* d, Ipp32s len) noexcept { return run (functions().atan64, s, d, len); }
IppStatus ippsAtan_32f_A24 (const Ipp32f* s, Ipp32f* d, Ipp32s len) noexcept { return run (functions().atan32, s, d, len); }

IppStatus ippsPow_64f_A53 (const Ipp64f* a, const Ipp64f* b, Ipp64f* d, Ipp32s len) noexcept
{
    // check() sees only one source, so the second one is tested here. run() does not fit either,
    // as its function pointer takes a single source.
    if (b == nullptr)
        return ippStsNullPtrErr;
    const IppStatus status = check (a, d, len);
    if (status == ippStsNoErr)
        functions().pow64 (a, b, d, len);
    return status;
}

IppStatus ippsSqrt_64f (const Ipp64f* s, Ipp64f* d, int len) noexcept
{
    const IppStatus status = check (s, d, len);
    if (status != ippStsNoErr)
        return status;
    int i = 0;
    for (; i + 2 <= len; i += 2)
        _mm_storeu_pd (d + i, _mm_sqrt_pd (_mm_loadu_pd (s + i)));
    // An odd length leaves one element, loaded and stored alone so that nothing past the arrays is
    // touched: len = 5 takes pairs at 0 and 2, then index 4.
    if (i < len)
        _mm_store_sd (d + i, _mm_sqrt_sd (_mm_setzero_pd(), _mm_load_sd (s + i)));
    return ippStsNoErr;
}

int corvane::ipp::setVectorMathLevel (int level) noexcept
{
    // Returns the stored request, not the level in use: after a request of 9 on a level 8
    // processor, the next call returns 9 while getVectorMathLevel gives 8. Passing the returned
    // value back restores the earlier setting.
    return requestedLevel.exchange (level < 0 ? -1 : level);
}

int corvane::ipp::getVectorMathLevel() noexcept
{
    return levelInUse();
}

// Four doubles (eight floats) per call: libmvec's AVX2 variants. Built with -mavx2;
// only called on processors that have it.

#include "platform/ipp/ippVectorMathLanes.h"

namespace
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (32)));
}

// The 32-byte vector types travel in AVX registers only when this source is built with AVX
// enabled; without that flag the calls would not match the library's convention. C linkage hides a
// wrong type from the linker.
extern "C"
{
    Doubles _ZGVdN4v_exp (Doubles) noexcept;
    Floats _ZGVdN8v_expf (Floats) noexcept;
    Doubles _ZGVdN4v_log (Doubles) noexcept;
    Floats _ZGVdN8v_logf (Floats) noexcept;
    Doubles _ZGVdN4v_log10 (Doubles) noexcept;
    Doubles _ZGVdN4v_atan (Doubles) noexcept;
    Floats _ZGVdN8v_atanf (Floats) noexcept;
    Doubles _ZGVdN4vv_pow (Doubles, Doubles) noexcept;
}

namespace
{
    using namespace cvn_ipp_vm;

    // With n = 6, exp64 runs one whole vector, then a second holding the last two values and two
    // ones, of which only two results are copied out.
    void exp64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVdN4v_exp> (s, d, n); }
    void exp32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVdN8v_expf> (s, d, n); }
    void ln64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVdN4v_log> (s, d, n); }
    void ln32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVdN8v_logf> (s, d, n); }
    void log10_64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVdN4v_log10> (s, d, n); }
    void atan64 (const double* s, double* d, int n) noexcept { unary<double, Doubles, _ZGVdN4v_atan> (s, d, n); }
    void atan32 (const float* s, float* d, int n) noexcept { unary<float, Floats, _ZGVdN8v_atanf> (s, d, n); }
    void pow64 (const double* a, const double* b, double* d, int n) noexcept { binary<double, Doubles, _ZGVdN4vv_pow> (a, b, d, n); }
}

// The order must match the fields of Functions. The table holds only function addresses, so it is
// initialised without running any AVX2 code at startup.
const cvn_ipp_vm::Functions cvn_ipp_vm::avx2Functions { exp64, exp32, ln64, ln32, log10_64, atan64, atan32, pow64 };

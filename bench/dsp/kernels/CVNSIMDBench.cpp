// Time per element of one kernel of every family in every variant, at n = 16, 256 and
// 4096 (L1-resident), aligned and unaligned, beside a plain loop of the same operation
// compiled at -O3 for the same instruction set (the compiler's auto-vectorised baseline).
// Run: corvane_bench --benchmark_filter=Kernel/ ; the counter ns/elem is the figure.

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// ---- the baselines, one set per instruction set --------------------------------------

#define CVN_BASELINE_SET(tag, isa)                                                                                 \
    namespace baseline_##tag                                                                                       \
    {                                                                                                              \
        __attribute__ ((target (isa), optimize ("O3"))) void add (const float* a, const float* b, float* d, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];                                                        \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void multiplyAdd (const float* a, const float* b, const float* c, float* d, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) d[i] = a[i] * b[i] + c[i];                                                 \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void scale (const float* a, float s, float* d, int n)      \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) d[i] = a[i] * s;                                                           \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void ruve (const float* a, float lo, float hi, float* d, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) { const float m = a[i] > lo ? a[i] : lo; d[i] = m < hi ? m : hi; }         \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void addDouble (const double* a, const double* b, double* d, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];                                                        \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) float dot (const float* a, const float* b, int n)          \
        {                                                                                                          \
            float s = 0; for (int i = 0; i < n; ++i) s += a[i] * b[i]; return s;                                   \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) float sumOfSquares (const float* a, int n)                 \
        {                                                                                                          \
            float s = 0; for (int i = 0; i < n; ++i) s += a[i] * a[i]; return s;                                   \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void complexMac (const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i) { cr[i] += ar[i] * br[i] - ai[i] * bi[i]; ci[i] += ar[i] * bi[i] + ai[i] * br[i]; } \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void fir (const float* x, const float* h, int L, float* y, int M) \
        {                                                                                                          \
            for (int k = 0; k < M; ++k) { float s = 0; for (int j = 0; j < L; ++j) s += x[2 * k + j] * h[j]; y[k] = s; } \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void polynomial (const float* x, const float* c, float* y, int n) \
        {                                                                                                          \
            for (int i = 0; i < n; ++i)                                                                            \
            {   /* ascending powers, as the kernel evaluates them */                                               \
                const float v = x[i]; float acc = c[3], p = v;                                                     \
                acc += p * c[2]; p *= v; acc += p * c[1]; p *= v; acc += p * c[0]; y[i] = acc;                     \
            }                                                                                                      \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void biquad (float* d, int n, const float* c, float* z, int sections) \
        {                                                                                                          \
            for (int s = 0; s < sections; ++s)                                                                     \
            {                                                                                                      \
                const float* k = c + 6 * s; float z1 = z[2 * s], z2 = z[2 * s + 1];                                \
                for (int i = 0; i < n; ++i) { const float x = d[i]; const float y = k[0] * x + z1; z1 = k[1] * x + z2 - k[4] * y; z2 = k[2] * x - k[5] * y; d[i] = y; } \
                z[2 * s] = z1; z[2 * s + 1] = z2;                                                                  \
            }                                                                                                      \
        }                                                                                                          \
        __attribute__ ((target (isa), optimize ("O3"))) void lookup (const float* x, float a, float b, const float* t, int size, float* y, int n) \
        {                                                                                                          \
            const float h = float (size - 1);                                                                      \
            for (int i = 0; i < n; ++i)                                                                            \
            {                                                                                                      \
                float p = a * x[i] + b; p = p > 0 ? p : 0; p = p < h ? p : h;                                      \
                int k = int (p); if (k > size - 2) k = size - 2;                                                   \
                const float f = p - float (k); y[i] = t[k] + f * (t[k + 1] - t[k]);                                \
            }                                                                                                      \
        }                                                                                                          \
    }

// Each line expands to a namespace with the same twelve loops, compiled for the given instruction
// set whatever the rest of the program is built for. They may therefore be called only after
// isSIMDVariantSupported has said yes. The tag becomes part of the namespace name that
// dispatchBaseline spells out, so a new set needs a case there.
CVN_BASELINE_SET (sse41, "sse4.1")
CVN_BASELINE_SET (avx, "avx")
CVN_BASELINE_SET (avxfma, "avx,fma")
CVN_BASELINE_SET (avx2fma, "avx2,fma")
CVN_BASELINE_SET (avx512, "avx512f,avx512dq,avx512bw,avx512vl,fma")

// ---- data -----------------------------------------------------------------------------

struct Data
{
    // Fills the inputs for one benchmark run of n elements. Kernels and baselines read the
    // pointers, not the vectors, since the pointers carry the chosen alignment.
    explicit Data (int n, bool aligned)
    {
        // Counted in elements: the unaligned case starts 4 bytes past a 64-byte boundary for
        // floats and 8 bytes past for doubles.
        const int off = aligned ? 0 : 1;
        // The decimator sets the size: with a step of 2 and 32 taps it reads 2n + 30 floats. The
        // rest leaves room for up to 15 floats lost in rounding the address up, and for the offset
        // of one.
        for (auto* v : { &a, &b, &c, &d, &e, &f })
            v->assign (size_t (2 * n + 256 + 64), 0.0f);
        // The seed is fixed, so a kernel and its baseline get the same numbers at the same n. The
        // whole vectors are filled, padding included, because the start moves with the address the
        // allocator returns.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (auto* v : { &a, &b, &c, &d, &e, &f })
            for (auto& x : *v)
                x = dist (rng);
        const auto at = [off] (std::vector<float>& v)
        {
            auto p = reinterpret_cast<uintptr_t> (v.data());
            // Adding 63 and clearing the low six bits rounds up to the next multiple of 64. An
            // address ending in hex 10 moves to 40, which skips 12 floats; one already on a
            // boundary stays.
            return reinterpret_cast<float*> ((p + 63) & ~uintptr_t (63)) + off;
        };
        // These point into the vectors, so resizing a vector would leave them dangling, and a
        // copied Data would still point into the original. Data is passed by reference for that
        // reason.
        pa = at (a); pb = at (b); pc = at (c); pd = at (d); pe = at (e); pf = at (f);
        // Sixteen spare doubles cover the seven that rounding can skip and the offset of one.
        // Constant values will do, as these arrays are only added.
        da.assign (size_t (n + 16), 0.5);
        db.assign (size_t (n + 16), 0.25);
        dd.assign (size_t (n + 16), 0.0);
        const auto atD = [off] (std::vector<double>& v)
        {
            auto p = reinterpret_cast<uintptr_t> (v.data());
            return reinterpret_cast<double*> ((p + 63) & ~uintptr_t (63)) + off;
        };
        dpa = atD (da); dpb = atD (db); dpd = atD (dd);
        // 4096 intervals need 4097 points. The lookups use 2048x + 2048, which maps inputs from -1
        // to 1 onto 0 to 4096: x = 0.5 reads at 3072. The baseline caps the index at 4095 so that
        // its upper neighbour exists.
        table.resize (4097);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = std::sin (0.001f * float (i));
    }
    std::vector<float> a, b, c, d, e, f, table;
    std::vector<double> da, db, dd;
    float *pa, *pb, *pc, *pd, *pe, *pf;
    double *dpa, *dpb, *dpd;
};

// Four sections of six values: three feed-forward, a 1, then two feedback. The baseline steps by
// six and never reads the 1, but the place must stay filled or the later values shift.
const float coefficients[24] = { 0.02f, 0.04f, 0.02f, 1, -1.56f, 0.64f, 1.05f, -1.7f, 0.8f, 1, -1.7f, 0.85f,
                                 0.3f, 0.1f, 0.3f, 1, -0.2f, 0.1f, 0.9f, -0.1f, 0.2f, 1, 0.1f, 0.05f };
// Highest power first: the baseline starts from the last value and works back. For x = 2 it gives
// 1 + 0.125·2 - 0.25·4 + 0.5·8 = 4.25.
const float poly[4] = { 0.5f, -0.25f, 0.125f, 1.0f };
// Used by both the kernel and the baseline, which take the first 32 values of pb as taps. Raising
// it raises what is read past 2n in pa, so check it against the padding in Data.
constexpr int firTaps = 32;

using KernelRun = std::function<void (const CVNSIMD&, Data&, int)>;
using BaselineRun = std::function<void (CVNSIMDVariant, Data&, int)>;

// Hands fn the twelve loops of one instruction set, and fn calls the one it wants. The order must
// match the parameter list in CVN_BASELINE_CALL. add and polynomial have the same signature, so
// swapping those two would still compile and would time the wrong loop.
template <typename Fn>
void dispatchBaseline (CVNSIMDVariant v, Fn&& fn)
{
    // There is no default: a variant without a case calls nothing, and its baseline would then
    // time an empty pass.
    switch (v)
    {
        case CVNSIMDVariant::SSE41:   fn (baseline_sse41::add, baseline_sse41::multiplyAdd, baseline_sse41::scale, baseline_sse41::ruve, baseline_sse41::addDouble, baseline_sse41::dot, baseline_sse41::sumOfSquares, baseline_sse41::complexMac, baseline_sse41::fir, baseline_sse41::polynomial, baseline_sse41::biquad, baseline_sse41::lookup); break;
        case CVNSIMDVariant::AVX:     fn (baseline_avx::add, baseline_avx::multiplyAdd, baseline_avx::scale, baseline_avx::ruve, baseline_avx::addDouble, baseline_avx::dot, baseline_avx::sumOfSquares, baseline_avx::complexMac, baseline_avx::fir, baseline_avx::polynomial, baseline_avx::biquad, baseline_avx::lookup); break;
        case CVNSIMDVariant::AVXFMA:  fn (baseline_avxfma::add, baseline_avxfma::multiplyAdd, baseline_avxfma::scale, baseline_avxfma::ruve, baseline_avxfma::addDouble, baseline_avxfma::dot, baseline_avxfma::sumOfSquares, baseline_avxfma::complexMac, baseline_avxfma::fir, baseline_avxfma::polynomial, baseline_avxfma::biquad, baseline_avxfma::lookup); break;
        case CVNSIMDVariant::AVX2FMA: fn (baseline_avx2fma::add, baseline_avx2fma::multiplyAdd, baseline_avx2fma::scale, baseline_avx2fma::ruve, baseline_avx2fma::addDouble, baseline_avx2fma::dot, baseline_avx2fma::sumOfSquares, baseline_avx2fma::complexMac, baseline_avx2fma::fir, baseline_avx2fma::polynomial, baseline_avx2fma::biquad, baseline_avx2fma::lookup); break;
        case CVNSIMDVariant::AVX512F: fn (baseline_avx512::add, baseline_avx512::multiplyAdd, baseline_avx512::scale, baseline_avx512::ruve, baseline_avx512::addDouble, baseline_avx512::dot, baseline_avx512::sumOfSquares, baseline_avx512::complexMac, baseline_avx512::fir, baseline_avx512::polynomial, baseline_avx512::biquad, baseline_avx512::lookup); break;
    }
}

// Turns a call such as add (d.pa, d.pb, d.pd, n) into a BaselineRun. The lambda's parameters bear
// the loops' names, so the same text calls whichever set the variant selects. The casts to void
// quiet warnings about the eleven that go unused. A comma outside parentheses would split the
// argument in two, so declare one variable per statement.
#define CVN_BASELINE_CALL(call) \
    [] (CVNSIMDVariant v, Data& d, int n) { dispatchBaseline (v, [&] (auto add, auto multiplyAdd, auto scale, auto ruve, auto addDouble, auto dot, auto sumOfSquares, auto complexMac, auto fir, auto polynomial, auto biquad, auto lookup) { \
        (void) add; (void) multiplyAdd; (void) scale; (void) ruve; (void) addDouble; (void) dot; (void) sumOfSquares; (void) complexMac; (void) fir; (void) polynomial; (void) biquad; (void) lookup; call; }); }

// One kernel beside the plain loop of the same operation. Both get the same Data and n, so the two
// figures differ by the code and not by the work.
struct Entry
{
    const char* name;
    // Receives the function table of the variant under test, so one entry serves all variants.
    KernelRun kernel;
    // Empty where there is no plain loop to compare with, as for the sort; the registration tests
    // for this.
    BaselineRun baseline;
};

// A static inside a function is built on the first call, so the list is ready whenever the
// registration asks for it. The registered benchmarks keep references to its elements, so it must
// last until they have run and must not change.
const std::vector<Entry>& entries()
{
    // Arguments have to match between the two halves of an entry. The dot product and sum of
    // squares return a single number, which DoNotOptimize keeps alive. The biquad filters pd in
    // place with its state cleared on each call, and the complex multiply keeps adding into pe and
    // pf. The sort's index buffer holds 8192, which limits n.
    static const std::vector<Entry> list {
        { "addFloat", [] (const CVNSIMD& k, Data& d, int n) { k.addFloat (d.pa, d.pb, d.pd, n); }, CVN_BASELINE_CALL (add (d.pa, d.pb, d.pd, n)) },
        { "multiplyAddFloat", [] (const CVNSIMD& k, Data& d, int n) { k.multiplyAddFloat (d.pa, d.pb, d.pc, d.pd, n); }, CVN_BASELINE_CALL (multiplyAdd (d.pa, d.pb, d.pc, d.pd, n)) },
        { "scaleFloat", [] (const CVNSIMD& k, Data& d, int n) { k.scaleFloat (d.pa, 0.7f, d.pd, n); }, CVN_BASELINE_CALL (scale (d.pa, 0.7f, d.pd, n)) },
        { "ruveFloat", [] (const CVNSIMD& k, Data& d, int n) { k.ruveFloat (d.pa, -0.5f, 0.5f, d.pd, n); }, CVN_BASELINE_CALL (ruve (d.pa, -0.5f, 0.5f, d.pd, n)) },
        { "addDouble", [] (const CVNSIMD& k, Data& d, int n) { k.addDouble (d.dpa, d.dpb, d.dpd, n); }, CVN_BASELINE_CALL (addDouble (d.dpa, d.dpb, d.dpd, n)) },
        { "dotProductFloat", [] (const CVNSIMD& k, Data& d, int n) { float r; k.dotProductFloat (d.pa, d.pb, &r, uint32_t (n)); benchmark::DoNotOptimize (r); }, CVN_BASELINE_CALL (float r = dot (d.pa, d.pb, n); benchmark::DoNotOptimize (r)) },
        { "sumOfSquaresFloat", [] (const CVNSIMD& k, Data& d, int n) { float r; k.sumOfSquaresFloat (d.pa, &r, uint32_t (n)); benchmark::DoNotOptimize (r); }, CVN_BASELINE_CALL (float r = sumOfSquares (d.pa, n); benchmark::DoNotOptimize (r)) },
        { "complexMultiplyAccumulateFloat", [] (const CVNSIMD& k, Data& d, int n) { k.complexMultiplyAccumulateFloat (d.pa, d.pb, d.pc, d.pd, d.pe, d.pf, uint32_t (n)); }, CVN_BASELINE_CALL (complexMac (d.pa, d.pb, d.pc, d.pd, d.pe, d.pf, n)) },
        { "firDecimateFloat32taps", [] (const CVNSIMD& k, Data& d, int n) { k.firDecimateFloat (d.pa, 2, d.pb, firTaps, d.pd, uint32_t (n)); }, CVN_BASELINE_CALL (fir (d.pa, d.pb, firTaps, d.pd, n)) },
        { "polynomialFloat4", [] (const CVNSIMD& k, Data& d, int n) { k.polynomialFloat (d.pa, poly, 4, d.pd, uint32_t (n)); }, CVN_BASELINE_CALL (polynomial (d.pa, poly, d.pd, n)) },
        { "biquadCascadeFloat4", [] (const CVNSIMD& k, Data& d, int n) { float z[8] = {}; k.biquadCascadeFloat (d.pd, uint32_t (n), coefficients, z, 4); }, CVN_BASELINE_CALL (float z[8] = {}; biquad (d.pd, n, coefficients, z, 4)) },
        { "tableLookupExtrapolatedFloat", [] (const CVNSIMD& k, Data& d, int n) { k.tableLookupExtrapolatedFloat (d.pa, 2048.0f, 2048.0f, d.table.data(), 4097, d.pd, uint32_t (n)); }, CVN_BASELINE_CALL (lookup (d.pa, 2048.0f, 2048.0f, d.table.data(), 4097, d.pd, n)) },
        { "sortIndicesFloat", [] (const CVNSIMD& k, Data& d, int n) { static std::vector<int32_t> idx (8192); k.sortIndicesFloat (d.pa, idx.data(), uint32_t (n), true); benchmark::DoNotOptimize (idx.data()); }, nullptr },
    };
    return list;
}

// Kernel and baseline share this one loop, so both carry the same overhead around the call apart
// from the baseline's switch on the variant.
void runBench (benchmark::State& state, const Entry& entry, CVNSIMDVariant variant, bool useBaseline, bool aligned)
{
    // Must come before any call into the variant: its instructions would stop the process on a
    // processor that lacks them.
    if (! isSIMDVariantSupported (variant))
    {
        state.SkipWithError ("variant not supported by this processor");
        return;
    }
    const int n = int (state.range (0));
    // Built once per run and outside the timed loop, so allocation and random numbers do not
    // count.
    Data data (n, aligned);
    const auto& kernels = getSIMDVariant (variant);
    for (auto _ : state)
    {
        // The branch and the std::function call are paid once per pass. They weigh most at n = 16
        // and are spread over 4096 elements at the largest size.
        if (useBaseline)
            entry.baseline (variant, data, n);
        else
            entry.kernel (kernels, data, n);
        // Makes the compiler treat the output arrays as read here, so it cannot drop the stores of
        // a pass that the next one overwrites.
        benchmark::ClobberMemory();
    }
    // Counts elements in billions; the rate turned upside down is then nanoseconds per element. A
    // million passes at n = 256 are 0.256 billion elements, so 0.0128 s gives 0.05.
    state.counters["ns/elem"] = benchmark::Counter (double (state.iterations()) * n * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs before main, like any initialiser at namespace scope. Twelve entries have both halves and
// the sort has one, so 25 × 5 variants × 2 alignments make 250 benchmarks, each at three sizes.
const bool registered = []
{
    const CVNSIMDVariant variants[] = { CVNSIMDVariant::SSE41, CVNSIMDVariant::AVX, CVNSIMDVariant::AVXFMA, CVNSIMDVariant::AVX2FMA, CVNSIMDVariant::AVX512F };
    for (const auto& entry : entries())
        for (auto variant : variants)
            for (bool aligned : { true, false })
                for (bool baseline : { false, true })
                {
                    // Calling an empty std::function throws, so an entry without a baseline gets
                    // only its kernel benchmark.
                    if (baseline && ! entry.baseline)
                        continue;
                    // The parts follow the order of the loops, with the variant's name in the
                    // middle: Kernel/addFloat/.../aligned/loop-O3. The library appends the size,
                    // so a filter can pick out any of them.
                    const std::string name = std::string ("Kernel/") + entry.name + "/" + getSIMDVariantName (variant)
                                           + (aligned ? "/aligned" : "/unaligned") + (baseline ? "/loop-O3" : "/kernel");
                    // entry is itself a reference, so this capture refers to the element of the
                    // static list and stays valid after the loop. The other three are loop
                    // variables and have to be copied.
                    benchmark::RegisterBenchmark (name.c_str(), [&entry, variant, baseline, aligned] (benchmark::State& s) { runBench (s, entry, variant, baseline, aligned); })
                        ->Arg (16)->Arg (256)->Arg (4096);
                }
    return true;
}();
} // namespace

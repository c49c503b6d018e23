// The layer's FFTs against a direct DFT in long double.

#include "platform/ipp/ipp.h"
#include "platform/ipp/ippFFTW.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
    using Spectrum = std::vector<std::complex<long double>>;

    // Evaluates the DFT sum term by term, O(n²), so its result owes nothing to the FFT code under
    // test. An empty im stands for an all-zero imaginary part, which is how the real-input tests
    // call it. No 1/n factor is applied in either direction, so callers that test a scaling flag
    // must multiply the reference themselves.
    template <typename T>
    Spectrum naiveDft (const std::vector<T>& re, const std::vector<T>& im, bool inverse)
    {
        const auto n = re.size();
        Spectrum out (n);
        const long double sign = inverse ? 1.0L : -1.0L;
        const long double pi = 3.141592653589793238462643383279502884L;
        for (std::size_t k = 0; k < n; ++k)
        {
            std::complex<long double> sum = 0;
            for (std::size_t j = 0; j < n; ++j)
            {
                // Reducing k * j modulo n drops whole turns before the multiplication by pi,
                // keeping the angle below one turn and its rounding error small. For n = 1024 and
                // k = j = 1023 the product 1046529 reduces to 1, so the angle is 2π/1024 instead
                // of that plus 1022 full turns.
                const long double angle = sign * 2.0L * pi * static_cast<long double> ((k * j) % n) / static_cast<long double> (n);
                sum += std::complex<long double> (re[j], im.empty() ? 0 : im[j]) * std::polar (1.0L, angle);
            }
            out[k] = sum;
        }
        return out;
    }

    // The fixed seed makes a failure repeatable. Values are drawn as double and then cast, so the
    // float and double runs of a typed test see the same signal up to rounding. Callers that need
    // two independent arrays, such as real and imaginary parts, must pass different seeds.
    template <typename T>
    std::vector<T> randomSignal (std::size_t n, unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        std::vector<T> v (n);
        for (auto& x : v)
            x = static_cast<T> (dist (gen));
        return v;
    }

    // Memory from ippsMalloc has to go back through ippsFree, not delete, hence the custom
    // deleter. unique_ptr skips the deleter for null, so an empty Memory is fine.
    struct Freer { void operator() (void* p) const { ippsFree (p); } };
    using Memory = std::unique_ptr<Ipp8u, Freer>;

    // Maps a sample type to the real-input entry points, so one typed test body can drive both
    // precisions. The primary template is only declared: a type other than float or double fails
    // to compile.
    template <typename T> struct Real;
    template <> struct Real<float>
    {
        using Spec = IppsFFTSpec_R_32f;
        static constexpr auto getSize = ippsFFTGetSize_R_32f;
        static constexpr auto init = ippsFFTInit_R_32f;
        static constexpr auto forward = ippsFFTFwd_RToPerm_32f;
        static constexpr auto inverse = ippsFFTInv_PermToR_32f;
    };
    template <> struct Real<double>
    {
        using Spec = IppsFFTSpec_R_64f;
        static constexpr auto getSize = ippsFFTGetSize_R_64f;
        static constexpr auto init = ippsFFTInit_R_64f;
        static constexpr auto forward = ippsFFTFwd_RToPerm_64f;
        static constexpr auto inverse = ippsFFTInv_PermToR_64f;
    };
    // The same mapping for complex transforms on split data, where real and imaginary parts are
    // separate arrays. It has the same member names as Real, which is what lets Transform accept
    // either one.
    template <typename T> struct Cplx;
    template <> struct Cplx<float>
    {
        using Spec = IppsFFTSpec_C_32f;
        static constexpr auto getSize = ippsFFTGetSize_C_32f;
        static constexpr auto init = ippsFFTInit_C_32f;
        static constexpr auto forward = ippsFFTFwd_CToC_32f;
        static constexpr auto inverse = ippsFFTInv_CToC_32f;
    };
    template <> struct Cplx<double>
    {
        using Spec = IppsFFTSpec_C_64f;
        static constexpr auto getSize = ippsFFTGetSize_C_64f;
        static constexpr auto init = ippsFFTInit_C_64f;
        static constexpr auto forward = ippsFFTFwd_CToC_64f;
        static constexpr auto inverse = ippsFFTInv_CToC_64f;
    };

    // Runs the set-up sequence the API demands: ask for sizes, allocate, then initialise a
    // specification in that memory. The object must outlive each call that uses spec, because spec
    // is the pointer init hands back for specMemory and is not freed separately. Orders are base-2
    // logarithms, so order 9 means 512 points.
    template <typename Api>
    struct Transform
    {
        Memory specMemory, work;
        const typename Api::Spec* spec = nullptr;

        Transform (int order, int flag = IPP_FFT_NODIV_BY_ANY)
        {
            int specSize = 0, specBufferSize = 0, bufferSize = 0;
            // EXPECT rather than ASSERT, since ASSERT's early return is not usable in a
            // constructor. A failed set-up is therefore reported but the test carries on.
            EXPECT_EQ (Api::getSize (order, flag, ippAlgHintAccurate, &specSize, &specBufferSize, &bufferSize), ippStsNoErr);
            specMemory.reset (ippsMalloc_8u (specSize));
            // A reported size of zero leaves work null, and the tests then pass that null on as
            // the work pointer.
            if (bufferSize > 0)
                work.reset (ippsMalloc_8u (bufferSize));
            typename Api::Spec* s = nullptr;
            EXPECT_EQ (Api::init (&s, order, flag, ippAlgHintAccurate, specMemory.get(), nullptr), ippStsNoErr);
            spec = s;
        }
    };

    // Error allowed per unit of signal. Unscaled outputs can grow with the length, so most callers
    // multiply by n: at 1024 points that gives about 0.02 for float and 1e-9 for double.
    template <typename T> double tolerance() { return std::is_same_v<T, float> ? 2e-5 : 1e-12; }

    // The fixture holds no state; it exists so that each TYPED_TEST below is instantiated once for
    // float and once for double, with TypeParam naming the precision.
    template <typename T>
    class IppFFT : public ::testing::Test {};
    using Precisions = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (IppFFT, Precisions);
}

TEST (IppCore, ReportsTheVersionTheDspChecks)
{
    EXPECT_EQ (ippInit(), ippStsNoErr);
    const auto* v = ippGetLibVersion();
    // ASSERT, because the next lines dereference the pointer.
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->major, 2021);
    EXPECT_EQ (v->minor, 7);
}

// Sizes such as 1 and 3 show that the 64-byte alignment does not depend on the request being a
// multiple of 64. Zero and negative lengths must yield null, and freeing null must simply return.
TEST (IppCore, MallocIsAlignedAndRefusesNonPositiveSizes)
{
    for (int n : { 1, 3, 64, 1000 })
    {
        Memory m (ippsMalloc_8u (n));
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (m.get()) % 64, 0u);
    }
    EXPECT_EQ (ippsMalloc_8u (0), nullptr);
    EXPECT_EQ (ippsMalloc_64f (-4), nullptr);
    ippsFree (nullptr);
}

// Perm layout packs the n/2 + 1 distinct bins of a real signal into n values. Bins 0 and n/2 are
// purely real, so they share the first two slots; the others follow as pairs. For n = 8 the order
// is R0, R4, R1, I1, R2, I2, R3, I3.
TYPED_TEST (IppFFT, RealForwardGivesPermLayoutOfTheDft)
{
    using T = TypeParam;
    for (int order : { 1, 2, 3, 5, 8, 10 })
    {
        const std::size_t n = std::size_t { 1 } << order;
        Transform<Real<T>> fft (order);
        const auto x = randomSignal<T> (n, 7 + static_cast<unsigned> (order));
        const auto ref = naiveDft (x, std::vector<T> {}, false);

        std::vector<T> perm (n);
        ASSERT_EQ (Real<T>::forward (x.data(), perm.data(), fft.spec, fft.work.get()), ippStsNoErr);

        const double tol = tolerance<T>() * static_cast<double> (n);
        EXPECT_NEAR (perm[0], static_cast<double> (ref[0].real()), tol);
        EXPECT_NEAR (perm[1], static_cast<double> (ref[n / 2].real()), tol) << "order " << order;
        // For order 1 this loop is empty: n / 2 is 1, and the two slots checked above are the
        // whole spectrum.
        for (std::size_t k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR (perm[2 * k], static_cast<double> (ref[k].real()), tol) << "bin " << k;
            EXPECT_NEAR (perm[2 * k + 1], static_cast<double> (ref[k].imag()), tol) << "bin " << k;
        }
    }
}

// Forward followed by inverse returns the input times n unless a flag divides it out. Both halves
// use the same signal, so the flag given to Transform is the only difference between them.
TYPED_TEST (IppFFT, RealRoundTripIsScaledByNOnlyWhenAsked)
{
    using T = TypeParam;
    const int order = 9;
    // Must stay equal to 1 << order, as the buffers are sized from n while the plan is sized from
    // order.
    const std::size_t n = 512;
    const auto x = randomSignal<T> (n, 3);

    Transform<Real<T>> unscaled (order);
    std::vector<T> perm (n), back (n);
    Real<T>::forward (x.data(), perm.data(), unscaled.spec, unscaled.work.get());
    Real<T>::inverse (perm.data(), back.data(), unscaled.spec, unscaled.work.get());
    // The values here reach 512 in magnitude, so the tolerance is multiplied by n. After the
    // scaled round trip they are back within -1 to 1, and the plain tolerance applies.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (back[i], x[i] * static_cast<T> (n), tolerance<T>() * n);

    Transform<Real<T>> scaled (order, IPP_FFT_DIV_INV_BY_N);
    Real<T>::forward (x.data(), perm.data(), scaled.spec, scaled.work.get());
    Real<T>::inverse (perm.data(), back.data(), scaled.spec, scaled.work.get());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (back[i], x[i], tolerance<T>());
}

TYPED_TEST (IppFFT, RealTransformAcceptsUnalignedAndInPlaceBuffers)
{
    using T = TypeParam;
    const std::size_t n = 64;
    Transform<Real<T>> fft (6);
    const auto x = randomSignal<T> (n, 11);
    std::vector<T> ref (n);
    Real<T>::forward (x.data(), ref.data(), fft.spec, fft.work.get());

    // The extra element lets the data start one sample past the beginning of the vector. That
    // offset is 4 or 8 bytes, so the data cannot sit on a 16-byte boundary if the vector itself
    // does.
    std::vector<T> shifted (n + 1);
    std::copy (x.begin(), x.end(), shifted.begin() + 1);
    // Source and destination are the same shifted address, so a single call covers both the
    // misaligned and the in-place case. The result is compared with the out-of-place run above.
    Real<T>::forward (shifted.data() + 1, shifted.data() + 1, fft.spec, fft.work.get());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (shifted[i + 1], ref[i], tolerance<T>() * n);
}

TYPED_TEST (IppFFT, ComplexSplitMatchesDftBothDirections)
{
    using T = TypeParam;
    // Order 0 is the one-point transform, whose output equals its input. It is the smallest length
    // the complex tests ask for.
    for (int order : { 0, 1, 4, 7 })
    {
        const std::size_t n = std::size_t { 1 } << order;
        Transform<Cplx<T>> fft (order);
        // Different seeds keep the two parts distinct, so an implementation that swapped them
        // would not match the reference.
        const auto re = randomSignal<T> (n, 21);
        const auto im = randomSignal<T> (n, 22);
        for (bool inverse : { false, true })
        {
            const auto ref = naiveDft (re, im, inverse);
            std::vector<T> ore (n), oim (n);
            // Both entry points have the same signature, so the direction can be chosen as a
            // function pointer and the checks written once.
            const auto f = inverse ? Cplx<T>::inverse : Cplx<T>::forward;
            ASSERT_EQ (f (re.data(), im.data(), ore.data(), oim.data(), fft.spec, fft.work.get()), ippStsNoErr);
            for (std::size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR (ore[k], static_cast<double> (ref[k].real()), tolerance<T>() * n);
                EXPECT_NEAR (oim[k], static_cast<double> (ref[k].imag()), tolerance<T>() * n);
            }

            // In place gives the same.
            auto ire = re, iim = im;
            f (ire.data(), iim.data(), ire.data(), iim.data(), fft.spec, fft.work.get());
            for (std::size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR (ire[k], ore[k], tolerance<T>() * n);
                EXPECT_NEAR (iim[k], oim[k], tolerance<T>() * n);
            }
        }
    }
}

// Each size query has one bad argument and is otherwise valid, so the status identifies its cause.
// An order of 40 would mean 2^40 points, more than a 32-bit int length can express.
TEST (IppFFTErrors, BadArgumentsGiveStatusesNotCrashes)
{
    int a = 0, b = 0, c = 0;
    EXPECT_EQ (ippsFFTGetSize_R_32f (-1, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate, &a, &b, &c), ippStsFftOrderErr);
    EXPECT_EQ (ippsFFTGetSize_R_32f (40, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate, &a, &b, &c), ippStsFftOrderErr);
    EXPECT_EQ (ippsFFTGetSize_C_64f (4, 3, ippAlgHintAccurate, &a, &b, &c), ippStsFftFlagErr);
    EXPECT_EQ (ippsFFTGetSize_C_64f (4, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate, nullptr, &b, &c), ippStsNullPtrErr);

    // A complex plan handed to a real transform is refused.
    Transform<Cplx<float>> complexFft (3);
    std::vector<float> x (8), y (8), work (64);
    // The cast removes the type difference the compiler would have caught, so the mismatch can
    // only be detected from the contents of the specification. All pointers are non-null, which
    // rules out the null-pointer status.
    EXPECT_EQ (ippsFFTFwd_RToPerm_32f (x.data(), y.data(), reinterpret_cast<const IppsFFTSpec_R_32f*> (complexFft.spec),
                                       reinterpret_cast<Ipp8u*> (work.data())),
               ippStsContextMatchErr);
}

// The input is a unit impulse at sample 0, whose DFT is 1 + 0i in each bin. The expected result is
// therefore known without running the slow reference in the threads.
TEST (IppFFTThreads, ConcurrentSetUpAndUseAgree)
{
    // Several threads plan the same and different sizes at once; the planner is
    // serialised inside the layer.
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized while they run, so
    // no lock is needed. The counts are read after the joins.
    std::vector<int> failures (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int order = 4; order < 12; ++order)
            {
                // Even threads use orders 4 to 11 and odd threads 5 to 12. At any one time,
                // threads may be planning the same length as some of the others and twice or half
                // the length of the rest.
                Transform<Real<double>> fft (order + (t % 2));
                const std::size_t n = std::size_t { 1 } << (order + (t % 2));
                std::vector<double> x (n, 0.0), y (n);
                x[0] = 1.0;
                // Both arms are cast to void so the conditional has one type. If the specification
                // is null, y stays at zero and the loop below counts further failures.
                fft.spec != nullptr ? (void) Real<double>::forward (x.data(), y.data(), fft.spec, fft.work.get()) : (void) ++failures[t];
                // Starts at 2 because y[1] holds the real part of bin n/2, not an imaginary part.
                // It is 1 for an impulse, so the check for zero on y[k + 1] would reject it at k =
                // 0.
                for (std::size_t k = 2; k < n; k += 2)
                    if (std::abs (y[k] - 1.0) > 1e-12 || std::abs (y[k + 1]) > 1e-12)
                        ++failures[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ (f, 0);
}

TEST (IppSignal, FlipInterleaveConvert)
{
    std::vector<double> v { 1, 2, 3, 4, 5 };
    EXPECT_EQ (ippsFlip_64f_I (v.data(), 5), ippStsNoErr);
    EXPECT_EQ (v, (std::vector<double> { 5, 4, 3, 2, 1 }));

    const float re[] = { 1, 2 }, im[] = { 3, 4 };
    float out[4] = {};
    ippsRealToCplx_32f (re, im, out, 2);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[1], 3.0f);
    EXPECT_EQ (out[2], 2.0f);
    EXPECT_EQ (out[3], 4.0f);

    // Lengths past the vector width, with a tail; a missing half is zeros.
    for (int n : { 4, 7, 11 })
    {
        // Outputs start at -1 so that a real slot the call never wrote is noticed: the expected
        // real parts are 0.5 or more for float and 0.25 or more for double.
        std::vector<float> fr (n), fi (n), fo (2 * n, -1.0f);
        std::vector<double> dr (n), di (n), dout (2 * n, -1.0);
        for (int i = 0; i < n; ++i)
        {
            fr[i] = float (i) + 0.5f;
            fi[i] = -float (i);
            dr[i] = double (i) + 0.25;
            di[i] = -double (i) - 0.75;
        }
        ASSERT_EQ (ippsRealToCplx_32f (fr.data(), fi.data(), fo.data(), n), ippStsNoErr);
        ASSERT_EQ (ippsRealToCplx_64f (dr.data(), di.data(), dout.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (fo[2 * i], fr[i]) << n;
            EXPECT_EQ (fo[2 * i + 1], fi[i]) << n;
            EXPECT_EQ (dout[2 * i], dr[i]) << n;
            EXPECT_EQ (dout[2 * i + 1], di[i]) << n;
        }
        // fo still holds the imaginary parts of the previous call, -1, -2 and so on, so from the
        // second value onwards a zero here must have been written by this call.
        ASSERT_EQ (ippsRealToCplx_32f (fr.data(), nullptr, fo.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (fo[2 * i + 1], 0.0f) << n;
    }

    // 0.1 has no exact binary form, so the first value checks that narrowing rounds to the nearest
    // float, the same value as the literal 0.1f. The second, -2.5, is exact in both types.
    const double d[] = { 0.1, -2.5 };
    float f[2];
    ippsConvert_64f32f (d, f, 2);
    EXPECT_EQ (f[0], 0.1f);
    EXPECT_EQ (f[1], -2.5f);
}

namespace
{
    // Entry points for complex data stored as re, im pairs. There is no Spec here because these
    // functions take the same specification and work area as the split ones, so tests pair them
    // with a Transform<Cplx<T>>.
    template <typename T> struct Interleaved;
    template <> struct Interleaved<float>
    {
        using Value = Ipp32fc;
        static constexpr auto forward = ippsFFTFwd_CToC_32fc;
        static constexpr auto inverse = ippsFFTInv_CToC_32fc;
    };
    template <> struct Interleaved<double>
    {
        using Value = Ipp64fc;
        static constexpr auto forward = ippsFFTFwd_CToC_64fc;
        static constexpr auto inverse = ippsFFTInv_CToC_64fc;
    };

    /** n complex values in layer-allocated (aligned) memory, or one real part past such
        an address (aligned for no vector width). */
    template <typename T>
    struct ComplexArray
    {
        using Value = typename Interleaved<T>::Value;
        // Declared before values because members are initialised in declaration order and values
        // is computed from this pointer. values owns nothing and dies with memory.
        Memory memory;
        Value* values;

        // One spare element leaves room for the shift. With float and n = 256, 257 * 8 = 2056
        // bytes are allocated and the shifted array ends at 4 + 2048 = 2052. The contents are not
        // initialised, so inputs must be filled in before a transform reads them.
        ComplexArray (std::size_t n, bool misaligned)
            : memory (ippsMalloc_8u (static_cast<int> ((n + 1) * sizeof (Value)))),
              values (reinterpret_cast<Value*> (memory.get() + (misaligned ? sizeof (T) : 0))) {}
    };

    // Gives the factor a flag applies in one direction, for multiplying the unscaled reference.
    // For n = 4, the square-root flag gives 0.5 both ways, the forward flag gives 0.25 forward and
    // 1 inverse, and the no-division flag gives 1 both ways.
    template <typename T>
    double flagScale (int flag, bool inverse, std::size_t n)
    {
        const double size = static_cast<double> (n);
        if (flag == IPP_FFT_DIV_BY_SQRTN)
            return 1.0 / std::sqrt (size);
        return flag == (inverse ? IPP_FFT_DIV_INV_BY_N : IPP_FFT_DIV_FWD_BY_N) ? 1.0 / size : 1.0;
    }
}

TYPED_TEST (IppFFT, InterleavedComplexMatchesTheDftWithEveryScaling)
{
    using T = TypeParam;
    using Api = Interleaved<T>;
    for (int flag : { IPP_FFT_NODIV_BY_ANY, IPP_FFT_DIV_FWD_BY_N, IPP_FFT_DIV_INV_BY_N, IPP_FFT_DIV_BY_SQRTN })
        for (int order : { 0, 1, 2, 5, 9 })
        {
            SCOPED_TRACE (testing::Message() << "flag " << flag << ", order " << order);
            const std::size_t n = std::size_t { 1 } << order;
            Transform<Cplx<T>> fft (order, flag);
            const auto re = randomSignal<T> (n, 31 + static_cast<unsigned> (order));
            const auto im = randomSignal<T> (n, 41 + static_cast<unsigned> (order));
            ComplexArray<T> src (n, false), dst (n, false);
            // Filled once and used for both directions, so the forward run must leave src intact
            // for the inverse check to mean anything. The exact comparison at the end of each pass
            // verifies that.
            for (std::size_t i = 0; i < n; ++i)
                src.values[i] = { re[i], im[i] };

            for (bool inverse : { false, true })
            {
                const auto ref = naiveDft (re, im, inverse);
                const double s = flagScale<T> (flag, inverse, n);
                const auto f = inverse ? Api::inverse : Api::forward;
                ASSERT_EQ (f (src.values, dst.values, fft.spec, fft.work.get()), ippStsNoErr);
                for (std::size_t k = 0; k < n; ++k)
                {
                    EXPECT_NEAR (dst.values[k].re, static_cast<double> (ref[k].real()) * s, tolerance<T>() * n) << "bin " << k;
                    EXPECT_NEAR (dst.values[k].im, static_cast<double> (ref[k].imag()) * s, tolerance<T>() * n) << "bin " << k;
                }
                // Out of place, the source is left alone.
                for (std::size_t i = 0; i < n; ++i)
                {
                    ASSERT_EQ (src.values[i].re, re[i]);
                    ASSERT_EQ (src.values[i].im, im[i]);
                }
            }
        }
}

TYPED_TEST (IppFFT, InterleavedComplexGivesTheSameValuesInEveryPlacement)
{
    // One plan serves every placement: in place and misaligned arrays go through the work
    // area, so they must give exactly the values of the direct run, and so must the split
    // transform, which runs the same plan.
    using T = TypeParam;
    using Api = Interleaved<T>;
    const int order = 8;
    const std::size_t n = 256;
    // Dividing only on the inverse means the two directions cover both cases with one plan: a
    // factor of 1 forward and 1/256 inverse.
    Transform<Cplx<T>> fft (order, IPP_FFT_DIV_INV_BY_N);
    const auto re = randomSignal<T> (n, 51);
    const auto im = randomSignal<T> (n, 52);

    for (bool inverse : { false, true })
    {
        SCOPED_TRACE (inverse ? "inverse" : "forward");
        const auto f = inverse ? Api::inverse : Api::forward;
        // The split transform supplies the reference values. Comparing with it, rather than with
        // the DFT, is what allows the exact equality checks below.
        std::vector<T> splitRe (n), splitIm (n);
        (inverse ? Cplx<T>::inverse : Cplx<T>::forward) (re.data(), im.data(), splitRe.data(), splitIm.data(), fft.spec, fft.work.get());

        struct Placement { bool srcOff, dstOff, inPlace; };
        // The first four placements are each combination of aligned and shifted arrays out of
        // place; the last two run in place, aligned and then shifted. In place, the output is src
        // itself, so dstOff has no effect on where the result lands.
        for (const Placement p : { Placement { false, false, false }, Placement { true, false, false }, Placement { false, true, false },
                                   Placement { true, true, false }, Placement { false, false, true }, Placement { true, true, true } })
        {
            SCOPED_TRACE (testing::Message() << "src off " << p.srcOff << ", dst off " << p.dstOff << ", in place " << p.inPlace);
            // Rebuilt for each placement, since an in-place run overwrites its input.
            ComplexArray<T> src (n, p.srcOff), other (n, p.dstOff);
            for (std::size_t i = 0; i < n; ++i)
                src.values[i] = { re[i], im[i] };
            auto* out = p.inPlace ? src.values : other.values;
            ASSERT_EQ (f (src.values, out, fft.spec, fft.work.get()), ippStsNoErr);
            for (std::size_t k = 0; k < n; ++k)
            {
                ASSERT_EQ (out[k].re, splitRe[k]) << "bin " << k;
                ASSERT_EQ (out[k].im, splitIm[k]) << "bin " << k;
            }
        }
    }
}

// Compares a run with an explicit factor against a plain run of the same plan. The factor 0.25 is
// a power of two, so the multiplication is exact and equality can be demanded. The scaled output
// is also misaligned, while the plain one is aligned.
TYPED_TEST (IppFFT, InterleavedScaledTransformMultipliesEveryOutput)
{
    using T = TypeParam;
    using Value = typename Interleaved<T>::Value;
    const std::size_t n = 64;
    Transform<Cplx<T>> fft (6);
    ComplexArray<T> src (n, false), plain (n, false), scaled (n, true);
    const auto re = randomSignal<T> (n, 61);
    for (std::size_t i = 0; i < n; ++i)
        src.values[i] = { re[i], -re[n - 1 - i] };
    for (bool inverse : { false, true })
    {
        (inverse ? Interleaved<T>::inverse : Interleaved<T>::forward) (src.values, plain.values, fft.spec, fft.work.get());
        const Value* in = src.values;
        ASSERT_EQ (corvane::ipp::fftComplexScaled (inverse, in, scaled.values, T (0.25), fft.spec, fft.work.get()), ippStsNoErr);
        for (std::size_t k = 0; k < n; ++k)
        {
            EXPECT_EQ (scaled.values[k].re, plain.values[k].re * T (0.25));
            EXPECT_EQ (scaled.values[k].im, plain.values[k].im * T (0.25));
        }
    }
}

TEST (IppFFTErrors, InterleavedTransformsRefuseMissingArraysAndOtherSpecifications)
{
    Transform<Cplx<float>> fft (3);
    Transform<Real<float>> realFft (3);
    std::vector<Ipp32fc> x (8), y (8);
    // Each of the first four calls nulls a different argument and keeps the rest valid, so each
    // pointer is shown to be required, the work area included. The last call passes a real
    // specification with its own work area, leaving the kind of specification as the only thing
    // wrong.
    for (const auto f : { ippsFFTFwd_CToC_32fc, ippsFFTInv_CToC_32fc })
    {
        EXPECT_EQ (f (nullptr, y.data(), fft.spec, fft.work.get()), ippStsNullPtrErr);
        EXPECT_EQ (f (x.data(), nullptr, fft.spec, fft.work.get()), ippStsNullPtrErr);
        EXPECT_EQ (f (x.data(), y.data(), nullptr, fft.work.get()), ippStsNullPtrErr);
        EXPECT_EQ (f (x.data(), y.data(), fft.spec, nullptr), ippStsNullPtrErr);
        EXPECT_EQ (f (x.data(), y.data(), reinterpret_cast<const IppsFFTSpec_C_32f*> (realFft.spec), realFft.work.get()),
                   ippStsContextMatchErr);
    }
    // The double-precision functions are separate entry points, so a missing destination and a
    // foreign specification are tried on them too.
    Transform<Cplx<double>> fft64 (3);
    Transform<Real<double>> realFft64 (3);
    std::vector<Ipp64fc> u (8), v (8);
    for (const auto f : { ippsFFTFwd_CToC_64fc, ippsFFTInv_CToC_64fc })
    {
        EXPECT_EQ (f (u.data(), nullptr, fft64.spec, fft64.work.get()), ippStsNullPtrErr);
        EXPECT_EQ (f (u.data(), v.data(), reinterpret_cast<const IppsFFTSpec_C_64f*> (realFft64.spec), realFft64.work.get()),
                   ippStsContextMatchErr);
    }
}

TEST (IppFFTWisdom, MeasuredPlansFromWisdomMatchTheDft)
{
    // Wisdom for the problems the layer plans (aligned, out of place), as the system's
    // wisdom file would hold it: the layer then plans from it rather than by estimate.
    // (Under ctest each test runs in a process of its own, so no plan of these lengths
    // was made before.)
    const std::vector<int> orders { 6, 7 };
    {
        // FFTW's planner works on global state and is not thread-safe, so direct use of it here
        // holds the layer's own lock. The enclosing braces release it before the transforms below
        // are set up: a std::mutex is not recursive, and locking it again on this thread would
        // deadlock.
        const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
        for (int order : orders)
        {
            const int n = 1 << order;
            // Room for n + 2 complex values, enough for each plan made here: with n = 64 that is
            // 132 floats, where a complex transform needs 128 and the real one's output 66. Two
            // separate fftwf_malloc blocks make the problems aligned and out of place. Measuring
            // may overwrite both arrays, which is harmless because their contents are never used.
            auto* a = static_cast<float*> (fftwf_malloc (sizeof (float) * 2 * (size_t (n) + 2)));
            auto* b = static_cast<float*> (fftwf_malloc (sizeof (float) * 2 * (size_t (n) + 2)));
            auto* ca = reinterpret_cast<fftwf_complex*> (a);
            auto* cb = reinterpret_cast<fftwf_complex*> (b);
            // The first pass measures and so accumulates wisdom. The second plans the same
            // problems with FFTW_WISDOM_ONLY, which returns null when no wisdom applies, and so
            // proves that the first pass left some behind.
            for (unsigned flags : { unsigned (FFTW_MEASURE), unsigned (FFTW_MEASURE | FFTW_WISDOM_ONLY) })
            {
                const fftwf_plan plans[] = { fftwf_plan_dft_r2c_1d (n, a, cb, flags | FFTW_PRESERVE_INPUT),
                                             fftwf_plan_dft_c2r_1d (n, ca, b, flags),
                                             fftwf_plan_dft_1d (n, ca, cb, FFTW_FORWARD, flags),
                                             fftwf_plan_dft_1d (n, ca, cb, FFTW_BACKWARD, flags) };
                for (auto* p : plans)
                {
                    EXPECT_NE (p, nullptr) << "order " << order << (flags & FFTW_WISDOM_ONLY ? ": no wisdom" : "");
                    // EXPECT_NE does not stop the test, so the check keeps a null plan away from
                    // fftwf_destroy_plan and lets the two frees run. Destroying a plan does not
                    // discard its wisdom.
                    if (p != nullptr)
                        fftwf_destroy_plan (p);
                }
            }
            fftwf_free (a);
            fftwf_free (b);
        }
    }

    for (int order : orders)
    {
        const std::size_t n = std::size_t { 1 } << order;
        const double tol = tolerance<float>() * double (n);
        // Wisdom outlives the plans that produced it, so it is still available when this
        // specification is created. The checks are the same as for other plans: perm layout,
        // unscaled round trip and split complex, within the usual float tolerance.
        Transform<Real<float>> real (order);
        const auto x = randomSignal<float> (n, 31);
        const auto ref = naiveDft (x, std::vector<float> {}, false);
        std::vector<float> perm (n), back (n);
        ASSERT_EQ (Real<float>::forward (x.data(), perm.data(), real.spec, real.work.get()), ippStsNoErr);
        EXPECT_NEAR (perm[0], double (ref[0].real()), tol);
        EXPECT_NEAR (perm[1], double (ref[n / 2].real()), tol);
        for (std::size_t k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR (perm[2 * k], double (ref[k].real()), tol) << "bin " << k;
            EXPECT_NEAR (perm[2 * k + 1], double (ref[k].imag()), tol) << "bin " << k;
        }
        ASSERT_EQ (Real<float>::inverse (perm.data(), back.data(), real.spec, real.work.get()), ippStsNoErr);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR (back[i], x[i] * float (n), tol) << "sample " << i;

        Transform<Cplx<float>> complex (order);
        const auto re = randomSignal<float> (n, 32), im = randomSignal<float> (n, 33);
        for (bool inverse : { false, true })
        {
            const auto cref = naiveDft (re, im, inverse);
            std::vector<float> ore (n), oim (n);
            const auto f = inverse ? Cplx<float>::inverse : Cplx<float>::forward;
            ASSERT_EQ (f (re.data(), im.data(), ore.data(), oim.data(), complex.spec, complex.work.get()), ippStsNoErr);
            for (std::size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR (ore[k], double (cref[k].real()), tol) << "bin " << k;
                EXPECT_NEAR (oim[k], double (cref[k].imag()), tol) << "bin " << k;
            }
        }
    }
}

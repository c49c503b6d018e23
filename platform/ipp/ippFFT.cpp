// FFTs over FFTW. Plans are made once per (transform, precision, length,
// alignment, placement) for the life of the process and shared by every
// plan; a plan only holds pointers to them, so freeing its
// memory (ippsFree) is all its owner has to do.

#include "platform/ipp/ippFFT.h"
#include "platform/ipp/ippFFTW.h"
#include "platform/ipp/ippSignal.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <fftw3.h>
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>

namespace corvane::ipp
{
    // The one lock for making FFTW plans, as FFTW's planner is not thread safe; running a finished
    // plan needs no lock. The mutex is made on the first call, so code that runs during static
    // initialisation can use it too.
    std::mutex& fftwPlannerMutex() noexcept
    {
        static std::mutex mutex;
        return mutex;
    }
}

namespace
{
    // 2^24 points: the largest whose work buffers still have an int byte count.
    constexpr int maxOrder = 24;
    constexpr std::size_t workAlignment = 64;

    // Rounds up to whole 64-byte blocks: 32 gives 64, 64 stays 64 and 100 gives 128. This keeps
    // the second half of a complex work buffer aligned like the first.
    std::size_t alignedBytes (std::size_t bytes) noexcept
    {
        return (bytes + workAlignment - 1) / workAlignment * workAlignment;
    }

    // Left without a body, so a type other than float or double fails to compile. The two
    // specialisations give the templates below one set of names for FFTW's single and double
    // precision libraries.
    template <typename T> struct Fftw;

    template <> struct Fftw<float>
    {
        using Plan = fftwf_plan;
        using Complex = fftwf_complex;
        static void* malloc (std::size_t n) { return fftwf_malloc (n); }
        static void free (void* p) { fftwf_free (p); }
        static void importSystemWisdom() { fftwf_import_system_wisdom(); }
        static int alignmentOf (const float* p) { return fftwf_alignment_of (const_cast<float*> (p)); }
        static Plan r2c (int n, float* in, Complex* out, unsigned f) { return fftwf_plan_dft_r2c_1d (n, in, out, f); }
        static Plan c2r (int n, Complex* in, float* out, unsigned f) { return fftwf_plan_dft_c2r_1d (n, in, out, f); }
        static Plan dft (int n, Complex* in, Complex* out, int sign, unsigned f) { return fftwf_plan_dft_1d (n, in, out, sign, f); }
        // FFTW's new-array calls take non-const input, hence the const_cast. The caller's data is
        // still left unchanged, because forward real plans are made with FFTW_PRESERVE_INPUT.
        static void execR2c (Plan p, const float* in, Complex* out) { fftwf_execute_dft_r2c (p, const_cast<float*> (in), out); }
        // An inverse real transform may overwrite its input, so callers pass the work buffer here
        // and not their own array.
        static void execC2r (Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
        static void execDft (Plan p, Complex* in, Complex* out) { fftwf_execute_dft (p, in, out); }
    };

    template <> struct Fftw<double>
    {
        using Plan = fftw_plan;
        using Complex = fftw_complex;
        static void* malloc (std::size_t n) { return fftw_malloc (n); }
        static void free (void* p) { fftw_free (p); }
        static void importSystemWisdom() { fftw_import_system_wisdom(); }
        static int alignmentOf (const double* p) { return fftw_alignment_of (const_cast<double*> (p)); }
        static Plan r2c (int n, double* in, Complex* out, unsigned f) { return fftw_plan_dft_r2c_1d (n, in, out, f); }
        static Plan c2r (int n, Complex* in, double* out, unsigned f) { return fftw_plan_dft_c2r_1d (n, in, out, f); }
        static Plan dft (int n, Complex* in, Complex* out, int sign, unsigned f) { return fftw_plan_dft_1d (n, in, out, sign, f); }
        static void execR2c (Plan p, const double* in, Complex* out) { fftw_execute_dft_r2c (p, const_cast<double*> (in), out); }
        static void execC2r (Plan p, Complex* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
        static void execDft (Plan p, Complex* in, Complex* out) { fftw_execute_dft (p, in, out); }
    };

    // Real plans come aligned (variant 0) and unaligned (1) for the caller's
    // arrays; complex plans run in place on the aligned work buffer, where the
    // split arrays are interleaved (FFTW's new-array execution of split plans
    // would tie callers to the real-to-imaginary distance planned with).
    enum PlanKind { forwardReal = 0, inverseReal = 1, forwardComplex = 2, inverseComplex = 3 };

    // Keeps each plan from its first request on and hands out the same handle to later ones. There
    // is one cache per precision, so the key needs only kind, order and variant.
    template <typename T>
    class PlanCache
    {
    public:
        using Plan = typename Fftw<T>::Plan;

        /** Null when FFTW cannot plan (out of memory). Caller holds no lock. */
        Plan get (PlanKind kind, int order, int variant)
        {
            // Held for the search, the reading of wisdom and the planning alike: two threads
            // asking for the same new length get one plan, and neither enters the planner while
            // the other is in it.
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            const auto key = std::make_tuple (static_cast<int> (kind), order, variant);
            if (const auto found = plans.find (key); found != plans.end())
                return found->second;

            if (! wisdomRead)
            {
                // Measured plans where the machine has them: the system's wisdom (as its
                // administrator made it with fftw-wisdom / fftwf-wisdom), read once.
                Fftw<T>::importSystemWisdom();
                wisdomRead = true;
            }
            const auto plan = make (kind, order, variant);
            // A failure is not stored, so a later request tries again.
            if (plan != nullptr)
                plans.emplace (key, plan);
            return plan;
        }

        static PlanCache& instance()
        {
            // Never destroyed: plans stay valid for specifications that outlive
            // static destruction, and stay reachable for leak checkers.
            static auto* cache = new PlanCache();
            return *cache;
        }

    private:
        // Makes one out-of-place plan. FFTW lets a plan run on other arrays only if they are
        // separate where the planned ones were separate, and as well aligned unless FFTW_UNALIGNED
        // was given. Changing a or b here therefore changes what the transforms below may pass in.
        static Plan make (PlanKind kind, int order, int variant)
        {
            using F = Fftw<T>;
            const int n = 1 << order;
            const bool unaligned = (variant & 1) != 0;
            const unsigned shape = (unaligned ? FFTW_UNALIGNED : 0u) | (kind == forwardReal ? FFTW_PRESERVE_INPUT : 0u);

            // Scratch arrays only for the planner; neither FFTW_ESTIMATE nor a plan from
            // wisdom touches them.
            const auto bytes = static_cast<std::size_t> (n + 2) * sizeof (T) * 2;
            // Room for n + 2 complex values, enough for every kind: with n = 8 a complex plan
            // needs 8, and the half spectrum of a real one 5. The deleters free both arrays on
            // every way out.
            const std::unique_ptr<void, void (*) (void*)> a (F::malloc (bytes), F::free);
            const std::unique_ptr<void, void (*) (void*)> b (F::malloc (bytes), F::free);
            if (a == nullptr || b == nullptr)
                return nullptr;

            auto* ta = static_cast<T*> (a.get());
            auto* tb = static_cast<T*> (b.get());
            const auto plan = [&] (unsigned flags) -> Plan
            {
                switch (kind)
                {
                    case forwardReal: return F::r2c (n, ta, reinterpret_cast<typename F::Complex*> (tb), flags);
                    case inverseReal: return F::c2r (n, reinterpret_cast<typename F::Complex*> (ta), tb, flags);
                    case forwardComplex: return F::dft (n, reinterpret_cast<typename F::Complex*> (ta), reinterpret_cast<typename F::Complex*> (tb), FFTW_FORWARD, flags);
                    case inverseComplex: return F::dft (n, reinterpret_cast<typename F::Complex*> (ta), reinterpret_cast<typename F::Complex*> (tb), FFTW_BACKWARD, flags);
                }
                return nullptr;
            };
            // Measuring here would take 0.1 to 0.4 s a length (while an instance is built,
            // in every process) for gains that vary from run to run on a loaded machine:
            // measured plans come from wisdom only, estimated ones otherwise.
            if (const auto measured = plan (FFTW_MEASURE | FFTW_WISDOM_ONLY | shape))
                return measured;
            // Reached when wisdom has nothing for this transform, as FFTW_WISDOM_ONLY then returns
            // null. An estimate needs no timing runs.
            return plan (FFTW_ESTIMATE | shape);
        }

        // Specifications hold bare copies of these handles, so entries must not be destroyed or
        // replaced.
        std::map<std::tuple<int, int, int>, Plan> plans;
        bool wisdomRead = false;
    };

    // Tells a real specification from a complex one, so a transform can refuse the wrong kind, and
    // also one that init did not finish.
    constexpr Ipp32u realMagic = 0x43564e52;    // "CVNR"
    constexpr Ipp32u complexMagic = 0x43564e43; // "CVNC"

    // What an opaque IppsFFTSpec pointer really points at. init fills it inside the caller's
    // memory and the transforms only read it, so threads can share one as long as each brings its
    // own work buffer. It owns nothing that needs releasing.
    template <typename T>
    struct Spec
    {
        Ipp32u magic;
        int order;
        int length;
        T forwardScale;
        T inverseScale;
        // Real: [0] aligned, [1] unaligned caller arrays. Complex: [0] only.
        typename Fftw<T>::Plan plans[2];
        typename Fftw<T>::Plan inversePlans[2];
    };

    bool validFlag (int flag) noexcept
    {
        return flag == IPP_FFT_NODIV_BY_ANY || flag == IPP_FFT_DIV_FWD_BY_N
               || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN;
    }

    // Tells the caller how much memory init and the transforms need, with slack for moving each
    // start up to an aligned address. No separate init buffer is called for, hence the 0. For a
    // float transform of order 3 the work buffer is (4 + 1) * 2 * 4 + 64 = 104 bytes when real and
    // 2 * 64 + 64 = 192 when complex.
    template <typename T>
    IppStatus getSize (bool real, int order, int flag, int* specSize, int* specBufferSize, int* bufferSize) noexcept
    {
        if (specSize == nullptr || specBufferSize == nullptr || bufferSize == nullptr)
            return ippStsNullPtrErr;
        if (order < 0 || order > maxOrder)
            return ippStsFftOrderErr;
        if (! validFlag (flag))
            return ippStsFftFlagErr;

        *specSize = static_cast<int> (sizeof (Spec<T>) + alignof (Spec<T>));
        *specBufferSize = 0;
        // Real transforms go through FFTW's half spectrum (N/2 + 1 complex values).
        const auto length = std::size_t { 1 } << order;
        // Complex transforms run out of place between two interleaved halves.
        const auto bytes = real ? (length / 2 + 1) * 2 * sizeof (T) : 2 * alignedBytes (length * 2 * sizeof (T));
        *bufferSize = static_cast<int> (bytes + workAlignment);
        return ippStsNoErr;
    }

    // Builds the specification at the first suitably aligned address in memory and sets specOut
    // only on full success. The caller frees the block it allocated, not the pointer stored in
    // specOut, which may lie a few bytes further on.
    template <typename T>
    IppStatus init (void** specOut, bool real, int order, int flag, Ipp8u* memory) noexcept
    {
        if (specOut == nullptr || memory == nullptr)
            return ippStsNullPtrErr;
        if (order < 0 || order > maxOrder)
            return ippStsFftOrderErr;
        if (! validFlag (flag))
            return ippStsFftFlagErr;

        auto address = reinterpret_cast<std::uintptr_t> (memory);
        // Moves up by at most alignof - 1 bytes, which getSize has added: with an alignment of 8,
        // address 1003 becomes 1008.
        address = (address + alignof (Spec<T>) - 1) / alignof (Spec<T>) * alignof (Spec<T>);
        auto* spec = reinterpret_cast<Spec<T>*> (address);
        *spec = {};

        spec->order = order;
        spec->length = 1 << order;
        const T n = static_cast<T> (spec->length);
        // With n = 16, division by N gives 1/16 in the chosen direction and 1 in the other, and
        // the square-root mode gives 1/4 in both, so a round trip restores the input. Without
        // division it comes back 16 times as large.
        spec->forwardScale = flag == IPP_FFT_DIV_FWD_BY_N ? T (1) / n : flag == IPP_FFT_DIV_BY_SQRTN ? T (1) / std::sqrt (n) : T (1);
        spec->inverseScale = flag == IPP_FFT_DIV_INV_BY_N ? T (1) / n : flag == IPP_FFT_DIV_BY_SQRTN ? T (1) / std::sqrt (n) : T (1);

        auto& cache = PlanCache<T>::instance();
        // The cache's map can throw on allocation, and this function is noexcept: an exception
        // that got out would end the process.
        try
        {
            if (real)
            {
                // Both variants are fetched now, so that the transforms can choose by address
                // without planning.
                for (int v = 0; v < 2; ++v)
                {
                    spec->plans[v] = cache.get (forwardReal, order, v);
                    spec->inversePlans[v] = cache.get (inverseReal, order, v);
                    if (spec->plans[v] == nullptr || spec->inversePlans[v] == nullptr)
                        return ippStsNoMemErr;
                }
            }
            else
            {
                spec->plans[0] = cache.get (forwardComplex, order, 0);
                spec->inversePlans[0] = cache.get (inverseComplex, order, 0);
                if (spec->plans[0] == nullptr || spec->inversePlans[0] == nullptr)
                    return ippStsNoMemErr;
            }
        }
        catch (...)
        {
            return ippStsNoMemErr;
        }

        // Written last. Until here the zeroing above leaves magic at 0, so a specification whose
        // plans failed is refused by every transform.
        spec->magic = real ? realMagic : complexMagic;
        *specOut = spec;
        return ippStsNoErr;
    }

    template <typename T>
    bool aligned (const T* p) noexcept { return Fftw<T>::alignmentOf (p) == 0; }

    template <typename T>
    void scale (T* data, int n, T factor) noexcept
    {
        if (factor != T (1))
            for (int i = 0; i < n; ++i)
                data[i] *= factor;
    }

    // Skips up to 63 bytes to reach a 64-byte boundary; getSize has added 64 for this.
    template <typename T>
    typename Fftw<T>::Complex* workArea (Ipp8u* buffer) noexcept
    {
        auto address = reinterpret_cast<std::uintptr_t> (buffer);
        address = (address + workAlignment - 1) / workAlignment * workAlignment;
        return reinterpret_cast<typename Fftw<T>::Complex*> (address);
    }

    // Forward real transform into IPP's Perm order, which packs the n/2 + 1 bins into n values.
    // For n = 8 dst gets R0, R4, R1, I1, R2, I2, R3, I3. The two imaginary parts left out, I0 and
    // I4, are zero for real input. dst may be src, since the spectrum is built in the work buffer
    // first.
    template <typename T>
    IppStatus forwardPerm (const T* src, T* dst, const void* specMemory, Ipp8u* buffer) noexcept
    {
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (src == nullptr || dst == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != realMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        // One point has no separate Nyquist bin, and n - 2 below would be negative.
        if (n == 1)
        {
            dst[0] = src[0] * spec->forwardScale;
            return ippStsNoErr;
        }

        auto* work = workArea<T> (buffer);
        Fftw<T>::execR2c (spec->plans[aligned (src) ? 0 : 1], src, work);

        const T* half = reinterpret_cast<const T*> (work);
        std::memmove (dst + 2, half + 2, static_cast<std::size_t> (n - 2) * sizeof (T));
        dst[0] = half[0];
        // half[n] is the real part of bin n/2, which takes the place of bin 0's zero imaginary
        // part.
        dst[1] = half[n];
        scale (dst, n, spec->forwardScale);
        return ippStsNoErr;
    }

    // Undoes forwardPerm: unpacks src into the half spectrum FFTW reads, then transforms into dst.
    // All of src is copied before dst is written, so both may be the same array.
    template <typename T>
    IppStatus inversePerm (const T* src, T* dst, const void* specMemory, Ipp8u* buffer) noexcept
    {
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (src == nullptr || dst == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != realMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        if (n == 1)
        {
            dst[0] = src[0] * spec->inverseScale;
            return ippStsNoErr;
        }

        auto* work = workArea<T> (buffer);
        T* half = reinterpret_cast<T*> (work);
        std::memcpy (half + 2, src + 2, static_cast<std::size_t> (n - 2) * sizeof (T));
        half[0] = src[0];
        // The packed form has no room for the imaginary parts of bins 0 and n/2; both have to be
        // set to 0, as the work buffer holds whatever the last call left.
        half[1] = 0;
        half[n] = src[1];
        half[n + 1] = 0;
        Fftw<T>::execC2r (spec->inversePlans[aligned (dst) ? 0 : 1], work, dst);
        scale (dst, n, spec->inverseScale);
        return ippStsNoErr;
    }

    // Interleaved -> split with a scale (below), and split -> interleaved.
    void deinterleave (const float* src, float* re, float* im, int n, float s) noexcept;
    // Both overloads are declared ahead of the templates because a call with float or double
    // arguments finds only functions already visible where the template is defined.
    void deinterleave (const double* src, double* re, double* im, int n, double s) noexcept;
    void interleave (const float* re, const float* im, float* dst, int n) noexcept { ippsRealToCplx_32f (re, im, dst, n); }
    void interleave (const double* re, const double* im, double* dst, int n) noexcept { ippsRealToCplx_64f (re, im, dst, n); }

    // Like forwardPerm, but with real and imaginary parts in arrays of n/2 values each. For n = 8,
    // re gets R0 to R3 and im gets R4, I1, I2, I3.
    template <typename T>
    IppStatus forwardSplit (const T* src, T* re, T* im, const void* specMemory, Ipp8u* buffer) noexcept
    {
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (src == nullptr || re == nullptr || im == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != realMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        if (n == 1)
            return ippStsNoErr; // no bins below N/2

        auto* work = workArea<T> (buffer);
        Fftw<T>::execR2c (spec->plans[aligned (src) ? 0 : 1], src, work);

        const T* half = reinterpret_cast<const T*> (work);
        const T s = spec->forwardScale;
        // Bin 0's imaginary part is zero: the Nyquist value takes its place.
        deinterleave (half, re, im, n / 2, s);
        // Has to follow deinterleave, which writes bin 0's own imaginary part to im[0]. half[n]
        // lies past the n values that call read, so it is scaled here.
        im[0] = half[n] * s;
        return ippStsNoErr;
    }

    // Takes the layout forwardSplit gives. scaleBy multiplies the specification's inverse factor,
    // so the caller's gain and the normalisation cost one pass.
    template <typename T>
    IppStatus inverseSplit (const T* re, const T* im, T* dst, T scaleBy, const void* specMemory, Ipp8u* buffer) noexcept
    {
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (re == nullptr || im == nullptr || dst == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != realMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        if (n == 1)
        {
            dst[0] = T (0);
            return ippStsNoErr;
        }

        auto* work = workArea<T> (buffer);
        T* half = reinterpret_cast<T*> (work);
        interleave (re, im, half, n / 2);
        // interleave has put the Nyquist value from im[0] into bin 0's imaginary slot; that slot
        // is cleared and the value goes to its own bin at half[n].
        half[1] = 0;
        half[n] = im[0];
        half[n + 1] = 0;
        Fftw<T>::execC2r (spec->inversePlans[aligned (dst) ? 0 : 1], work, dst);
        scale (dst, n, scaleBy * spec->inverseScale);
        return ippStsNoErr;
    }

    // Interleaved -> split with the transform's scale, on SSE2 (the x86-64 baseline).
    void deinterleave (const float* src, float* re, float* im, int n, float s) noexcept
    {
        const __m128 k = _mm_set1_ps (s);
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            // a holds r0 i0 r1 i1 and b holds r2 i2 r3 i3. The first shuffle picks the even
            // places, r0 r1 r2 r3, the second the odd ones, i0 i1 i2 i3. The stores are unaligned
            // because re and im are the caller's arrays.
            const __m128 a = _mm_loadu_ps (src + 2 * i), b = _mm_loadu_ps (src + 2 * i + 4);
            _mm_storeu_ps (re + i, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), k));
            _mm_storeu_ps (im + i, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), k));
        }
        // Takes what is left when n is not a multiple of 4: for n = 2 the loop above does nothing
        // and both values are done here.
        for (; i < n; ++i)
        {
            re[i] = src[2 * i] * s;
            im[i] = src[2 * i + 1] * s;
        }
    }

    void deinterleave (const double* src, double* re, double* im, int n, double s) noexcept
    {
        const __m128d k = _mm_set1_pd (s);
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const __m128d a = _mm_loadu_pd (src + 2 * i), b = _mm_loadu_pd (src + 2 * i + 2);
            _mm_storeu_pd (re + i, _mm_mul_pd (_mm_unpacklo_pd (a, b), k));
            _mm_storeu_pd (im + i, _mm_mul_pd (_mm_unpackhi_pd (a, b), k));
        }
        // The callers pass powers of two, so this is reached only with n = 1.
        for (; i < n; ++i)
        {
            re[i] = src[2 * i] * s;
            im[i] = src[2 * i + 1] * s;
        }
    }

    // Interleaves the split source into the first half of the work buffer, transforms into the
    // second half and splits the result with its scale. The plan never sees the caller's arrays,
    // so they need no alignment and the destination may be the source.
    template <typename T>
    IppStatus complexTransform (bool inverse, const T* sre, const T* sim, T* dre, T* dim, const void* specMemory, Ipp8u* buffer,
                                T extraScale = T (1)) noexcept
    {
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (sre == nullptr || sim == nullptr || dre == nullptr || dim == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != complexMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        auto* work = workArea<T> (buffer);
        T* w = reinterpret_cast<T*> (work);
        // The second half starts on a whole 64-byte block: for n = 4 in float the data take 32
        // bytes, but result starts 64 bytes on.
        auto* result = reinterpret_cast<typename Fftw<T>::Complex*> (reinterpret_cast<Ipp8u*> (work) + alignedBytes (static_cast<std::size_t> (n) * 2 * sizeof (T)));
        interleave (sre, sim, w, n);
        Fftw<T>::execDft (inverse ? spec->inversePlans[0] : spec->plans[0], work, result);
        deinterleave (reinterpret_cast<const T*> (result), dre, dim, n, extraScale * (inverse ? spec->inverseScale : spec->forwardScale));
        return ippStsNoErr;
    }
}

namespace
{
    // One rounding per value whatever the vector width, so the kernels' widest set serves.
    void scaleValues (const float* x, float s, float* dst, int n) noexcept { simdDispatcher->scaleFloat (x, s, dst, n); }
    void scaleValues (const double* x, double s, double* dst, int n) noexcept { simdDispatcher->scaleDouble (x, s, dst, n); }

    // The complex plans were made out of place on arrays aligned as FFTW's own: arrays
    // like that (the ones ippsMalloc and the DSP library's arrays give), source and
    // destination apart, run the plan as they are; any other goes through the work area.
    template <typename T>
    IppStatus interleavedTransform (bool inverse, const T* src, T* dst, const void* specMemory, Ipp8u* buffer,
                                    T extraScale = T (1)) noexcept
    {
        using Complex = typename Fftw<T>::Complex;
        const auto* spec = static_cast<const Spec<T>*> (specMemory);
        if (src == nullptr || dst == nullptr || spec == nullptr || buffer == nullptr)
            return ippStsNullPtrErr;
        if (spec->magic != complexMagic)
            return ippStsContextMatchErr;

        const int n = spec->length;
        const auto bytes = static_cast<std::size_t> (n) * 2 * sizeof (T);
        auto* work = workArea<T> (buffer);
        auto* second = reinterpret_cast<Complex*> (reinterpret_cast<Ipp8u*> (work) + alignedBytes (bytes));

        Complex* in = reinterpret_cast<Complex*> (const_cast<T*> (src));
        // The plan needs separate, aligned arrays. If src is also dst, or is not aligned, its copy
        // in the first half of the work buffer is read instead.
        if (src == dst || ! aligned (src))
        {
            std::memcpy (work, src, bytes);
            in = work;
        }
        const bool direct = aligned (dst);
        // An unaligned dst gets its result by way of the second half, which is separate from
        // either input chosen above.
        Complex* out = direct ? reinterpret_cast<Complex*> (dst) : second;
        // Out of place, FFTW leaves a complex transform's input as it was.
        Fftw<T>::execDft (inverse ? spec->inversePlans[0] : spec->plans[0], in, out);

        const T s = extraScale * (inverse ? spec->inverseScale : spec->forwardScale);
        const T* result = direct ? dst : reinterpret_cast<const T*> (second);
        // Scaling also moves the values from second to dst, so the plain copy is needed only for a
        // factor of 1. With that factor and an aligned dst the result is already in place. The
        // count is 2 * n because each complex value is two numbers.
        if (s != T (1))
            scaleValues (result, s, dst, 2 * n);
        else if (! direct)
            std::memcpy (dst, result, bytes);
        return ippStsNoErr;
    }

    const float* values (const Ipp32fc* p) noexcept { return reinterpret_cast<const float*> (p); }
    const double* values (const Ipp64fc* p) noexcept { return reinterpret_cast<const double*> (p); }
    float* values (Ipp32fc* p) noexcept { return reinterpret_cast<float*> (p); }
    double* values (Ipp64fc* p) noexcept { return reinterpret_cast<double*> (p); }
}

// The algorithm hint is ignored. a, b and c receive the sizes of the specification, the init
// buffer and the work buffer.
IppStatus ippsFFTGetSize_R_32f (int order, int flag, IppHintAlgorithm, int* a, int* b, int* c) noexcept { return getSize<float> (true, order, flag, a, b, c); }
IppStatus ippsFFTGetSize_R_64f (int order, int flag, IppHintAlgorithm, int* a, int* b, int* c) noexcept { return getSize<double> (true, order, flag, a, b, c); }
IppStatus ippsFFTGetSize_C_32f (int order, int flag, IppHintAlgorithm, int* a, int* b, int* c) noexcept { return getSize<float> (false, order, flag, a, b, c); }
IppStatus ippsFFTGetSize_C_64f (int order, int flag, IppHintAlgorithm, int* a, int* b, int* c) noexcept { return getSize<double> (false, order, flag, a, b, c); }

// The last argument, the init buffer, is not used, in keeping with the size of 0 that getSize
// reports, so it may be null.
IppStatus ippsFFTInit_R_32f (IppsFFTSpec_R_32f** s, int order, int flag, IppHintAlgorithm, Ipp8u* mem, Ipp8u*) noexcept
{
    return init<float> (reinterpret_cast<void**> (s), true, order, flag, mem);
}
IppStatus ippsFFTInit_R_64f (IppsFFTSpec_R_64f** s, int order, int flag, IppHintAlgorithm, Ipp8u* mem, Ipp8u*) noexcept
{
    return init<double> (reinterpret_cast<void**> (s), true, order, flag, mem);
}
IppStatus ippsFFTInit_C_32f (IppsFFTSpec_C_32f** s, int order, int flag, IppHintAlgorithm, Ipp8u* mem, Ipp8u*) noexcept
{
    return init<float> (reinterpret_cast<void**> (s), false, order, flag, mem);
}
IppStatus ippsFFTInit_C_64f (IppsFFTSpec_C_64f** s, int order, int flag, IppHintAlgorithm, Ipp8u* mem, Ipp8u*) noexcept
{
    return init<double> (reinterpret_cast<void**> (s), false, order, flag, mem);
}

IppStatus ippsFFTFwd_RToPerm_32f (const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept { return forwardPerm (src, dst, spec, buffer); }
IppStatus ippsFFTFwd_RToPerm_64f (const Ipp64f* src, Ipp64f* dst, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept { return forwardPerm (src, dst, spec, buffer); }
IppStatus ippsFFTInv_PermToR_32f (const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept { return inversePerm (src, dst, spec, buffer); }
IppStatus ippsFFTInv_PermToR_64f (const Ipp64f* src, Ipp64f* dst, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept { return inversePerm (src, dst, spec, buffer); }

// These calls leave extraScale at 1, so only the flag given to init scales the result.
IppStatus ippsFFTFwd_CToC_32f (const Ipp32f* sr, const Ipp32f* si, Ipp32f* dr, Ipp32f* di, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept { return complexTransform (false, sr, si, dr, di, spec, b); }
IppStatus ippsFFTFwd_CToC_64f (const Ipp64f* sr, const Ipp64f* si, Ipp64f* dr, Ipp64f* di, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept { return complexTransform (false, sr, si, dr, di, spec, b); }
IppStatus ippsFFTInv_CToC_32f (const Ipp32f* sr, const Ipp32f* si, Ipp32f* dr, Ipp32f* di, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept { return complexTransform (true, sr, si, dr, di, spec, b); }
IppStatus ippsFFTInv_CToC_64f (const Ipp64f* sr, const Ipp64f* si, Ipp64f* dr, Ipp64f* di, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept { return complexTransform (true, sr, si, dr, di, spec, b); }

IppStatus ippsFFTFwd_CToC_32fc (const Ipp32fc* s, Ipp32fc* d, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept { return interleavedTransform (false, values (s), values (d), spec, b); }
IppStatus ippsFFTFwd_CToC_64fc (const Ipp64fc* s, Ipp64fc* d, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept { return interleavedTransform (false, values (s), values (d), spec, b); }
IppStatus ippsFFTInv_CToC_32fc (const Ipp32fc* s, Ipp32fc* d, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept { return interleavedTransform (true, values (s), values (d), spec, b); }
IppStatus ippsFFTInv_CToC_64fc (const Ipp64fc* s, Ipp64fc* d, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept { return interleavedTransform (true, values (s), values (d), spec, b); }

namespace corvane::ipp
{
    IppStatus fftForwardRealToSplit (const Ipp32f* src, Ipp32f* re, Ipp32f* im, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept { return forwardSplit (src, re, im, spec, buffer); }
    IppStatus fftForwardRealToSplit (const Ipp64f* src, Ipp64f* re, Ipp64f* im, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept { return forwardSplit (src, re, im, spec, buffer); }
    IppStatus fftInverseSplitToReal (const Ipp32f* re, const Ipp32f* im, Ipp32f* dst, Ipp32f s, const IppsFFTSpec_R_32f* spec, Ipp8u* buffer) noexcept { return inverseSplit (re, im, dst, s, spec, buffer); }
    IppStatus fftInverseSplitToReal (const Ipp64f* re, const Ipp64f* im, Ipp64f* dst, Ipp64f s, const IppsFFTSpec_R_64f* spec, Ipp8u* buffer) noexcept { return inverseSplit (re, im, dst, s, spec, buffer); }
}

namespace corvane::ipp
{
    // Folds the caller's factor s into the transform's own, which saves a second pass. With
    // IPP_FFT_DIV_INV_BY_N, n = 16 and s = 2, the inverse multiplies by 2 / 16 = 0.125.
    IppStatus fftComplexScaled (bool inverse, const Ipp32f* sr, const Ipp32f* si, Ipp32f* dr, Ipp32f* di, Ipp32f s, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept
    {
        return complexTransform (inverse, sr, si, dr, di, spec, b, s);
    }
    IppStatus fftComplexScaled (bool inverse, const Ipp64f* sr, const Ipp64f* si, Ipp64f* dr, Ipp64f* di, Ipp64f s, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept
    {
        return complexTransform (inverse, sr, si, dr, di, spec, b, s);
    }
    // For interleaved arrays the product of both factors is tested: when it is exactly 1,
    // interleavedTransform skips the scaling.
    IppStatus fftComplexScaled (bool inverse, const Ipp32fc* src, Ipp32fc* dst, Ipp32f s, const IppsFFTSpec_C_32f* spec, Ipp8u* b) noexcept
    {
        return interleavedTransform (inverse, values (src), values (dst), spec, b, s);
    }
    IppStatus fftComplexScaled (bool inverse, const Ipp64fc* src, Ipp64fc* dst, Ipp64f s, const IppsFFTSpec_C_64f* spec, Ipp8u* b) noexcept
    {
        return interleavedTransform (inverse, values (src), values (dst), spec, b, s);
    }
}

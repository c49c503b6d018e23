// The FFT wrapper beside FFTW used directly for the same length and the same
// split packed spectrum layout.

#include "dsp/library/CVNArray.h"
#include "dsp/library/vCVN_FFT.h"
#include "platform/ipp/ippFFTW.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <mutex>

namespace
{
    // Times the wrapper's real-to-complex transform. The transform object and its arrays are built
    // before the timed loop, so their setup is not measured.
    void BM_WrapperRealForward (benchmark::State& state)
    {
        const auto n = static_cast<unsigned> (state.range (0));
        vCVN_FFT::Fwd_RtoC<float> fft (n);
        // n real samples give n/2 + 1 bins, but the first and the last are purely real. Packing
        // those two into one slot lets re and im hold n/2 values each, 128 for n = 256.
        CVNArray<float> in (n), re (n / 2), im (n / 2);
        // A repeatable test signal from 0 to 0.999: i = 1 gives 0.919 and i = 2 gives 0.838. The
        // product stays within 32 bits up to the largest n, 16384.
        for (unsigned i = 0; i < n; ++i)
            in[i] = static_cast<float> ((i * 7919u) % 1000u) * 0.001f;
        for (auto _ : state)
        {
            fft (in.data(), re.data(), im.data());
            // Together with the clobber below, this makes the compiler treat the output as read,
            // so it can't drop the transform as dead work.
            benchmark::DoNotOptimize (re.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * n);
    }

    // The baseline for the wrapper's forward transform. The repacking into split arrays sits
    // inside the timed loop, because the wrapper's call delivers that layout too.
    void BM_RawFFTWRealForward (benchmark::State& state)
    {
        const auto n = static_cast<unsigned> (state.range (0));
        CVNArray<float> in (n), re (n / 2), im (n / 2);
        // FFTW's own layout needs all n/2 + 1 bins, 129 for n = 256. This memory comes from FFTW's
        // allocator and must go back through fftwf_free.
        auto* out = fftwf_alloc_complex (n / 2 + 1);
        fftwf_plan plan;
        {
            // FFTW's planner works on global state, so planning and destroying take the shared
            // mutex. Executing a plan needs no lock, and the inner scope releases it before timing
            // starts.
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            // The plan is bound to these two arrays, so they must stay in place until it is
            // destroyed. Preserving the input lets every iteration transform the same signal.
            plan = fftwf_plan_dft_r2c_1d (static_cast<int> (n), in.data(), out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }
        for (unsigned i = 0; i < n; ++i)
            in[i] = static_cast<float> ((i * 7919u) % 1000u) * 0.001f;
        for (auto _ : state)
        {
            fftwf_execute (plan);
            // The same split packed layout the wrapper gives.
            re[0] = out[0][0];
            // The bin at n/2 is real for real input, so it takes the im[0] slot that the first
            // bin's zero imaginary part would waste.
            im[0] = out[n / 2][0];
            // Starts at 1 because slot 0 already holds the two real bins.
            for (unsigned k = 1; k < n / 2; ++k)
            {
                re[k] = out[k][0];
                im[k] = out[k][1];
            }
            benchmark::DoNotOptimize (re.data());
            benchmark::ClobberMemory();
        }
        {
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            fftwf_destroy_plan (plan);
        }
        fftwf_free (out);
        state.SetItemsProcessed (state.iterations() * n);
    }

    // Times the wrapper's inverse on a constant spectrum, set once and passed again on every
    // iteration.
    void BM_WrapperRealInverse (benchmark::State& state)
    {
        const auto n = static_cast<unsigned> (state.range (0));
        vCVN_FFT::Inv_CtoR<float> fft (n);
        CVNArray<float> out (n), re (n / 2), im (n / 2);
        re.fill (0.5f);
        im.fill (0.25f);
        for (auto _ : state)
        {
            fft (re.data(), im.data(), out.data());
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * n);
    }

    // The baseline for the inverse. Unpacking the spectrum and scaling the result are timed along
    // with the transform.
    void BM_RawFFTWRealInverse (benchmark::State& state)
    {
        const auto n = static_cast<unsigned> (state.range (0));
        CVNArray<float> out (n), re (n / 2), im (n / 2);
        re.fill (0.5f);
        im.fill (0.25f);
        auto* half = fftwf_alloc_complex (n / 2 + 1);
        fftwf_plan plan;
        {
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            plan = fftwf_plan_dft_c2r_1d (static_cast<int> (n), half, out.data(), FFTW_ESTIMATE);
        }
        // FFTW's transforms are unnormalised: forward then inverse multiplies a signal by n. For n
        // = 256 the factor is 0.00390625.
        const float scale = 1.0f / static_cast<float> (n);
        for (auto _ : state)
        {
            // Undoes the packing: re[0] is the first bin and im[0] the one at n/2, both with a
            // zero imaginary part. The refill must happen on every iteration, since a
            // complex-to-real plan may overwrite its input.
            half[0][0] = re[0];
            half[0][1] = 0;
            half[n / 2][0] = im[0];
            half[n / 2][1] = 0;
            for (unsigned k = 1; k < n / 2; ++k)
            {
                half[k][0] = re[k];
                half[k][1] = im[k];
            }
            fftwf_execute (plan);
            for (unsigned i = 0; i < n; ++i)
                out[i] *= scale;
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        {
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            fftwf_destroy_plan (plan);
        }
        fftwf_free (half);
        state.SetItemsProcessed (state.iterations() * n);
    }

    // Times the wrapper's double-precision complex transform. Complex input has no redundant half,
    // so all four arrays hold n values and nothing is packed.
    void BM_WrapperComplexForward (benchmark::State& state)
    {
        const auto n = static_cast<unsigned> (state.range (0));
        vCVN_FFT::Fwd_CtoC<double> fft (n);
        CVNArray<double> re (n), im (n), outRe (n), outIm (n);
        re.fill (0.5);
        for (auto _ : state)
        {
            fft (re.data(), im.data(), outRe.data(), outIm.data());
            benchmark::DoNotOptimize (outRe.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * n);
    }

    void BM_RawFFTWComplexForward (benchmark::State& state)
    {
        // Split arrays in and out, as the wrapper takes them.
        const auto n = static_cast<unsigned> (state.range (0));
        CVNArray<double> re (n), im (n), outRe (n), outIm (n);
        re.fill (0.5);
        fftw_plan plan;
        {
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            // One dimension of length n with a stride of 1 on both input and output, as real and
            // imaginary parts lie in separate contiguous arrays.
            fftw_iodim dim { static_cast<int> (n), 1, 1 };
            // Zero outer dimensions with a null list mean a single transform. The split interface
            // takes no direction: this argument order is the forward one, and swapping real and
            // imaginary arrays would give the inverse.
            plan = fftw_plan_guru_split_dft (1, &dim, 0, nullptr, re.data(), im.data(), outRe.data(), outIm.data(), FFTW_ESTIMATE);
        }
        for (auto _ : state)
        {
            fftw_execute (plan);
            benchmark::DoNotOptimize (outRe.data());
            benchmark::ClobberMemory();
        }
        {
            const std::lock_guard<std::mutex> lock (corvane::ipp::fftwPlannerMutex());
            fftw_destroy_plan (plan);
        }
        state.SetItemsProcessed (state.iterations() * n);
    }
}

// Each benchmark runs at 256, 1024, 4096 and 16384. The lengths are even, which the n/2 packing
// relies on.
BENCHMARK (BM_WrapperRealForward)->RangeMultiplier (4)->Range (256, 16384);
BENCHMARK (BM_RawFFTWRealForward)->RangeMultiplier (4)->Range (256, 16384);
BENCHMARK (BM_WrapperRealInverse)->RangeMultiplier (4)->Range (256, 16384);
BENCHMARK (BM_RawFFTWRealInverse)->RangeMultiplier (4)->Range (256, 16384);
BENCHMARK (BM_WrapperComplexForward)->RangeMultiplier (4)->Range (256, 16384);
BENCHMARK (BM_RawFFTWComplexForward)->RangeMultiplier (4)->Range (256, 16384);

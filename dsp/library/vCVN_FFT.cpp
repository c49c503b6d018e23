/*
 * Builds power-of-two FFT set-ups on IPP and runs them through four small function objects. The
 * FFTData constructor asks for the sizes, allocates, initialises the plan and only then takes
 * ownership, so a failure at any step unwinds cleanly. The transform objects then use that plan
 * and its single work buffer on each call. The plan itself is unscaled; the inverse operators
 * supply the 1/N factor.
 */
#include "dsp/library/vCVN_FFT.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippFFTW.h"

#include <new>
#include <stdexcept>

namespace vCVN_FFT
{
    namespace
    {
        constexpr int noScaling = IPP_FFT_NODIV_BY_ANY;
        constexpr int accurate = ippAlgHintAccurate;

        // Copies the highest set bit of n - 1 into every lower bit, then adds one: 5 gives 4, then
        // 7, then 8, while 8 gives 7 and returns to 8. For n = 0 the subtraction wraps to all ones
        // and the result is 0.
        unsigned nextPowerOfTwo (unsigned n) noexcept
        {
            unsigned v = n - 1;
            v |= v >> 1;
            v |= v >> 2;
            v |= v >> 4;
            v |= v >> 8;
            v |= v >> 16;
            return v + 1;
        }

        // Holds a block during construction and frees it if a later step throws. take() hands the
        // pointer over and leaves null behind, so the block is not freed twice.
        struct IppMemory
        {
            Ipp8u* p = nullptr;
            ~IppMemory() { ippsFree (p); }
            Ipp8u* take() noexcept { return std::exchange (p, nullptr); }
        };

        Ipp8u* allocate (int bytes)
        {
            auto* p = ippsMalloc_8u (bytes);
            if (p == nullptr)
                throw std::bad_alloc();
            return p;
        }
    }

    template <typename T>
    FFTDataBase<T>::FFTDataBase (unsigned n)
    {
        // Zero needs its own test, since nextPowerOfTwo (0) is 0 and would match n.
        const unsigned pow2 = nextPowerOfTwo (n);
        if (n == 0 || pow2 != n)
            throw std::runtime_error ("vCVN_FFT: FFT length is not a power of two");

        length = static_cast<int> (n);
        // Counts the halvings down to 1, which is log2 of n: 8, 4, 2, 1 gives order 3, and length
        // 1 gives order 0.
        int o = 0;
        for (unsigned v = n; v > 1; v >>= 1)
            ++o;
        order = o;
    }

    template <typename T>
    FFTDataBase<T>::~FFTDataBase()
    {
        if (workBufferSize > 0)
            ippsFree (workBuffer);
    }

    template <int Kind, typename T>
    FFTData<Kind, T>::FFTData (unsigned n) : FFTDataBase<T> (n)
    {
        int specSize = 0, specBufferSize = 0, workSize = 0;
        // A virtual call inside a constructor reaches this class's own getSize. Any status other
        // than ippStsNoErr, warnings included, ends construction.
        if (getSize (this->order, noScaling, accurate, &specSize, &specBufferSize, &workSize) != ippStsNoErr)
            throw std::bad_alloc();
        this->workBufferSize = workSize;

        // These locals own the memory until the last two lines. If the constructor throws,
        // ~FFTData does not run, so nothing else would free spec. specBuffer is never taken: it
        // serves init alone and is freed on return.
        IppMemory spec, specBuffer, work;
        spec.p = allocate (specSize);
        if (specBufferSize > 0)
            specBuffer.p = allocate (specBufferSize);
        if (workSize > 0)
            work.p = allocate (workSize);

        // Planning happens here, off the audio thread.
        if (init (this->order, noScaling, accurate, spec.p, specBuffer.p) != ippStsNoErr)
            throw std::bad_alloc();

        // These arrays may throw while allocating, so they are made before ownership moves out of
        // the locals.
        if constexpr (Kind == 0)
        {
            packed = CVNArray<T> (static_cast<uint32_t> (n));
            staging = CVNArray<T> (static_cast<uint32_t> (n));
        }

        specMemory = spec.take();
        this->workBuffer = work.take();
    }

    template <int Kind, typename T>
    FFTData<Kind, T>::~FFTData()
    {
        // Frees only the memory the plan was initialised in; the base destructor runs next and
        // frees the work buffer.
        ippsFree (specMemory);
    }

    // Picks the IPP call at compile time from Kind and T. init must choose the same variant,
    // because its memory is sized from the values returned here.
    template <int Kind, typename T>
    IppStatus FFTData<Kind, T>::getSize (int o, int flags, int hint, int* specSize, int* specBufferSize, int* workBufferSize)
    {
        const auto h = static_cast<IppHintAlgorithm> (hint);
        if constexpr (Kind == 0 && std::is_same_v<T, float>)
            return ippsFFTGetSize_R_32f (o, flags, h, specSize, specBufferSize, workBufferSize);
        else if constexpr (Kind == 0)
            return ippsFFTGetSize_R_64f (o, flags, h, specSize, specBufferSize, workBufferSize);
        else if constexpr (std::is_same_v<T, float>)
            return ippsFFTGetSize_C_32f (o, flags, h, specSize, specBufferSize, workBufferSize);
        else
            return ippsFFTGetSize_C_64f (o, flags, h, specSize, specBufferSize, workBufferSize);
    }

    // Sets plan from the given memory, so that memory has to live as long as the plan is used.
    template <int Kind, typename T>
    IppStatus FFTData<Kind, T>::init (int o, int flags, int hint, Ipp8u* memory, Ipp8u* specBuffer)
    {
        const auto h = static_cast<IppHintAlgorithm> (hint);
        if constexpr (Kind == 0 && std::is_same_v<T, float>)
            return ippsFFTInit_R_32f (&plan, o, flags, h, memory, specBuffer);
        else if constexpr (Kind == 0)
            return ippsFFTInit_R_64f (&plan, o, flags, h, memory, specBuffer);
        else if constexpr (std::is_same_v<T, float>)
            return ippsFFTInit_C_32f (&plan, o, flags, h, memory, specBuffer);
        else
            return ippsFFTInit_C_64f (&plan, o, flags, h, memory, specBuffer);
    }

    // The real transforms take the layer's direct route to the split packed layout
    // (the same values as the Perm transform followed by a split, one pass fewer).
    template <typename T>
    void Fwd_RtoC<T>::operator() (const T* in, T* re, T* im) noexcept
    {
        auto& d = *data;
        // For N = 8, re and im receive 4 values each, with the real X[4] stored in im[0].
        corvane::ipp::fftForwardRealToSplit (in, re, im, d.plan, d.workBuffer);
    }

    template <typename T>
    void Inv_CtoR<T>::operator() (const T* re, const T* im, T* out) noexcept
    {
        auto& d = *data;
        // Eight samples of 1 transform forward to re[0] = 8; the factor 1/8 here brings them back
        // to 1.
        corvane::ipp::fftInverseSplitToReal (re, im, out, T (1) / static_cast<T> (d.length), d.plan, d.workBuffer);
    }

    // All four arrays hold N values, and the result stays unscaled: an impulse of 1 at index 0
    // gives N ones in outRe.
    template <typename T>
    void Fwd_CtoC<T>::operator() (const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
    {
        auto& d = *data;
        if constexpr (std::is_same_v<T, float>)
            ippsFFTFwd_CToC_32f (inRe, inIm, outRe, outIm, d.plan, d.workBuffer);
        else
            ippsFFTFwd_CToC_64f (inRe, inIm, outRe, outIm, d.plan, d.workBuffer);
    }

    template <typename T>
    void Inv_CtoC<T>::operator() (const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
    {
        auto& d = *data;
        // The 1/N scaling rides on the layer's output pass.
        corvane::ipp::fftComplexScaled (true, inRe, inIm, outRe, outIm, T (1) / static_cast<T> (d.length), d.plan, d.workBuffer);
    }

    // The member definitions live in this source file, so other sources can link only to the
    // instantiations listed here. A new sample type needs its own entries, and matching branches
    // in getSize, init and Fwd_CtoC.
    template class FFTDataBase<float>;
    template class FFTDataBase<double>;
    template class FFTData<0, float>;
    template class FFTData<0, double>;
    template class FFTData<1, float>;
    template class FFTData<1, double>;
    template class Fwd_RtoC<float>;
    template class Fwd_RtoC<double>;
    template class Inv_CtoR<float>;
    template class Inv_CtoR<double>;
    template class Fwd_CtoC<float>;
    template class Fwd_CtoC<double>;
    template class Inv_CtoC<float>;
    template class Inv_CtoC<double>;
}

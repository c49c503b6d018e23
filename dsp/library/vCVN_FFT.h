#pragma once

#include "dsp/library/CVNArray.h"
#include "platform/ipp/ipp.h"

#include <memory>
#include <type_traits>

/** The FFTs of the DSP library: power-of-two lengths, float and double.

    Forward transforms are unscaled; inverse transforms multiply by 1/N, so a forward
    then an inverse transform gives back the input. Real spectra use the split packed
    layout: re[0] = X[0], im[0] = X[N/2] (both real), re[k], im[k] = X[k] for
    1 <= k < N/2. Complex transforms work on split arrays of N values each.

    Construction plans the transform and allocates (set-up time, never the audio
    thread) and throws std::runtime_error "vCVN_FFT: FFT length is not a power of two"
    for any other length. Calling a transform object allocates nothing and takes no
    lock, but one object must not run on two threads at once (it owns its work
    buffers). */
namespace vCVN_FFT
{
    /** A transform set-up of the performance library and its buffers. */
    template <typename T>
    class FFTDataBase
    {
    public:
        virtual ~FFTDataBase();

        virtual IppStatus getSize (int order, int flags, int hint, int* specSize, int* specBufferSize, int* workBufferSize) = 0;
        virtual IppStatus init (int order, int flags, int hint, Ipp8u* specMemory, Ipp8u* specBuffer) = 0;

        Ipp8u* workBuffer = nullptr;
        int order = 0;
        int workBufferSize = 0;
        int length = 0;

        FFTDataBase (const FFTDataBase&) = delete;
        FFTDataBase& operator= (const FFTDataBase&) = delete;

    protected:
        explicit FFTDataBase (unsigned n);
    };

    /** Kind 0: real transform (with its packed and staging arrays); Kind 1: complex. */
    template <int Kind, typename T>
    class FFTData final : public FFTDataBase<T>
    {
        static_assert (Kind == 0 || Kind == 1);
        static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

    public:
        explicit FFTData (unsigned n);
        ~FFTData() override;

        IppStatus getSize (int order, int flags, int hint, int* specSize, int* specBufferSize, int* workBufferSize) override;
        IppStatus init (int order, int flags, int hint, Ipp8u* specMemory, Ipp8u* specBuffer) override;

        using Plan = std::conditional_t<Kind == 0,
                                        std::conditional_t<std::is_same_v<T, float>, IppsFFTSpec_R_32f, IppsFFTSpec_R_64f>,
                                        std::conditional_t<std::is_same_v<T, float>, IppsFFTSpec_C_32f, IppsFFTSpec_C_64f>>;

        Plan* plan = nullptr;
        CVNArray<T> packed;
        CVNArray<T> staging;

    private:
        Ipp8u* specMemory = nullptr;
    };

    /** The deleter of a transform object's data. */
    struct release
    {
        template <typename D>
        void operator() (D* data) const noexcept
        {
            if (data != nullptr)
                delete data;
        }
    };

    template <int Kind, typename T>
    using DataPtr = std::unique_ptr<FFTData<Kind, T>, release>;

    /** Forward real transform: in (N samples) -> re, im (N/2 each), unscaled. */
    template <typename T>
    class Fwd_RtoC
    {
    public:
        explicit Fwd_RtoC (unsigned n) : data (new FFTData<0, T> (n)) {}
        virtual ~Fwd_RtoC() = default;
        void operator() (const T* in, T* re, T* im) noexcept;
        unsigned getLength() const noexcept { return static_cast<unsigned> (data->length); }

    private:
        DataPtr<0, T> data;
    };

    /** Inverse real transform: re, im (N/2 each) -> out (N samples), times 1/N. */
    template <typename T>
    class Inv_CtoR
    {
    public:
        explicit Inv_CtoR (unsigned n) : data (new FFTData<0, T> (n)) {}
        virtual ~Inv_CtoR() = default;
        void operator() (const T* re, const T* im, T* out) noexcept;
        unsigned getLength() const noexcept { return static_cast<unsigned> (data->length); }

    private:
        DataPtr<0, T> data;
    };

    /** Forward complex transform on split arrays, unscaled; may run in place. */
    template <typename T>
    class Fwd_CtoC
    {
    public:
        explicit Fwd_CtoC (unsigned n) : data (new FFTData<1, T> (n)) {}
        virtual ~Fwd_CtoC() = default;
        void operator() (const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
        unsigned getLength() const noexcept { return static_cast<unsigned> (data->length); }

    private:
        DataPtr<1, T> data;
    };

    /** Inverse complex transform on split arrays, times 1/N; may run in place. */
    template <typename T>
    class Inv_CtoC
    {
    public:
        explicit Inv_CtoC (unsigned n) : data (new FFTData<1, T> (n)) {}
        virtual ~Inv_CtoC() = default;
        void operator() (const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
        unsigned getLength() const noexcept { return static_cast<unsigned> (data->length); }

    private:
        DataPtr<1, T> data;
    };
}

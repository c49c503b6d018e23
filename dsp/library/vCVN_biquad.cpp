#include "dsp/library/vCVN_biquad.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippCore.h"
#include "platform/ipp/ippIIR.h"

#include <cstring>
#include <new>
#include <type_traits>

#include <immintrin.h>

namespace vCVN_biquad
{
    namespace
    {
        template <typename T>
        CVNArray<T> unityCoefficients (uint32_t capacity)
        {
            CVNArray<T> c (6u * capacity);
            for (uint32_t i = 0; i < capacity; ++i)
            {
                c[6 * i] = T (1);
                c[6 * i + 3] = T (1);
            }
            return c;
        }

        void runCascade (float* data, uint32_t n, const float* c, float* s, uint32_t sections) noexcept
        {
            simdDispatcher->biquadCascadeFloat (data, n, c, s, sections);
        }

        void runCascade (double* data, uint32_t n, const double* c, double* s, uint32_t sections) noexcept
        {
            simdDispatcher->biquadCascadeDouble (data, n, c, s, sections);
        }
    }

    //==============================================================================
    template <typename T>
    Biquad<T>::Biquad (uint32_t capacity_)
        : capacity (capacity_), coefficients (unityCoefficients<T> (capacity_)), states (2u * capacity_)
    {
    }

    template <typename T>
    Biquad<T>::Biquad (const Biquad& other)
        : capacity (other.capacity), active (other.active), coefficients (other.coefficients), states (2u * other.capacity)
    {
        if (active > 0)
            other.getState (states.data());
    }

    template <typename T>
    Biquad<T>& Biquad<T>::operator= (const Biquad& other)
    {
        if (this == &other)
            return *this;

        if (capacity != other.capacity)
        {
            capacity = other.capacity;
            states = CVNArray<T> (2u * capacity);
        }
        active = other.active;
        coefficients = other.coefficients;
        states.fill (T (0));
        if (active > 0)
            other.getState (states.data());
        return *this;
    }

    template <typename T>
    void Biquad<T>::reset() noexcept
    {
        states.fill (T (0));
    }

    template <typename T>
    void Biquad<T>::copyStateFrom (const Biquad& other) noexcept
    {
        Biquad<T>::reset();
        if (other.active > 0 && other.active <= capacity)
            other.getState (states.data());
    }

    template <typename T>
    void Biquad<T>::getState (T* dst) const noexcept
    {
        if (active == 0)
            std::memset (dst, 0, sizeof (T) * 2u * capacity);
        else
            std::memcpy (dst, states.data(), sizeof (T) * 2u * active);
    }

    template <typename T>
    void Biquad<T>::process (T* buffer, uint32_t n) noexcept
    {
        if (active > 0 && n > 0)
            runCascade (buffer, n, coefficients.data(), states.data(), active);
    }

    template <typename T>
    void Biquad<T>::setSectionsBase (uint32_t count, const double* sections) noexcept
    {
        if (count > capacity)
            count = capacity;

        if (count != active)
        {
            active = count;
            if (count < capacity)
                std::memset (states.data() + 2u * count, 0, sizeof (T) * 2u * (capacity - count));
        }

        for (uint32_t i = 0; i < active; ++i)
        {
            T* c = coefficients.data() + 6u * i;
            const double* s = sections + 5u * i;
            c[0] = T (s[0]);
            c[1] = T (s[1]);
            c[2] = T (s[2]);
            c[3] = T (1);
            c[4] = T (s[3]);
            c[5] = T (s[4]);
        }
    }

    template <typename T>
    void Biquad<T>::setSections (uint32_t count, const double* sections) noexcept
    {
        setSectionsBase (count, sections);
    }

    //==============================================================================
    template <typename T>
    struct IppIIRState
    {
        using State = std::conditional_t<std::is_same_v<T, float>, IppsIIRState_32f, IppsIIRState_64f>;
        State* state = nullptr;
        Ipp8u* buffer = nullptr;
        uint32_t capacity = 0;
    };

    namespace
    {
        int iirStateSize (float*, int sections) noexcept
        {
            int size = 0;
            return ippsIIRGetStateSize_BiQuad_32f (sections, &size) == ippStsNoErr ? size : 0;
        }

        int iirStateSize (double*, int sections) noexcept
        {
            int size = 0;
            return ippsIIRGetStateSize_BiQuad_64f (sections, &size) == ippStsNoErr ? size : 0;
        }

        void iirInit (IppsIIRState_32f** s, const float* taps, int n, const float* delay, Ipp8u* buffer) noexcept
        {
            ippsIIRInit_BiQuad_32f (s, taps, n, delay, buffer);
        }

        void iirInit (IppsIIRState_64f** s, const double* taps, int n, const double* delay, Ipp8u* buffer) noexcept
        {
            ippsIIRInit_BiQuad_64f (s, taps, n, delay, buffer);
        }

        void iirRun (IppsIIRState_32f* s, float* data, int n) noexcept { ippsIIR_32f_I (data, n, s); }
        void iirRun (IppsIIRState_64f* s, double* data, int n) noexcept { ippsIIR_64f_I (data, n, s); }
        void iirGet (const IppsIIRState_32f* s, float* d) noexcept { ippsIIRGetDlyLine_32f (s, d); }
        void iirGet (const IppsIIRState_64f* s, double* d) noexcept { ippsIIRGetDlyLine_64f (s, d); }
        void iirSet (IppsIIRState_32f* s, const float* d) noexcept { ippsIIRSetDlyLine_32f (s, d); }
        void iirSet (IppsIIRState_64f* s, const double* d) noexcept { ippsIIRSetDlyLine_64f (s, d); }
    }

    template <typename T>
    Vectorized<T>::Vectorized (uint32_t capacity_) : Biquad<T> (capacity_)
    {
        allocateState();
    }

    template <typename T>
    Vectorized<T>::Vectorized (const Vectorized& other) : Biquad<T> (other)
    {
        allocateState();
        initialiseState();
    }

    template <typename T>
    Vectorized<T>& Vectorized<T>::operator= (const Vectorized& other)
    {
        if (this == &other)
            return *this;

        Biquad<T>::operator= (other);
        if (iir == nullptr || iir->capacity != this->capacity)
        {
            if (iir != nullptr)
            {
                ippsFree (iir->buffer);
                delete iir;
                iir = nullptr;
            }
            allocateState();
        }
        iir->state = nullptr;
        initialiseState();
        return *this;
    }

    template <typename T>
    Vectorized<T>::~Vectorized()
    {
        if (iir != nullptr)
            ippsFree (iir->buffer);
        delete iir;
    }

    template <typename T>
    void Vectorized<T>::allocateState()
    {
        auto holder = new IppIIRState<T>;
        holder->capacity = this->capacity;
        if (this->capacity > 0)
        {
            const int size = iirStateSize (static_cast<T*> (nullptr), int (this->capacity));
            holder->buffer = size > 0 ? ippsMalloc_8u (size) : nullptr;
            if (holder->buffer == nullptr)
            {
                delete holder;
                throw std::bad_alloc();
            }
        }
        iir = holder;
    }

    template <typename T>
    void Vectorized<T>::initialiseState() noexcept
    {
        if (this->active > 0 && iir != nullptr && iir->buffer != nullptr)
            iirInit (&iir->state, this->coefficients.data(), int (this->active), this->states.data(), iir->buffer);
    }

    template <typename T>
    void Vectorized<T>::pushDelayLine() noexcept
    {
        if (iir != nullptr && iir->state != nullptr)
            iirSet (iir->state, this->states.data());
    }

    template <typename T>
    void Vectorized<T>::reset() noexcept
    {
        Biquad<T>::reset();
        pushDelayLine();
    }

    template <typename T>
    void Vectorized<T>::copyStateFrom (const Biquad<T>& other) noexcept
    {
        Biquad<T>::copyStateFrom (other);
        pushDelayLine();
    }

    template <typename T>
    void Vectorized<T>::getState (T* dst) const noexcept
    {
        if (this->active == 0)
            std::memset (dst, 0, sizeof (T) * 2u * this->capacity);
        else if (iir != nullptr && iir->state != nullptr)
            iirGet (iir->state, dst);
        else
            Biquad<T>::getState (dst);
    }

    template <typename T>
    void Vectorized<T>::process (T* buffer, uint32_t n) noexcept
    {
        if (this->active > 0 && n > 0 && iir != nullptr && iir->state != nullptr)
            iirRun (iir->state, buffer, int (n));
    }

    template <typename T>
    void Vectorized<T>::setSections (uint32_t count, const double* sections) noexcept
    {
        // Bring the running delay line into the states first, so the sections that stay
        // keep their memory and the base clears only those that are dropped.
        if (this->active > 0 && iir != nullptr && iir->state != nullptr)
            iirGet (iir->state, this->states.data());

        this->setSectionsBase (count, sections);
        initialiseState();
    }

    template <typename T>
    void processPair (Vectorized<T>& a, T* da, Vectorized<T>& b, T* db, uint32_t n) noexcept
    {
        const auto running = [] (const Vectorized<T>& f) { return f.active > 0 && f.iir != nullptr && f.iir->state != nullptr; };
        if constexpr (std::is_same_v<T, double>)
        {
            if (n > 0 && running (a) && running (b) && a.active == b.active)
            {
                // The delay lines go through the states and back: a section's taps are its
                // coefficients (a0 is 1), so the kernel computes exactly what the IIR would.
                iirGet (a.iir->state, a.states.data());
                iirGet (b.iir->state, b.states.data());
                simdDispatcher->biquadCascadePairDouble (da, db, n, a.coefficients.data(), b.coefficients.data(), a.states.data(),
                                                         b.states.data(), a.active);
                iirSet (a.iir->state, a.states.data());
                iirSet (b.iir->state, b.states.data());
                return;
            }
        }
        a.process (da, n);
        b.process (db, n);
    }

    namespace
    {
        // Four cascades in the lanes of one vector where the kernel set in use rounds a
        // cascade with fused multiply-adds (AVX2+FMA and AVX-512); the other kernel sets
        // take two pairs.
        bool quadRunsFused() noexcept
        {
            static const bool avx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
            const CVNSIMD* active = simdDispatcher.get();
            return avx2Fma && (active == &getSIMDVariant (CVNSIMDVariant::AVX2FMA) || active == &getSIMDVariant (CVNSIMDVariant::AVX512F));
        }

        struct QuadSection
        {
            const double* c[4];
            double* z[4];
        };
    }

#pragma GCC push_options
#pragma GCC target ("avx2,fma")
    namespace
    {
        // Per lane the kernels' fused transposed direct form II step:
        // y = x c0 + z1; z1 = -c4 y + (x c1 + z2); z2 = x c2 + -(c5 y).
        inline __m256d quadStep (__m256d x, const __m256d (&c)[6], __m256d& z1, __m256d& z2) noexcept
        {
            const __m256d sign = _mm256_set1_pd (-0.0);
            const __m256d y = _mm256_fmadd_pd (x, c[0], z1);
            z1 = _mm256_fmadd_pd (_mm256_xor_pd (c[4], sign), y, _mm256_fmadd_pd (x, c[1], z2));
            z2 = _mm256_fmadd_pd (x, c[2], _mm256_xor_pd (_mm256_mul_pd (c[5], y), sign));
            return y;
        }

        inline void transpose (__m256d& a, __m256d& b, __m256d& c, __m256d& d) noexcept
        {
            const __m256d ab0 = _mm256_unpacklo_pd (a, b), ab1 = _mm256_unpackhi_pd (a, b);
            const __m256d cd0 = _mm256_unpacklo_pd (c, d), cd1 = _mm256_unpackhi_pd (c, d);
            a = _mm256_permute2f128_pd (ab0, cd0, 0x20);
            b = _mm256_permute2f128_pd (ab1, cd1, 0x20);
            c = _mm256_permute2f128_pd (ab0, cd0, 0x31);
            d = _mm256_permute2f128_pd (ab1, cd1, 0x31);
        }

        // One section of G groups of four cascades over the block (each section's recurrence
        // reads only its own input and state, so section by section is the kernels' cascade).
        // Four samples of a group's four buffers are transposed into four vectors of one
        // sample; the groups' dependency chains overlap.
        template <int G>
        void quadSectionsOf (double* const* data, uint32_t n, const QuadSection* s) noexcept
        {
            __m256d c[G][6], z1[G], z2[G];
            for (int g = 0; g < G; ++g)
            {
                for (int j = 0; j < 6; ++j)
                    c[g][j] = _mm256_set_pd (s[g].c[3][j], s[g].c[2][j], s[g].c[1][j], s[g].c[0][j]);
                z1[g] = _mm256_set_pd (s[g].z[3][0], s[g].z[2][0], s[g].z[1][0], s[g].z[0][0]);
                z2[g] = _mm256_set_pd (s[g].z[3][1], s[g].z[2][1], s[g].z[1][1], s[g].z[0][1]);
            }

            uint32_t i = 0;
            for (; i + 4 <= n; i += 4)
                for (int g = 0; g < G; ++g)
                {
                    double* const* d = data + 4 * g;
                    __m256d x0 = _mm256_loadu_pd (d[0] + i), x1 = _mm256_loadu_pd (d[1] + i);
                    __m256d x2 = _mm256_loadu_pd (d[2] + i), x3 = _mm256_loadu_pd (d[3] + i);
                    transpose (x0, x1, x2, x3);
                    x0 = quadStep (x0, c[g], z1[g], z2[g]);
                    x1 = quadStep (x1, c[g], z1[g], z2[g]);
                    x2 = quadStep (x2, c[g], z1[g], z2[g]);
                    x3 = quadStep (x3, c[g], z1[g], z2[g]);
                    transpose (x0, x1, x2, x3);
                    _mm256_storeu_pd (d[0] + i, x0);
                    _mm256_storeu_pd (d[1] + i, x1);
                    _mm256_storeu_pd (d[2] + i, x2);
                    _mm256_storeu_pd (d[3] + i, x3);
                }
            alignas (32) double lanes[4];
            for (; i < n; ++i)
                for (int g = 0; g < G; ++g)
                {
                    double* const* d = data + 4 * g;
                    for (int k = 0; k < 4; ++k)
                        lanes[k] = d[k][i];
                    _mm256_store_pd (lanes, quadStep (_mm256_load_pd (lanes), c[g], z1[g], z2[g]));
                    for (int k = 0; k < 4; ++k)
                        d[k][i] = lanes[k];
                }

            alignas (32) double out1[4], out2[4];
            for (int g = 0; g < G; ++g)
            {
                _mm256_store_pd (out1, z1[g]);
                _mm256_store_pd (out2, z2[g]);
                for (int k = 0; k < 4; ++k)
                {
                    s[g].z[k][0] = out1[k];
                    s[g].z[k][1] = out2[k];
                }
            }
        }

        void quadSections (double* const* data, uint32_t n, const QuadSection* s, unsigned groups) noexcept
        {
            if (groups == 2)
                quadSectionsOf<2> (data, n, s);
            else
                quadSectionsOf<1> (data, n, s);
        }
    }
#pragma GCC pop_options

    template <typename T>
    void processQuads (Vectorized<T>* const* f, T* const* data, unsigned groups, uint32_t n) noexcept
    {
        if (groups == 0)
            return;
        if constexpr (std::is_same_v<T, double>)
        {
            const auto running = [] (const Vectorized<T>& v) { return v.active > 0 && v.iir != nullptr && v.iir->state != nullptr; };
            const unsigned count = 4u * groups;
            const uint32_t sections = f[0]->active;
            bool together = n > 0 && groups <= 2;
            for (unsigned k = 0; k < count && together; ++k)
                together = running (*f[k]) && f[k]->active == sections;
            if (together && quadRunsFused())
            {
                for (unsigned k = 0; k < count; ++k)
                    iirGet (f[k]->iir->state, f[k]->states.data());
                for (uint32_t s = 0; s < sections; ++s)
                {
                    QuadSection q[2];
                    for (unsigned k = 0; k < count; ++k)
                    {
                        q[k / 4].c[k % 4] = f[k]->coefficients.data() + 6u * s;
                        q[k / 4].z[k % 4] = f[k]->states.data() + 2u * s;
                    }
                    quadSections (data, n, q, groups);
                }
                for (unsigned k = 0; k < count; ++k)
                    iirSet (f[k]->iir->state, f[k]->states.data());
                return;
            }
            if (groups > 1)
            {
                for (unsigned g = 0; g < groups; ++g)
                    processQuads (f + 4 * g, data + 4 * g, 1, n);
                return;
            }
        }
        for (unsigned g = 0; g < groups; ++g)
        {
            processPair (*f[4 * g], data[4 * g], *f[4 * g + 1], data[4 * g + 1], n);
            processPair (*f[4 * g + 2], data[4 * g + 2], *f[4 * g + 3], data[4 * g + 3], n);
        }
    }

    template <typename T>
    void processQuad (Vectorized<T>* const* f, T* const* data, uint32_t n) noexcept
    {
        processQuads (f, data, 1, n);
    }

    template void processQuads<float> (Vectorized<float>* const*, float* const*, unsigned, uint32_t) noexcept;
    template void processQuads<double> (Vectorized<double>* const*, double* const*, unsigned, uint32_t) noexcept;
    template void processQuad<float> (Vectorized<float>* const*, float* const*, uint32_t) noexcept;
    template void processQuad<double> (Vectorized<double>* const*, double* const*, uint32_t) noexcept;

    template void processPair<float> (Vectorized<float>&, float*, Vectorized<float>&, float*, uint32_t) noexcept;
    template void processPair<double> (Vectorized<double>&, double*, Vectorized<double>&, double*, uint32_t) noexcept;

    template class Biquad<float>;
    template class Biquad<double>;
    template class Vectorized<float>;
    template class Vectorized<double>;
    template class Scalar<double>;
}

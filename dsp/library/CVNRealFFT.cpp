/*
 * Passes full-length inputs straight to the planned transforms and copies shorter ones into a
 * padding buffer whose zero tail is kept up from call to call.
 */
#include "dsp/library/CVNRealFFT.h"

#include <algorithm>
#include <cstring>

template <typename T>
CVNRealFFT<T>::CVNRealFFT (uint32_t n) : N (n), fwd (n), inv (n), padded (n)
{
}

template <typename T>
void CVNRealFFT<T>::forward (const T* x, uint32_t count, T* re, T* im) noexcept
{
    count = std::min (count, N);
    if (count == N)
    {
        fwd (x, re, im);
        return;
    }
    // Only what the last short input left beyond this one's end needs clearing.
    if (count > 0)
        std::memcpy (padded.data(), x, sizeof (T) * count);
    // After 6 samples, an input of 4 clears only slots 4 and 5.
    if (paddedFrom > count)
        std::memset (padded.data() + count, 0, sizeof (T) * (paddedFrom - count));
    paddedFrom = count;
    fwd (padded.data(), re, im);
}

template <typename T>
void CVNRealFFT<T>::inverse (const T* re, const T* im, T* out) noexcept
{
    inv (re, im, out);
}

template class CVNRealFFT<float>;
template class CVNRealFFT<double>;

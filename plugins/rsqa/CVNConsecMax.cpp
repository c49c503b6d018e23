/*
 * Finds the maximum of every window with a cost per sample that does not grow with the window, by
 * combining two running maxima over blocks one window long.
 */
#include "plugins/rsqa/CVNConsecMax.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>

template <typename T>
CVNConsecMax<T>::CVNConsecMax (unsigned maxBlockSize, unsigned maxInput)
    : CVNConsec<T> (maxBlockSize), forward (std::max (maxInput, maxBlockSize)), backward (std::max (maxInput, maxBlockSize))
{
}

template <typename T>
void CVNConsecMax<T>::process (const T* src, unsigned window, unsigned n) noexcept
{
    window = std::max (window, 1u);
    n = std::min (n, this->output.size());
    if (n == 0)
        return;
    // Shortens a window that would overrun the work arrays.
    if (n + window - 1 > forward.size())
        window = forward.size() - n + 1;
    T* out = this->output.data();
    if (window == 1)
    {
        std::copy_n (src, n, out);
        return;
    }

    const unsigned total = n + window - 1;
    for (unsigned start = 0; start < total; start += window)
    {
        const unsigned length = std::min (window, total - start);
        vCVN_vRunningMax (src + start, forward.data() + start, length, false);
        vCVN_vRunningMax (src + start, backward.data() + start, length, true);
    }
    // A window spans at most two blocks: backward covers its part in the first, forward the rest.
    // For 1 5 2 4 0 and window 3 this gives 5 5 4.
    simdDispatcher->maximumDouble (backward.data(), forward.data() + window - 1, out, static_cast<int> (n));
}

template class CVNConsecMax<double>;

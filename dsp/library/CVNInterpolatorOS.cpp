/*
 * Keeps the pre-filter matched to the kernel: setup lets the base class choose the kernel, drops
 * the old filter and, for oversampled data only, builds a new one from two peaking sections that
 * share one frequency.
 */
#include "dsp/library/CVNInterpolatorOS.h"

namespace
{
    // The pre-emphasis the oversampled 6-point kernel is designed for: two peaking sections
    // at half the original Nyquist frequency.
    constexpr double firstGainDb = 2.34791100035342, firstQ = 1.664017406337155;
    constexpr double secondGainDb = 4.060574776062683, secondQ = 0.637700187985685;
}

template <typename T>
void CVNInterpolatorOS<T>::setup (int newType, unsigned blockSize, double sampleRate, unsigned newRatio)
{
    // Comes first, because the oversampled flag tested below belongs to this selection.
    this->selectKernel (newType, newRatio);
    // Pointers taken earlier from getPreFilter end here.
    preFilter.reset();

    if (this->oversampled)
    {
        preFilter = std::make_unique<CVNBiquadM<T>> (1, 2u, blockSize, sampleRate, false);
        // At 96000 Hz and ratio 2 this is 24000 Hz.
        const double frequency = sampleRate / (2.0 * newRatio);
        auto& channel = preFilter->getChannel (0);
        channel.setFilter (frequency, firstGainDb, firstQ, 0.0, CVNBiquadPeaking);
        CVNBiquadSection second;
        designBiquadSections (&second, sampleRate, frequency, secondGainDb, secondQ, 0.0, CVNBiquadPeaking, false);
        channel.setSections (&second, 1);
    }
}

template class CVNInterpolatorOS<double>;

#pragma once

#include "plugins/rsqa/CVNMultirateSTFT.h"

/** The one-band short-time Fourier analysis of the RSQA panels' spectrum colour bars: FFT
    size 4096 up to 48 kHz, doubled with every doubling of the rate above (so the bins keep
    their width in Hz), a hop of a quarter, the raised-cosine window, scaling mode 1. */
template <typename T>
class CVNSingleSTFT : public CVNMultirateSTFT<T>
{
public:
    CVNSingleSTFT (unsigned maxBlock, double sampleRate)
        : CVNMultirateSTFT<T> (maxBlock, typename CVNMultirateSTFT<T>::Config (sizeFor (sampleRate), sizeFor (sampleRate) / 4)) {}

    /** 4096 x 2^ceil (max (0, log2 (rate / 48000))). */
    static unsigned sizeFor (double sampleRate) noexcept
    {
        unsigned size = 4096;
        for (double r = 48000.0; r < sampleRate && size < (1u << 24); r *= 2.0)
            size *= 2;
        return size;
    }

    unsigned getSize() const noexcept { return this->getConfig().frameSize; }
    const CVNSpectrum::Cartesian<T>& spectrum() const noexcept { return this->getSpectrum (0); }
};

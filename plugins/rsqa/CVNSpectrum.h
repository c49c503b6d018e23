#pragma once

#include "dsp/library/CVNAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

/** Spectra of one or more channels with a fixed number of bins, as the short-time Fourier
    analysis fills them and the spectrum layers read them. The base holds two arrays of
    channels x bins: real and imaginary parts in the Cartesian form, magnitude and phase in
    the polar form.

    Construction allocates; everything else runs on any one thread without allocation. */
namespace CVNSpectrum
{
    template <typename T>
    class Base
    {
        static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

    public:
        Base (uint32_t channels, uint32_t bins) : numChannels (channels), numBins (bins), first (channels, bins), second (channels, bins) {}
        virtual ~Base() = default;

        uint32_t getNumChannels() const noexcept { return numChannels; }
        uint32_t getNumBins() const noexcept { return numBins; }

        const uint32_t numChannels, numBins;
        CVNAudioBuffer<T> first, second;
    };

    /** Real and imaginary parts. */
    template <typename T>
    class Cartesian : public Base<T>
    {
    public:
        Cartesian (uint32_t channels, uint32_t bins) : Base<T> (channels, bins) {}

        T* real (uint32_t channel) noexcept { return this->first.getChannel (channel); }
        T* imaginary (uint32_t channel) noexcept { return this->second.getChannel (channel); }
        const T* real (uint32_t channel) const noexcept { return this->first.getChannel (channel); }
        const T* imaginary (uint32_t channel) const noexcept { return this->second.getChannel (channel); }
    };

    /** Magnitudes and phases (radians). */
    template <typename T>
    class Polar : public Base<T>
    {
    public:
        Polar (uint32_t channels, uint32_t bins) : Base<T> (channels, bins) {}

        T* magnitude (uint32_t channel) noexcept { return this->first.getChannel (channel); }
        T* phase (uint32_t channel) noexcept { return this->second.getChannel (channel); }
        const T* magnitude (uint32_t channel) const noexcept { return this->first.getChannel (channel); }
        const T* phase (uint32_t channel) const noexcept { return this->second.getChannel (channel); }

        /** This spectrum's bins from the Cartesian one's, starting at its bin firstBin (bins
            beyond the source read as 0), for every channel both have. */
        void fromCartesian (const Cartesian<T>& source, uint32_t firstBin) noexcept
        {
            const auto channels = std::min (this->numChannels, source.numChannels);
            for (uint32_t c = 0; c < channels; ++c)
            {
                const T* re = source.real (c);
                const T* im = source.imaginary (c);
                T* m = magnitude (c);
                T* p = phase (c);
                for (uint32_t k = 0; k < this->numBins; ++k)
                {
                    const auto b = firstBin + k;
                    const T x = b < source.numBins ? re[b] : T (0), y = b < source.numBins ? im[b] : T (0);
                    m[k] = std::sqrt (x * x + y * y);
                    p[k] = std::atan2 (y, x);
                }
            }
        }
    };
} // namespace CVNSpectrum

#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/vCVN_FFT.h"
#include "plugins/rsqa/CVNSpectrum.h"

#include <functional>
#include <memory>
#include <vector>

/** Short-time Fourier analysis of one channel in one or more bands: every band takes the
    centre of the same frame with its own FFT size and window (a Kaiser window of beta 2.6
    pi, or the periodic raised cosine 1 - cos (2 pi i / n)), both normalised to a mean of 1,
    and fills its own spectrum, scaled so that a full-scale sine at a bin centre reads about
    1. Around it the FIFOs a frame-based analyser needs: the input FIFO starts with frame -
    hop zeros, so the first whole frame is there after one hop.

    The RSQA panels' spectrum colour bars own one (the single-band CVNSingleSTFT) on the
    render thread. Construction plans the transforms and allocates; forward runs without
    allocation. */
template <typename T>
class CVNMultirateSTFT
{
public:
    struct Config
    {
        /** One band: size rounded up to a power of two, scaling mode 1, raised cosine. */
        Config (unsigned size, unsigned hop);

        unsigned numBands = 1;
        unsigned frameSize = 0; ///< the largest band size
        unsigned hop = 0;
        std::vector<unsigned> sizes;
        /** 0 and 1 windowed, 2 and 3 unwindowed; they differ in the overlap-add gain. */
        unsigned scalingMode = 1;
        bool kaiser = false;
    };

    struct Band
    {
        unsigned size = 0;
        std::shared_ptr<CVNArray<T>> window;
        std::shared_ptr<vCVN_FFT::Fwd_RtoC<T>> forward;
        std::shared_ptr<vCVN_FFT::Inv_CtoR<T>> inverse;
        /** size / 2 + 1 bins; bin size / 2 is the Nyquist bin. */
        std::shared_ptr<CVNSpectrum::Cartesian<T>> spectrum;
        /** The gain of an overlap-add resynthesis with this window and hop. */
        T overlapAddGain = 0;
        /** Where the band's samples start in the frame (bands are centred). */
        int frameOffset = 0;
    };

    /** Throws std::invalid_argument "CVNMultirateSTFT: ..." for a configuration whose band
        sizes are not powers of two within the frame, or no hop. */
    CVNMultirateSTFT (unsigned maxBlock, Config config);
    virtual ~CVNMultirateSTFT() = default;

    /** frameSize samples, oldest first: every band's spectrum. */
    void forward (const T* frame) noexcept;

    /** Both FIFOs empty again, the input primed with frame - hop zeros. */
    void resetFifos() noexcept;

    /** The smallest power of two not below n (n itself when it is one). */
    static unsigned nextPowerOfTwo (unsigned n) noexcept;

    const Config& getConfig() const noexcept { return config; }
    const std::vector<Band>& getBands() const noexcept { return bands; }
    const CVNSpectrum::Cartesian<T>& getSpectrum (unsigned band = 0) const noexcept { return *bands[band].spectrum; }

    /** For the user's own use (empty after construction). */
    std::function<void()> callback;

    CVNCircularBuffer<T> inputFifo, outputFifo;
    CVNArray<T> frameA, frameB;
    CVNAudioBuffer<T> frameBuffer, hopBuffer;
    std::vector<CVNAudioBuffer<T>> bandBuffers;

    CVNMultirateSTFT (const CVNMultirateSTFT&) = delete;
    CVNMultirateSTFT& operator= (const CVNMultirateSTFT&) = delete;

private:
    static unsigned fifoCapacity (const Config& c, unsigned maxBlock) noexcept;

    const Config config;
    std::vector<Band> bands;
};

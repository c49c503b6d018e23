#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNFFTConvolver.h"

#include <memory>
#include <type_traits>

/** Converts a stream of multichannel float audio from one sample rate to another,
    block by block, with a Kaiser-windowed sinc low-pass designed at setup. T is
    the type it filters in (double or float); input and output are always float.

    Equal rates copy; an integer ratio upsamples by FFT convolution of the
    zero-stuffed signal or downsamples with a decimating FIR; any other ratio L/M
    runs polyphase, one dot product per output sample. The output does not depend
    on how the input is split into blocks.

    Qualities (stop-band attenuation; pass and stop edges as fractions of the lower
    rate's Nyquist): 0: 132 dB, pass 40 kHz x 0.9771 limited to 0.75 .. 0.9, stop
    1.02; 1: 120 dB, the same with 38 kHz; 2 (and above 8): 162 dB, 0.93, 1.02;
    3: 168 dB, 0.93, 1.01; 4: 186 dB, 0.93, 1.01; 5: 192 dB, 0.93, 0.997;
    6: 120 dB, 0.907, 1.093; 7: 100 dB, 0.4985, 1.02; 8: 100 dB, pass 10 kHz,
    1.02 (needs a lower rate of 20 kHz or more). Minimum phase (double only) adds
    12 dB.

    setup allocates (set-up time, once per object). processSrc and reset allocate
    nothing; one object is used by one thread at a time. Errors are
    std::runtime_error "CVNSRC: ...". */
template <typename T>
class CVNSRC
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    CVNSRC();
    ~CVNSRC();

    /** Returns 0; throws on a second call, a rate below 8000 Hz, or a filter this
        design cannot make. phaseMode 1 is minimum phase (double only). */
    int setup (double sourceRate, const unsigned& maxSourceLength, double destRate, unsigned numChannels,
               int quality = 0, int phaseMode = 0);

    /** Consumes sourceLength samples per channel of source (a mono source feeds every
        channel), writes destLength samples per channel of dest (possibly 0).
        Returns 0. Throws before setup or for a block above maxSourceLength. */
    int processSrc (const CVNAudioBuffer<float>& source, unsigned sourceLength, CVNAudioBuffer<float>& dest,
                    unsigned& destLength);

    /** Empties the stream and primes it with fill values; 1 before setup, else 0. */
    int reset (T fill = T (0)) noexcept;

    /** The linear-phase filter's delay in destination samples (0 for minimum
        phase and equal rates). */
    double getLatency() const noexcept;

    /** The sidechain's shortcut: silent input after silence gives zeros without
        filtering (integer upsampling). On by default for the float converter. */
    void setSilenceShortcut (bool on) noexcept { silenceShortcut = on; }

    bool isSetUp() const noexcept { return mSetupSuccess; }
    unsigned getMaxSourceLength() const noexcept { return maxSourceLength; }
    unsigned getMaxDestLength() const noexcept { return maxDestLength; }
    unsigned getDestCapacity() const noexcept { return destCapacity; }
    unsigned getFilterLength() const noexcept { return filterLength; }
    unsigned getPrefill() const noexcept { return prefill; }
    double getSourceRate() const noexcept { return sourceRate; }
    double getDestRate() const noexcept { return destRate; }
    int getMode() const noexcept { return mode; }
    bool isRational() const noexcept { return rational; }
    unsigned getL() const noexcept { return L; }
    unsigned getM() const noexcept { return M; }
    double getAttenuation() const noexcept { return attenuation; }
    double getCutoff() const noexcept { return cutoff; }
    double getBeta() const noexcept { return beta; }
    /** The taps as stored: reversed and normalised. */
    const CVNArray<T>& getTaps() const noexcept { return taps; }

    CVNSRC (const CVNSRC&) = delete;
    CVNSRC& operator= (const CVNSRC&) = delete;

private:
    void designFilter (int quality);
    void computeTaps();
    void toMinimumPhase (std::vector<double>& h);
    void allocateBuffers();
    void processRational (unsigned& destLength) noexcept;
    bool processUp (unsigned n, unsigned& destLength);
    void processDown (unsigned& destLength) noexcept;

    unsigned silenceCount = 0;
    unsigned numChannels = 0;
    bool mSetupSuccess = false;
    std::unique_ptr<CVNCircularBuffer<T>> mSourceCirc;
    unsigned maxSourceLength = 0;
    std::unique_ptr<CVNAudioBuffer<T>> inputStaging, outputStaging;
    // The call's source and destination channels: the staging buffers' or the caller's
    // (direct: a destination with this converter's channels, used when the output fits).
    const T* const* input = nullptr;
    T* const* output = nullptr;
    CVNAudioBuffer<float>* direct = nullptr;
    void chooseOutput (unsigned d) noexcept;
    CVNArray<T> phaseTaps;
    unsigned maxDestLength = 0;
    unsigned destCapacity = 0;
    double sourceRate = 0, destRate = 0;
    int mode = 0;
    double ratio = 1;
    bool rational = false;
    unsigned L = 1, M = 1;
    unsigned gcd = 1;
    double attenuation = 0, cutoff = 0, beta = 0;
    unsigned filterLength = 0;
    int phaseMode = 0;
    CVNArray<T> taps;
    unsigned prefill = 0;
    unsigned long long srcPos = 0, dstPos = 0;
    std::unique_ptr<CVNFFTConvolver<T>> convolver;
    CVNArray<T> stuffing;
    // Integer upsampling by polyphase direct filtering, for filters short enough
    // that it costs less than the FFT route: one sub-filter per output phase.
    bool polyphaseUp = false;
    std::vector<CVNArray<T>> phaseFilters;
    std::vector<unsigned> phaseOffsets;
    CVNArray<T> phaseOutput;
    bool silenceShortcut = std::is_same_v<T, float>;
};

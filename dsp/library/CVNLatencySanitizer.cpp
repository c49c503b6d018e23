/*
 * Delays audio in place so that an oversampled DSP's total latency divides evenly by its factor.
 * installFor works out the padding at set-up and hangs a sanitizer on the DSP. From then on
 * process runs each block it is given through the delay line.
 */
#include "dsp/library/CVNLatencySanitizer.h"

#include "dsp/library/CVNAbstractDSP.h"

#include <algorithm>

template <typename T>
CVNLatencySanitizer<T>::CVNLatencySanitizer (const CVNAudioBaseM::Config& config, unsigned factorIn, unsigned amount)
    : CVNAudioBaseM (config),
      channels (unsigned (std::max (0, config.numChannels))),
      factor (factorIn),
      delayAmount (amount),
      delay (std::make_unique<CVNDelay<T>>())
{
    // Padding from installFor is at most factor - 1; the test keeps a factor of 0 from wrapping
    // round.
    delay->setup (channels, config.maxBlockSize, factor > 0 ? factor - 1 : 0u);
    reset();
}

template <typename T>
void CVNLatencySanitizer<T>::process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept
{
    // Written before the read, which overwrites the same buffer.
    delay->write (buffer, n);
    delay->read (delayAmount, buffer, n);
}

template <typename T>
void CVNLatencySanitizer<T>::reset() noexcept
{
    delay->reset();
}

template <>
int CVNLatencySanitizer<float>::installFor (CVNAbstractDSP& dsp, int latency)
{
    const unsigned f = dsp.oversampling;
    if (f <= 1)
        return latency;

    // Up to the next multiple of the factor.
    const int total = latency + dsp.getLatencySamples();
    // The second modulo lifts a negative remainder: total -3 with f = 4 gives 1.
    const int remainder = ((total % int (f)) + int (f)) % int (f);
    if (remainder == 0)
        return latency;
    // Latency 5 on a DSP already at 4, with f = 4: total 9, remainder 1, padding 3, and 8 is
    // returned.
    const int padding = int (f) - remainder;

    const int channels = std::max (dsp.numInputChannels, dsp.numOutputChannels);
    const CVNAudioBaseM::Config config (channels, dsp.blockSize, dsp.sampleRate, dsp.resetter);
    dsp.latencySanitizer = std::make_shared<CVNLatencySanitizer<float>> (config, f, unsigned (padding));
    dsp.latencySanitizer->reset();
    return latency + padding;
}

template class CVNLatencySanitizer<float>;

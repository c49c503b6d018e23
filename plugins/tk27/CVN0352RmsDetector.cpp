#include "plugins/tk27/CVN0352RmsDetector.h"

#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>

CVN0352RmsDetector::CVN0352RmsDetector (unsigned channels, unsigned frame, int windowLength, double rate)
    : output (frame),
      window (windowLength),
      fifo (1, frame + static_cast<unsigned> (windowLength), true),
      preFilter (static_cast<int> (channels), 1u, frame, rate, false),
      numChannels (channels)
{
    preFilter.setFilter (500.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);
}

void CVN0352RmsDetector::reset() noexcept
{
    fifo.reset();
    preFilter.reset();
    sum = 0.0;
}

void CVN0352RmsDetector::process (const CVNAudioBuffer<double>& input, CVNAudioBuffer<double>& scratch, unsigned n) noexcept
{
    n = std::min (n, static_cast<unsigned> (output.size()));
    const unsigned channels = std::min ({ numChannels, input.getNumChannels(), scratch.getNumChannels() });
    if (channels == 0 || n == 0)
        return;
    for (unsigned c = 0; c < channels; ++c)
        std::copy_n (input.getChannel (c), n, scratch.getChannel (c));
    preFilter.process (scratch, n);

    double* summed = scratch.getChannel (0);
    for (unsigned i = 0; i < n; ++i)
        summed[i] *= summed[i];
    for (unsigned c = 1; c < channels; ++c)
    {
        const double* x = scratch.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
            summed[i] += x[i] * x[i];
    }

    const double* entering = summed;
    fifo.write (&entering, n);
    const double* stored = fifo.getReadPointer (0);
    const unsigned first = fifo.getCount() - n;
    const double norm = 1.0 / (static_cast<double> (channels) * static_cast<double> (window));
    for (unsigned i = 0; i < n; ++i)
    {
        const double leaving = stored[first + i - static_cast<unsigned> (window)];
        sum = std::max (sum + stored[first + i] - leaving, 0.0);
        output[i] = sum * norm;
    }
    ippsSqrt_64f (output.data(), output.data(), static_cast<int> (n));
}

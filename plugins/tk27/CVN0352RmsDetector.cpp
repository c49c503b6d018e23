/*
 * Measures a sliding-window RMS level, one value per sample, over high-passed audio. Each block is
 * filtered, squared and summed across its channels into the first one, then pushed through a ring
 * that supplies the values leaving the window. The filter state, the ring and the running sum
 * carry over between blocks, so blocks must arrive in order and the three are reset together.
 * process handles one detector through a scratch buffer; processPair runs two detectors in place
 * on adjacent channels of one buffer.
 */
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
    // A frame reads the run it wrote and the run a window before it, a frame at most each:
    // only that much of the ring needs its second copy.
    fifo.setMirroredSpan (frame);
}

// The running sum stands for the window of values last written to the ring, so clearing one
// without the other would leave a lasting offset in the level.
void CVN0352RmsDetector::reset() noexcept
{
    fifo.reset();
    preFilter.reset();
    sum = 0.0;
}

// Overwrites x[0] with the sum of squares over the channels: samples 3 and 4 become 25. The other
// channels are only read. Needs at least one channel.
void CVN0352RmsDetector::sumSquares (double* const* x, unsigned channels, unsigned n) noexcept
{
    double* summed = x[0];
    if (channels == 2)
    {
        const double* second = x[1];
        for (unsigned i = 0; i < n; ++i)
            summed[i] = summed[i] * summed[i] + second[i] * second[i];
        return;
    }
    for (unsigned i = 0; i < n; ++i)
        summed[i] *= summed[i];
    for (unsigned c = 1; c < channels; ++c)
    {
        const double* y = x[c];
        for (unsigned i = 0; i < n; ++i)
            summed[i] += y[i] * y[i];
    }
}

// Adds each new value to the running sum and takes off the one written a window earlier. After the
// write the ring must hold at least n + window values, or the unsigned offset of the leaving run
// would wrap.
void CVN0352RmsDetector::slide (const double* summed, unsigned channels, unsigned n) noexcept
{
    // Written before the leaving run is fetched: when n exceeds the window, part of that run
    // belongs to this very block.
    fifo.write (&summed, n);
    const double* stored = fifo.getRun (0, fifo.getCount() - n, n);
    const double* leaving = fifo.getRun (0, fifo.getCount() - n - static_cast<unsigned> (window), n);
    // Averages over channels and window. With two channels at a constant 0.5 and a window of 4,
    // the sum is 4 × 0.5 = 2, the mean 2 / 8 = 0.25 and the root 0.5.
    const double norm = 1.0 / (static_cast<double> (channels) * static_cast<double> (window));
    double s = sum;
    for (unsigned i = 0; i < n; ++i)
    {
        // Rounding in the repeated add and subtract can push the sum just below zero, where the
        // square root would give NaN.
        s = std::max (s + stored[i] - leaving[i], 0.0);
        output[i] = s * norm;
    }
    sum = s;
    ippsSqrt_64f (output.data(), output.data(), static_cast<int> (n));
}

// Filters and squares in scratch, so input stays as it was unless both share channels. With no
// channels or samples the previous output remains.
void CVN0352RmsDetector::process (const CVNAudioBuffer<double>& input, CVNAudioBuffer<double>& scratch, unsigned n) noexcept
{
    n = std::min (n, static_cast<unsigned> (output.size()));
    const unsigned channels = std::min ({ numChannels, input.getNumChannels(), scratch.getNumChannels() });
    if (channels == 0 || n == 0)
        return;
    for (unsigned c = 0; c < channels; ++c)
        if (input.getChannel (c) != scratch.getChannel (c))
            std::copy_n (input.getChannel (c), n, scratch.getChannel (c));
    preFilter.process (scratch, n);
    sumSquares (scratch.getChannels(), channels, n);
    slide (scratch.getChannel (0), channels, n);
}

void CVN0352RmsDetector::processPair (CVN0352RmsDetector& a, CVN0352RmsDetector& b, CVNAudioBuffer<double>& buffer,
                                      unsigned n) noexcept
{
    // The joint path needs two stereo detectors and four channels; other layouts take the loop
    // below.
    if (a.numChannels != 2 || b.numChannels != 2 || buffer.getNumChannels() < 4)
    {
        // One after the other, each filtering its own channels in place.
        unsigned first = 0;
        for (auto* detector : { &a, &b })
        {
            const unsigned m = std::min (n, static_cast<unsigned> (detector->output.size()));
            // The inner min keeps the unsigned difference from wrapping. With three channels and
            // two stereo detectors, b gets one channel; with a single channel it gets none and
            // keeps its old output.
            const unsigned channels = std::min (detector->numChannels, buffer.getNumChannels() - std::min (first, buffer.getNumChannels()));
            if (channels > 0 && m > 0)
            {
                double* const* x = buffer.getChannels() + first;
                if (channels == 2)
                    CVNBiquad<double>::processPair (detector->preFilter.getChannel (0), x[0], detector->preFilter.getChannel (1), x[1], m);
                else
                    for (unsigned c = 0; c < channels; ++c)
                        detector->preFilter.getChannel (static_cast<int> (c)).process (x[c], m);
                sumSquares (x, channels, m);
                detector->slide (x[0], channels, m);
            }
            first += detector->numChannels;
        }
        return;
    }

    // Both detectors advance by the same n here, so the shorter output limits the two; the loop
    // above limits each on its own.
    n = std::min ({ n, static_cast<unsigned> (a.output.size()), static_cast<unsigned> (b.output.size()) });
    if (n == 0)
        return;
    double* const* x = buffer.getChannels();
    // The order must match the buffer: channels 0 and 1 belong to a, 2 and 3 to b.
    CVNBiquad<double>* filters[4] = { &a.preFilter.getChannel (0), &a.preFilter.getChannel (1), &b.preFilter.getChannel (0),
                                      &b.preFilter.getChannel (1) };
    CVNBiquad<double>::processQuad (filters, x, n);

    double* summedA = x[0];
    double* summedB = x[2];
    {
        const double* secondA = x[1];
        const double* secondB = x[3];
        for (unsigned i = 0; i < n; ++i)
        {
            summedA[i] = summedA[i] * summedA[i] + secondA[i] * secondA[i];
            summedB[i] = summedB[i] * summedB[i] + secondB[i] * secondB[i];
        }
    }

    // Both running sums in one loop: two independent chains.
    const double* entering[2] = { summedA, summedB };
    a.fifo.write (&entering[0], n);
    b.fifo.write (&entering[1], n);
    const double* storedA = a.fifo.getRun (0, a.fifo.getCount() - n, n);
    const double* storedB = b.fifo.getRun (0, b.fifo.getCount() - n, n);
    // The windows may differ in length, so each detector has its own leaving run and norm. The
    // arithmetic is that of slide with two channels; a change there belongs here too.
    const double* leavingA = a.fifo.getRun (0, a.fifo.getCount() - n - static_cast<unsigned> (a.window), n);
    const double* leavingB = b.fifo.getRun (0, b.fifo.getCount() - n - static_cast<unsigned> (b.window), n);
    const double normA = 1.0 / (2.0 * static_cast<double> (a.window));
    const double normB = 1.0 / (2.0 * static_cast<double> (b.window));
    double* outA = a.output.data();
    double* outB = b.output.data();
    double sa = a.sum, sb = b.sum;
    for (unsigned i = 0; i < n; ++i)
    {
        sa = std::max (sa + storedA[i] - leavingA[i], 0.0);
        sb = std::max (sb + storedB[i] - leavingB[i], 0.0);
        outA[i] = sa * normA;
        outB[i] = sb * normB;
    }
    a.sum = sa;
    b.sum = sb;
    ippsSqrt_64f (outA, outA, static_cast<int> (n));
    ippsSqrt_64f (outB, outB, static_cast<int> (n));
}

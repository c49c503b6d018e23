/*
 * Measures the loudness of a multichannel signal over sliding windows of 0.4 s and 3 s, with their
 * maxima, a gated overall loudness and a loudness range. Samples are copied to a work buffer,
 * K-weighted, squared and summed into sub-blocks of 0.1 s; each finished sub-block enters a ring
 * per channel, from which the window energies are averaged. Blocks above the absolute gate also go
 * into two histograms, so the relative gates can be applied again over the whole history without
 * storing every block. Results wait in slots until readout rounds them. Filter state and the
 * part-filled sub-block carry over between calls, so audio has to arrive in order, with reset
 * between separate signals.
 */
#include "plugins/rsqa/CVNLoudnessMeter.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    // BS.1770's K-weighting: a +4 dB high shelf near 1.5 kHz (Q 1/sqrt 2) and the RLB
    // high-pass near 38 Hz, as angular frequencies times the rate.
    constexpr double shelfW = 9429.708229593432;
    constexpr double highPassW = 239.6107310591773;
    constexpr double highPassQ = 0.500336485098841;
    constexpr double highPassGain = 1.003713542945104;
    // The offset of BS.1770's loudness, and EBU Tech 3341's and 3342's relative gates.
    constexpr double offset = -0.691;
    // The gates are power ratios, so they multiply a mean energy directly.
    constexpr double integratedRelativeGate = 0.1; // -10 LU
    constexpr double rangeRelativeGate = 0.01;     // -20 LU
    constexpr double rangeLow = 0.10, rangeHigh = 0.95;
    constexpr float referenceLevel = 23.0f;
    constexpr float surroundWeight = 1.41f;

    float roundToTenth (float x) noexcept
    {
        // Halves round away from zero, so -23.06 becomes -23.1, and an infinite value stays
        // infinite.
        return std::round (x / 0.1f) * 0.1f;
    }
}

// The weight multiplies a channel's mean square: 1.41 adds about 1.5 dB, and 0 leaves the channel
// out of the sum.
float CVNLoudnessMeter::channelWeight (int type) noexcept
{
    switch (type)
    {
        case 4:  // LFE
        case 19: // LFE 2
            return 0.0f;
        case 5:  // left and right surround (+-110 degrees)
        case 6:
        case 10: // left and right surround side (+-90 degrees)
        case 11:
            return surroundWeight;
        default: // front, centre, rear (beyond 120 degrees), height and unknown channels
            return 1.0f;
    }
}

double CVNLoudnessMeter::loudnessOf (double z) noexcept
{
    // An energy of 0.01 gives -20.691; an energy of 0 gives minus infinity, which no gate lets
    // through.
    return 10.0 * std::log10 (z) + offset;
}

//==============================================================================
CVNLoudnessMeter::Histogram::Histogram() : count (numBins, 0.0), energy (numBins, 0.0), loudness (numBins, 0.0) {}

unsigned CVNLoudnessMeter::Histogram::binOf (double l) noexcept
{
    const double position = std::floor ((l - absoluteGate) / binWidth);
    // The negated test sends NaN, minus infinity and values at or below the gate to bin 0. The
    // other end is limited before the cast, since converting a double that is out of range to
    // unsigned is undefined.
    if (! (position > 0.0))
        return 0;
    return position >= double (numBins - 1) ? numBins - 1 : unsigned (position);
}

void CVNLoudnessMeter::Histogram::add (double z, double l) noexcept
{
    const auto b = binOf (l);
    // Energy and loudness are summed next to the count, so a bin can give the true mean of its
    // contents instead of its nominal centre. l has to be the loudness of the same z.
    count[b] += 1.0;
    energy[b] += z;
    loudness[b] += l;
    totalCount += 1.0;
    totalEnergy += z;
}

void CVNLoudnessMeter::Histogram::clear() noexcept
{
    std::fill (count.begin(), count.end(), 0.0);
    std::fill (energy.begin(), energy.end(), 0.0);
    std::fill (loudness.begin(), loudness.end(), 0.0);
    totalCount = totalEnergy = 0.0;
}

//==============================================================================
CVNLoudnessMeter::CVNLoudnessMeter (unsigned channels, unsigned blockSizeIn, double rate, const std::vector<int>& measurements,
                                    const std::vector<int>& channelTypes)
    : numChannels (channels), blockSize (std::max (1u, blockSizeIn)), sampleRate (rate),
      shortTermLength (unsigned (std::lround (3.0 * rate))), momentaryLength (unsigned (std::lround (0.4 * rate))),
      hop (unsigned (std::max (1l, std::lround (0.1 * rate)))),
      momentarySubBlocks ((momentaryLength + hop - 1) / hop), shortTermSubBlocks ((shortTermLength + hop - 1) / hop),
      work (std::max (1u, channels), blockSize),
      kWeighting (int (std::max (1u, channels)), 2, blockSize, rate, false),
      hopSums (channels, 0.0),
      subBlocks (channels, std::vector<double> (std::max ((shortTermLength + hop - 1) / hop, 1u), 0.0))
{
    // The initialisers size the filter and work buffer for at least one channel, so that
    // construction gets as far as this check. Later code reads subBlocks[0] and relies on there
    // being a channel.
    if (channels == 0)
        throw std::invalid_argument ("CVNLoudnessMeter: no channels");
    if (! (rate >= 1000.0))
        throw std::invalid_argument ("CVNLoudnessMeter: sample rate out of range");

    for (const int m : measurements)
    {
        if (m == all)
        {
            requested.fill (true);
            break;
        }
        // Numbers outside 0 to 6 are ignored unless they ask for everything.
        if (m >= 0 && m < 7)
            requested[size_t (m)] = true;
    }
    // The first four measurements come from the 0.4 s window and the last three from the 3 s
    // window; a window that nobody asked for is not computed.
    momentaryActive = requested[0] || requested[1] || requested[2] || requested[3];
    shortTermActive = requested[4] || requested[5] || requested[6];

    weights.resize (channels);
    // Channels without a given type count as type 0, with weight 1.
    for (unsigned c = 0; c < channels; ++c)
        weights[c] = channelWeight (c < channelTypes.size() ? channelTypes[c] : 0);

    // Both sections, designed at this rate, on every channel.
    {
        // A is the square root of the shelf's gain: the response is 1 at 0 Hz and A x A = 1.585,
        // or +4 dB, at the Nyquist frequency.
        constexpr double A = 1.2589254117941673; // 10^0.1: +4 dB
        const double w = shelfW / rate;
        const double e = std::sqrt (2.0 * A) * std::sin (w), f = A + 1.0, g = (A - 1.0) * std::cos (w);
        const double b[3] = { A * (e + f + g), -2.0 * A * (A - 1.0 + f * std::cos (w)), A * (f + g - e) };
        const double a[3] = { e + f - g, 2.0 * (A - 1.0 - f * std::cos (w)), f - g - e };
        kWeighting.setSection (b, a, 0);
    }
    {
        const double w = highPassW / rate;
        const double alpha = std::sin (w) / (2.0 * highPassQ);
        const double k = (1.0 + std::cos (w)) * highPassGain;
        // The three coefficients add up to 0, so a constant offset in the signal is removed.
        const double b[3] = { k * 0.5, -k, k * 0.5 };
        const double a[3] = { 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha };
        kWeighting.setSection (b, a, 1);
    }
    reset();
}

// Forgets the signal but keeps the requested measurements and the channel weights. The slots
// become invalid, so readout has nothing to give until a window fills again.
void CVNLoudnessMeter::reset() noexcept
{
    kWeighting.reset();
    hopFill = 0;
    std::fill (hopSums.begin(), hopSums.end(), 0.0);
    for (auto& ring : subBlocks)
        std::fill (ring.begin(), ring.end(), 0.0);
    ringPosition = completedSubBlocks = 0;
    slots = {};
    gated.clear();
    range.clear();
}

//==============================================================================
void CVNLoudnessMeter::process (const CVNAudioBuffer<double>& buffer, unsigned n) noexcept
{
    // The work buffer holds blockSize samples, so 1200 samples with a block size of 512 are taken
    // as 512, 512 and 176. The local offset is a sample position and hides the loudness constant
    // of that name.
    for (unsigned offset = 0; offset < n; offset += blockSize)
        processPiece (buffer, offset, std::min (blockSize, n - offset));
}

void CVNLoudnessMeter::processPiece (const CVNAudioBuffer<double>& buffer, unsigned offset, unsigned n) noexcept
{
    const unsigned used = std::min (numChannels, buffer.getNumChannels());
    for (unsigned c = 0; c < used; ++c)
        std::copy_n (buffer.getChannel (c) + offset, n, work.getChannel (c));
    // Channels that the buffer lacks are fed silence; otherwise samples of an earlier piece would
    // be measured again.
    for (unsigned c = used; c < numChannels; ++c)
        std::fill_n (work.getChannel (c), n, 0.0);

    unsigned c = 0;
    for (; c + 1 < numChannels; c += 2)
        CVNBiquad<double>::processPair (kWeighting.getChannel (int (c)), work.getChannel (c), kWeighting.getChannel (int (c + 1)),
                                       work.getChannel (c + 1), n);
    // With an odd number of channels the last one has no partner and is filtered alone.
    if (c < numChannels)
        kWeighting.getChannel (int (c)).process (work.getChannel (c), n);

    // The squares, sub-block by sub-block of the 100 ms grid.
    for (unsigned position = 0; position < n;)
    {
        // Stops at whichever ends first, the sub-block or the piece. With a hop of 4800, 4700
        // samples already in and a piece of 512, the first step takes 100 samples and the second
        // 412. hopFill stays below hop here, so the loop always advances.
        const unsigned k = std::min (hop - hopFill, n - position);
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            double sum = 0.0;
            simdDispatcher->sumOfSquaresDouble (work.getChannel (ch) + position, &sum, k);
            hopSums[ch] += sum;
        }
        hopFill += k;
        position += k;
        if (hopFill == hop)
            completeSubBlock();
    }
}

// Weighted sum over channels of the mean square in the newest count sub-blocks. The caller makes
// sure that many are complete.
double CVNLoudnessMeter::windowEnergy (unsigned count) const noexcept
{
    const auto ringSize = unsigned (subBlocks[0].size());
    double z = 0.0;
    for (unsigned ch = 0; ch < numChannels; ++ch)
    {
        if (weights[ch] == 0.0f)
            continue;
        const auto& ring = subBlocks[ch];
        double sum = 0.0;
        // ringPosition is the next entry to write, so i = 1 is the newest. Adding ringSize keeps
        // the unsigned index from wrapping below 0: with 30 entries and position 2, i = 3 reads
        // entry 29.
        for (unsigned i = 1; i <= count; ++i)
            sum += ring[(ringPosition + ringSize - i) % ringSize];
        z += double (weights[ch]) * (sum / double (count));
    }
    return z;
}

void CVNLoudnessMeter::completeSubBlock() noexcept
{
    const auto ringSize = unsigned (subBlocks[0].size());
    for (unsigned ch = 0; ch < numChannels; ++ch)
    {
        subBlocks[ch][ringPosition] = hopSums[ch] / double (hop);
        hopSums[ch] = 0.0;
    }
    // Advanced before the windows are read, because windowEnergy counts back from the entry after
    // the newest.
    ringPosition = (ringPosition + 1) % ringSize;
    // Stops at the ring size, which is enough for both window tests and cannot overflow.
    completedSubBlocks = std::min (completedSubBlocks + 1, ringSize);
    hopFill = 0;

    // At 48 kHz the window is 19200 samples, or 4 sub-blocks, so the first result comes after 0.4
    // s and a new one every 0.1 s, overlapping the last by three quarters.
    if (momentaryActive && completedSubBlocks >= momentarySubBlocks)
    {
        const double z = windowEnergy (momentarySubBlocks);
        const double l = loudnessOf (z);
        slots[2] = { l, true };
        // The first window sets the maximum, since the value in an invalid slot means nothing.
        if (requested[3])
            slots[3] = { slots[3].valid ? std::max (slots[3].value, l) : l, true };
        // Blocks at or below the absolute gate leave the integrated result unchanged.
        if ((requested[0] || requested[1]) && l > absoluteGate)
            updateIntegrated (z);
    }

    if (shortTermActive && completedSubBlocks >= shortTermSubBlocks)
    {
        const double z = windowEnergy (shortTermSubBlocks);
        const double l = loudnessOf (z);
        slots[4] = { l, true };
        if (requested[5])
            slots[5] = { slots[5].valid ? std::max (slots[5].value, l) : l, true };
        if (requested[6] && l > absoluteGate)
            updateRange (z, l);
    }
}

void CVNLoudnessMeter::updateIntegrated (double z) noexcept
{
    // Added first, so totalCount is at least 1 in the division below.
    gated.add (z, loudnessOf (z));
    // The relative gate 10 LU under the mean of every block above the absolute gate; a
    // bin is kept when its own mean lies above it.
    const double threshold = integratedRelativeGate * gated.totalEnergy / gated.totalCount;
    double energy = 0.0, count = 0.0;
    // Lower bins hold only blocks under the threshold and can be skipped. With block energies of 1
    // and 0.01 the mean is 0.505 and the threshold 0.0505, so only the first counts and the result
    // is -0.691.
    for (unsigned b = Histogram::binOf (loudnessOf (threshold)); b < numBins; ++b)
        if (gated.count[b] > 0.0 && gated.energy[b] > threshold * gated.count[b])
        {
            energy += gated.energy[b];
            count += gated.count[b];
        }
    slots[1] = { count > 0.0 ? loudnessOf (energy / count) : -std::numeric_limits<double>::infinity(), true };
}

void CVNLoudnessMeter::updateRange (double z, double l) noexcept
{
    range.add (z, l);
    const double threshold = rangeRelativeGate * range.totalEnergy / range.totalCount;
    const unsigned first = Histogram::binOf (loudnessOf (threshold));
    // Multiplying by the count instead of dividing compares the bin's mean energy with the
    // threshold.
    const auto kept = [&] (unsigned b) { return range.count[b] > 0.0 && range.energy[b] > threshold * range.count[b]; };

    double n = 0.0;
    for (unsigned b = first; b < numBins; ++b)
        if (kept (b))
            n += range.count[b];
    if (n == 0.0)
        return;

    // The value of rank trunc ((n - 1) q) among the kept values, as its bin's mean loudness.
    const auto percentile = [&] (double q)
    {
        // Ranks start at 0: with 30 kept values, 0.10 gives rank 2 and 0.95 gives rank 27.
        const double rank = std::trunc ((n - 1.0) * q);
        double below = 0.0;
        unsigned last = first;
        for (unsigned b = first; b < numBins; ++b)
        {
            if (! kept (b))
                continue;
            last = b;
            below += range.count[b];
            // The ranked value lies in the first bin that takes the running count past the rank:
            // with counts of 2 and 5, rank 2 falls in the second bin.
            if (below > rank)
                break;
        }
        return range.loudness[last] / range.count[last];
    };
    // A difference of two loudness values, so it is in LU, and 0 while the kept values share one
    // bin.
    slots[6] = { percentile (rangeHigh) - percentile (rangeLow), true };
}

//==============================================================================
CVNLoudnessMeter::Readout CVNLoudnessMeter::readout (int number) const noexcept
{
    if (! isRequested (number))
        return {};
    // The relative figure has no result of its own; it is the integrated one, shifted below.
    const auto& slot = slots[size_t (number == integratedRelative ? integrated : number)];
    const auto value = float (slot.value);
    if (! slot.valid || std::isnan (value))
        return {};
    if (number == integratedRelative || number == integrated)
    {
        // Also catches the minus infinity that updateIntegrated stores when no bin is kept.
        if (! (value > float (absoluteGate)))
            return {};
        // The shift puts a loudness of -23 at 0; -20.04 is rounded to -20.0 first and reads 3.0.
        return { roundToTenth (value) + (number == integratedRelative ? referenceLevel : 0.0f), true };
    }
    return { roundToTenth (value), true };
}

std::map<int, std::pair<float, bool>> CVNLoudnessMeter::statistics() const
{
    std::map<int, std::pair<float, bool>> result;
    for (int number = 0; number < 7; ++number)
        if (isRequested (number))
        {
            // A requested measurement without a result still gets an entry, with its flag false.
            const auto r = readout (number);
            result[number] = { r.value, r.valid };
        }
    return result;
}

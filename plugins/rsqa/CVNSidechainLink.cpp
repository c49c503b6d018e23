/*
 * Links the envelopes of a multichannel signal by pulling channels towards the louder ones of
 * their group. setChannelGroups sorts the channels into index lists, and until those are filled
 * process has nothing to link. process copies the envelopes to working and runs up to four stages
 * in a fixed order, each starting from the result of the one before. A stage takes maxima and
 * blends them in by its amount, and the result goes back to the envelopes at the end.
 */
#include "plugins/rsqa/CVNSidechainLink.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>

namespace
{
    // The trims: 24 dB at 160 dB per second, 150 ms.
    constexpr double trimSpan = 24.0, trimMs = 150.0;
}

template <typename T>
CVNSidechainLink<T>::CVNSidechainLink (const CVNAudioBaseM::Config& c)
    : CVNAudioBaseM (c), config (c), channels (static_cast<unsigned> (std::max (c.numChannels, 1))),
      candidate (channels, std::max (c.maxBlockSize, 1u)), working (channels, std::max (c.maxBlockSize, 1u))
{
}

template <typename T>
std::unique_ptr<CVNEasingFloat<T>> CVNSidechainLink<T>::makeTrim() const
{
    // Allocates, and so does setChannelGroups through it, so neither belongs on the audio thread.
    auto ramp = std::make_unique<CVNEasingFloat<T>> (config);
    ramp->setRampTime (static_cast<T> (trimSpan), static_cast<T> (trimMs));
    ramp->snapNext = true;
    // The ramp moves in decibels; the transform turns its output into a gain factor.
    ramp->addTransform (CVNEasingFloat<T>::decibelsToGain);
    return ramp;
}

template <typename T>
void CVNSidechainLink<T>::setChannelGroups (const std::vector<CVNChannelGroup>& recordsIn)
{
    records = recordsIn;
    lfe.clear();
    centre.clear();
    pairs.clear();
    leftSide.clear();
    rightSide.clear();
    using G = CVNChannelGroup;
    // A record's index is its channel number. Records beyond the channel count are ignored, and
    // channels without a record join no list.
    const auto count = static_cast<unsigned> (std::min<std::size_t> (records.size(), channels));
    for (unsigned i = 0; i < count; ++i)
    {
        const auto& r = records[i];
        // The first match decides: a record with both centre and left counts as centre only, and
        // rear is reached only without left or right.
        if (r.contains (G::centre))
            centre.push_back (i);
        else if (r.contains (G::lfe))
            lfe.push_back (i);
        else if (r.contains (G::left))
        {
            leftSide.push_back (i);
            auto mirrored = r.groups;
            // The partner must have the same groups in the same order, with right for left, and
            // the same ordinal: left and rear with ordinal 1 matches right and rear with ordinal
            // 1. Searching from the left side only enters a pair once.
            std::replace (mirrored.begin(), mirrored.end(), unsigned (G::left), unsigned (G::right));
            for (unsigned j = 0; j < count; ++j)
                if (records[j].groups == mirrored && records[j].ordinal == r.ordinal)
                {
                    if (j != i)
                        pairs.emplace_back (i, j);
                    break;
                }
        }
        else if (r.contains (G::right))
            rightSide.push_back (i);
        else if (r.contains (G::rear))
        {
            // A rear channel on neither side belongs to both.
            leftSide.push_back (i);
            rightSide.push_back (i);
        }
    }
    if (lfe.size() == 1)
        lfeTrim = makeTrim();
    if (centre.size() == 1)
        centreTrim = makeTrim();
}

template <typename T>
void CVNSidechainLink<T>::mix (T amount, unsigned n) noexcept
{
    // Amount 0 keeps working and 1 takes the candidate. With amount 0.25, a working value of 0.5
    // and a candidate of 0.9 give 0.6.
    for (unsigned c = 0; c < channels; ++c)
        vCVN_vWeightedSum (candidate.getChannel (c), amount, working.getChannel (c), T (1) - amount, working.getChannel (c), n);
}

template <typename T>
void CVNSidechainLink<T>::process (CVNAudioBuffer<T>& envelopes, unsigned n) noexcept
{
    static_assert (std::is_same_v<T, double>, "the link runs the double kernels");
    n = std::min (n, maxBlockSize);
    // Repeats the conditions of the four stages below. A new stage must be added here too, or it
    // is skipped whenever it is the only one active.
    const bool anyStage = (lfe.size() == 1 && lfeAmount > 0) || (! pairs.empty() && pairAmount > 0)
                          || (centre.size() == 1 && centreAmount > 0 && ! leftSide.empty() && ! rightSide.empty())
                          || (! leftSide.empty() && ! rightSide.empty() && frontBackAmount > 0);
    // Returning here leaves the envelopes as they came.
    if (n == 0 || ! anyStage || envelopes.getNumChannels() < channels)
        return;

    auto& q = working;
    auto& r = candidate;
    q.copyFrom (envelopes, n);

    if (lfe.size() == 1 && lfeAmount > 0)
    {
        // Each other channel rises to at least channel l, while l collects the maximum of them
        // all: 0.2 and 0.5 with 0.3 in l become 0.3, 0.5 and 0.5. The comparisons read l from q,
        // which stays unchanged until mix, so the growing maximum in r does not spread to the
        // other channels.
        const unsigned l = lfe[0];
        r.copyFrom (q, n);
        for (unsigned c = 0; c < channels; ++c)
            if (c != l)
            {
                simdDispatcher->maximumDouble (q.getChannel (c), q.getChannel (l), r.getChannel (c), static_cast<int> (n));
                simdDispatcher->maximumDouble (r.getChannel (c), r.getChannel (l), r.getChannel (l), static_cast<int> (n));
            }
        mix (lfeAmount, n);
    }

    if (! pairs.empty() && pairAmount > 0)
    {
        // Only the paired channels change (the others' candidate is themselves), each pair
        // from the louder of the two; a channel in no pair is left as it is.
        const T amount = pairAmount;
        for (const auto& [a, b] : pairs)
        {
            // The maximum needs a place of its own, because q's channel a is overwritten before b
            // is blended. At amount 0.5, 0.2 and 0.8 become 0.5 and 0.8.
            T* louder = r.getChannel (a);
            simdDispatcher->maximumDouble (q.getChannel (a), q.getChannel (b), louder, static_cast<int> (n));
            for (const unsigned c : { a, b })
                vCVN_vWeightedSum (louder, amount, q.getChannel (c), T (1) - amount, q.getChannel (c), n);
        }
    }

    if (centre.size() == 1 && centreAmount > 0 && ! leftSide.empty() && ! rightSide.empty())
    {
        // Only the first channel of each side takes part. Left 0.2, centre 0.6 and right 0.7 give
        // candidates of 0.6, 0.7 and 0.7; the other channels' candidates are their own values.
        const unsigned c = centre[0], l = leftSide[0], rr = rightSide[0];
        r.copyFrom (q, n);
        simdDispatcher->maximumDouble (q.getChannel (l), q.getChannel (c), r.getChannel (l), static_cast<int> (n));
        simdDispatcher->maximumDouble (q.getChannel (rr), q.getChannel (c), r.getChannel (rr), static_cast<int> (n));
        simdDispatcher->maximumDouble (r.getChannel (l), r.getChannel (rr), r.getChannel (c), static_cast<int> (n));
        mix (centreAmount, n);
    }

    if (! leftSide.empty() && ! rightSide.empty() && frontBackAmount > 0)
    {
        r.copyFrom (q, n);
        for (const auto* side : { &leftSide, &rightSide })
        {
            T* first = r.getChannel ((*side)[0]);
            // Copied from q again, because a channel in both lists may already hold the left
            // side's maximum in r.
            std::copy_n (q.getChannel ((*side)[0]), n, first);
            for (std::size_t k = 1; k < side->size(); ++k)
                simdDispatcher->maximumDouble (first, q.getChannel ((*side)[k]), first, static_cast<int> (n));
            // The whole side shares its loudest value: 0.3 and 0.6 both get 0.6 as candidate. A
            // side of one channel keeps its own.
            for (std::size_t k = 1; k < side->size(); ++k)
                std::copy_n (first, n, r.getChannel ((*side)[k]));
        }
        mix (frontBackAmount, n);
    }

    envelopes.copyFrom (q, n);
}

template class CVNSidechainLink<double>;

/*
 * Checks how channel types become link lists, then how the envelopes are mixed through those
 * lists. Groups are set first, the amounts are plain fields written afterwards, and process
 * changes the envelopes in place, so each test copies them beforehand to have something to compare
 * with. The full chain of LFE, pairs, centre and front/back is rebuilt on plain vectors, each
 * stage starting from the result of the one before. Links without lists or partners must leave the
 * envelopes exactly as they were.
 */
#include "plugins/rsqa/CVNSidechainLink.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    constexpr unsigned block = 64;

    CVNAudioBaseM::Config config (int channels) { return CVNAudioBaseM::Config (channels, block, 48000.0, nullptr); }

    /** Envelopes of the given channels, different noise in each, all positive. */
    CVNAudioBuffer<double> envelopes (unsigned channels)
    {
        CVNAudioBuffer<double> e (channels, block);
        for (unsigned c = 0; c < channels; ++c)
        {
            // A seed per channel keeps the envelopes different; with equal channels the maximum
            // would change nothing and linking could not be seen.
            const auto x = corvane::test::noiseDouble (block, 10 + c);
            for (unsigned i = 0; i < block; ++i)
                e.getChannel (c)[i] = 1.0 + x[i];
        }
        return e;
    }

    // Takes exactly one block per channel, so the buffer must hold at least 64 samples.
    std::vector<std::vector<double>> copyOf (const CVNAudioBuffer<double>& e)
    {
        std::vector<std::vector<double>> v;
        for (unsigned c = 0; c < e.getNumChannels(); ++c)
            v.emplace_back (e.getChannel (c), e.getChannel (c) + block);
        return v;
    }

    using Channels = std::vector<std::vector<double>>;

    /** One stage as the design states it, on plain vectors: r from q, then q = a r + (1 - a) q. */
    void mixStage (Channels& q, const Channels& r, double a)
    {
        for (size_t c = 0; c < q.size(); ++c)
            for (unsigned i = 0; i < block; ++i)
                q[c][i] = a * r[c][i] + (1.0 - a) * q[c][i];
    }
}

TEST (CVNSidechainLink, ListsOfAStereoAndA51Bus)
{
    CVNSidechainLink<double> stereo (config (2));
    stereo.setChannelGroups (buildChannelLinkGroups ({ 1, 2 }));
    EXPECT_EQ (stereo.getPairs(), (std::vector<std::pair<unsigned, unsigned>> { { 0, 1 } }));
    EXPECT_EQ (stereo.getLeftSide(), std::vector<unsigned> { 0 });
    EXPECT_EQ (stereo.getRightSide(), std::vector<unsigned> { 1 });
    EXPECT_TRUE (stereo.getCentreChannels().empty());
    // A bus without an LFE or a centre has no trim for it, so callers must test the pointer before
    // using it.
    EXPECT_EQ (stereo.getLfeTrim(), nullptr);
    EXPECT_EQ (stereo.getCentreTrim(), nullptr);

    // L, R, C, LFE, Ls, Rs.
    CVNSidechainLink<double> surround (config (6));
    surround.setChannelGroups (buildChannelLinkGroups ({ 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (surround.getPairs(), (std::vector<std::pair<unsigned, unsigned>> { { 0, 1 }, { 4, 5 } }));
    EXPECT_EQ (surround.getLeftSide(), (std::vector<unsigned> { 0, 4 }));
    EXPECT_EQ (surround.getRightSide(), (std::vector<unsigned> { 1, 5 }));
    EXPECT_EQ (surround.getCentreChannels(), std::vector<unsigned> { 2 });
    EXPECT_EQ (surround.getLfeChannels(), std::vector<unsigned> { 3 });
    ASSERT_NE (surround.getLfeTrim(), nullptr);
    ASSERT_NE (surround.getCentreTrim(), nullptr);
    // The trims take dB and give a gain.
    surround.getCentreTrim()->setTarget (-6.0);
    // The output is read after one block's advance, when it must have arrived at the target: -6 dB
    // is a gain of about 0.501.
    surround.getCentreTrim()->advance (block);
    EXPECT_NEAR (surround.getCentreTrim()->getOutput(), std::pow (10.0, -6.0 / 20.0), 1e-12);

    // Only a pair of the same ordinal links: the second left pairs with the second right.
    CVNSidechainLink<double> doubled (config (4));
    doubled.setChannelGroups (buildChannelLinkGroups ({ 1, 1, 2, 2 }));
    EXPECT_EQ (doubled.getPairs(), (std::vector<std::pair<unsigned, unsigned>> { { 0, 2 }, { 1, 3 } }));

    // A rear-only channel (type 9) joins both sides and no pair.
    CVNSidechainLink<double> rear (config (3));
    rear.setChannelGroups (buildChannelLinkGroups ({ 1, 2, 9 }));
    EXPECT_EQ (rear.getLeftSide(), (std::vector<unsigned> { 0, 2 }));
    EXPECT_EQ (rear.getRightSide(), (std::vector<unsigned> { 1, 2 }));
    EXPECT_EQ (rear.getPairs().size(), 1u);
}

TEST (CVNSidechainLink, StereoPairAmounts)
{
    CVNSidechainLink<double> link (config (2));
    link.setChannelGroups (buildChannelLinkGroups ({ 1, 2 }));
    for (const double amount : { 0.0, 0.5, 1.0 })
    {
        link.pairAmount = amount;
        auto e = envelopes (2);
        const auto before = copyOf (e);
        link.process (e, block);
        for (unsigned i = 0; i < block; ++i)
        {
            // With envelopes 2 and 1 and an amount of 0.5, the louder channel stays at 2 and the
            // other rises to 1.5.
            const double louder = std::max (before[0][i], before[1][i]);
            for (unsigned c = 0; c < 2; ++c)
                ASSERT_NEAR (e.getChannel (c)[i], amount * louder + (1.0 - amount) * before[c][i], 1e-15) << amount;
        }
        // The ends of the range are compared without tolerance: full linking makes both channels
        // identical, and none returns the input bit for bit.
        if (amount == 1.0)
        {
            EXPECT_TRUE (std::equal (e.getChannel (0), e.getChannel (0) + block, e.getChannel (1)));
        }
        if (amount == 0.0)
        {
            EXPECT_EQ (copyOf (e), before);
        }
    }
}

TEST (CVNSidechainLink, FourStagesOfA51BusInOrder)
{
    CVNSidechainLink<double> link (config (6));
    link.setChannelGroups (buildChannelLinkGroups ({ 1, 2, 3, 4, 5, 6 }));
    // Four different amounts, so that stages applied in another order or with each other's amount
    // would show in the result.
    link.lfeAmount = 0.3;
    link.pairAmount = 0.6;
    link.centreAmount = 0.8;
    link.frontBackAmount = 0.45;
    auto e = envelopes (6);
    Channels q = copyOf (e);
    link.process (e, block);

    const auto maxOf = [] (const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> m (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            m[i] = std::max (a[i], b[i]);
        return m;
    };
    const unsigned L = 0, R = 1, C = 2, LFE = 3, Ls = 4, Rs = 5;
    // LFE: every channel the louder of itself and the LFE, the LFE the loudest of all.
    Channels r = q;
    for (unsigned c = 0; c < 6; ++c)
        if (c != LFE)
        {
            r[c] = maxOf (q[c], q[LFE]);
            r[LFE] = maxOf (r[c], r[LFE]);
        }
    mixStage (q, r, 0.3);
    // Pairs.
    r = q;
    r[L] = r[R] = maxOf (q[L], q[R]);
    r[Ls] = r[Rs] = maxOf (q[Ls], q[Rs]);
    mixStage (q, r, 0.6);
    // Centre with the first channel of each side.
    r = q;
    // Only L and R meet the centre here. Ls and Rs keep their values from the copy, so mixing
    // leaves them alone. C ends as the loudest of L, R and C.
    r[L] = maxOf (q[L], q[C]);
    r[R] = maxOf (q[R], q[C]);
    r[C] = maxOf (r[L], r[R]);
    mixStage (q, r, 0.8);
    // Front/back: each side's loudest.
    r = q;
    // Each side links front to rear without crossing over: L with Ls, and R with Rs.
    r[L] = r[Ls] = maxOf (q[L], q[Ls]);
    r[R] = r[Rs] = maxOf (q[R], q[Rs]);
    mixStage (q, r, 0.45);

    for (unsigned c = 0; c < 6; ++c)
        for (unsigned i = 0; i < block; ++i)
            ASSERT_NEAR (e.getChannel (c)[i], q[c][i], 1e-14) << c << " " << i;
}

TEST (CVNSidechainLink, EmptyOrSilentLinksPassTheEnvelopes)
{
    CVNSidechainLink<double> link (config (2));
    link.pairAmount = 1.0;
    auto e = envelopes (2);
    const auto before = copyOf (e);
    // The amount is already 1, so only the empty lists keep the envelopes unchanged.
    link.process (e, block); // no lists yet
    EXPECT_EQ (copyOf (e), before);

    CVNSidechainLink<double> mono (config (1));
    mono.setChannelGroups (buildChannelLinkGroups ({ 3 }));
    // A lone centre has no partner on either side, so even full amounts must return it exactly.
    mono.centreAmount = mono.pairAmount = mono.frontBackAmount = 1.0;
    auto m = envelopes (1);
    const auto monoBefore = copyOf (m);
    mono.process (m, block);
    EXPECT_EQ (copyOf (m), monoBefore);
}

/*
 * Checks how CVNAudioBuffer lays out its channels, copies between differing channel counts and
 * sample types, shares samples through views and shifts samples forward. An owning buffer keeps
 * its channels in one storage block, a stride apart, with the stride padded to the vector width.
 * The channel pointers lead either into that block or, for a view, into another buffer, and the
 * copy tests tell the two cases apart.
 */
#include "dsp/kernels/KernelTestSupport.h"
#include "dsp/library/CVNAudioBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

TEST (CVNAudioBuffer, ChannelsAreVectorAlignedAndStrided)
{
    CVNAudioBuffer<float> b (2, 100);
    // The alignment is in bytes, so this is the number of floats in a vector.
    const auto perVector = static_cast<uint32_t> (simdDispatcher->getAlignment()) / sizeof (float);
    EXPECT_EQ (b.channelStride % perVector, 0u);
    EXPECT_GE (b.channelStride, 100u);
    // The padding stays below one full vector.
    EXPECT_LT (b.channelStride, 100u + perVector);
    EXPECT_EQ (b.storage.size(), 2u * b.channelStride);
    EXPECT_EQ (b.channels[1], b.channels[0] + b.channelStride);
    for (auto* c : b.channels)
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (c) % static_cast<std::uintptr_t> (simdDispatcher->getAlignment()), 0u);
}

class CVNAudioBufferEveryVariant : public corvane::test::EveryVariant {};

TEST_P (CVNAudioBufferEveryVariant, StrideIsTheLengthRoundedUpToTheVectorWidth)
{
    // 100 floats in vectors of 4, 8 and 16.
    const std::map<CVNSIMDVariant, uint32_t> strides { { CVNSIMDVariant::SSE41, 100 }, { CVNSIMDVariant::AVX, 104 },
                                                       { CVNSIMDVariant::AVXFMA, 104 }, { CVNSIMDVariant::AVX2FMA, 104 },
                                                       { CVNSIMDVariant::AVX512F, 112 } };
    // The stride is fixed at construction, so the override has to be in place first. With 8 floats
    // per vector, 100 needs 13 vectors, or 104 floats; with 16 it needs 7, or 112.
    CVNScopedSIMDOverride use (GetParam());
    CVNAudioBuffer<float> s (2, 100);
    EXPECT_EQ (s.channelStride, strides.at (GetParam()));
    EXPECT_EQ (s.storage.size(), 2 * strides.at (GetParam()));
}

CVN_TEST_EVERY_VARIANT (CVNAudioBufferEveryVariant);

TEST (CVNAudioBuffer, ZeroSamplesWithChannelsIsAnError)
{
    // A channel without samples is refused, while a buffer with neither is a valid empty one.
    EXPECT_THROW ((CVNAudioBuffer<double> (1, 0)), std::out_of_range);
    EXPECT_NO_THROW ((CVNAudioBuffer<double> (0, 0)));
}

TEST (CVNAudioBuffer, CopyRulesMonoSpreadsWiderCopiesCommonChannels)
{
    CVNAudioBuffer<float> mono (1, 8), stereo (2, 8), quad (4, 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        mono.channels[0][i] = static_cast<float> (i);
        // The tens digit tells the channel and the units digit the sample: 23 is channel 1, sample
        // 3.
        for (uint32_t c = 0; c < 4; ++c)
            quad.channels[c][i] = static_cast<float> (10 * (c + 1) + i);
    }

    stereo.copyFrom (mono, 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (stereo.channels[0][i], static_cast<float> (i));
        EXPECT_EQ (stereo.channels[1][i], static_cast<float> (i));
    }

    stereo.copyFrom (quad, 8);
    EXPECT_EQ (stereo.channels[0][3], 13.0f);
    EXPECT_EQ (stereo.channels[1][3], 23.0f);

    // Fewer source channels (not mono): the extra channels stay as they were.
    CVNAudioBuffer<float> fromStereo (4, 8);
    // A marker in a channel that the stereo source does not have.
    fromStereo.channels[3][0] = 99.0f;
    fromStereo.copyFrom (stereo, 8);
    EXPECT_EQ (fromStereo.channels[1][3], 23.0f);
    EXPECT_EQ (fromStereo.channels[3][0], 99.0f);

    CVNAudioBuffer<double> wide (2, 8);
    // Copies from float to double, with the mono rule still applied.
    wide.copyFrom (mono, 8);
    EXPECT_EQ (wide.channels[1][7], 7.0);

    CVNAudioBuffer<double> offsetTarget (2, 16);
    // Copies 8 samples to position 4, so they land in 4 to 11 and sample 3 stays zero.
    offsetTarget.copyInto (wide, 8, 4);
    EXPECT_EQ (offsetTarget.channels[0][4 + 7], 7.0);
    EXPECT_EQ (offsetTarget.channels[0][3], 0.0);
}

TEST (CVNAudioBuffer, ViewsShareSamplesAndCopiesOfOwnersDoNot)
{
    CVNAudioBuffer<float> owner (4, 16);
    // The channel range excludes its end: 1 to 3 gives channels 1 and 2.
    CVNAudioBuffer<float> view (owner, 1, 3);
    EXPECT_EQ (view.numChannels, 2u);
    EXPECT_EQ (view.channels[0], owner.channels[1]);
    EXPECT_FALSE (view.isOwning());

    // Copying a view gives another view of the same owner, not a separate set of samples.
    const CVNAudioBuffer<float> viewCopy (view);
    EXPECT_EQ (viewCopy.channels[1], owner.channels[2]);

    CVNAudioBuffer<float> ownerCopy (owner);
    EXPECT_NE (ownerCopy.channels[0], owner.channels[0]);
    // The copy's channel pointers must lead into its own storage; pointers taken over from the
    // source would tie the two together.
    EXPECT_EQ (ownerCopy.channels[1], ownerCopy.storage.data() + ownerCopy.channelStride);

    CVNAudioBuffer<float> assigned;
    assigned = owner;
    assigned.channels[0][0] = 5.0f;
    EXPECT_EQ (owner.channels[0][0], 0.0f);
}

TEST (CVNAudioBuffer, DiscardFrontMovesTheKeptSamplesToTheStart)
{
    CVNAudioBuffer<double> b (2, 10);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 10; ++i)
            b.getChannel (c)[i] = 100.0 * c + i;
    // Drops 6 samples and keeps 4, so samples 6 to 9 move to 0 to 3.
    b.discardFront (6, 4);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ (b.getChannel (c)[i], 100.0 * c + 6 + i);
    // Overlapping runs move as a whole.
    b.discardFront (1, 3);
    // Channel 1 held 106 to 109 at its start; dropping one leaves 107, 108 and 109.
    EXPECT_EQ (b.getChannel (1)[0], 107.0);
    EXPECT_EQ (b.getChannel (1)[2], 109.0);
}

// The emphasis filter is RSQA's sidechain section over RSQA Soft Ruve's indices: given the
// same settings under the two products' index maps, both give the same detector and the
// same listened output, sample for sample.

#include "plugins/rsqa-soft-ruve/CVN0348Sidechain.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
constexpr unsigned block = 256;

// One product's parameter entries, kept the way the sections read them: the current value, the
// value before this block, and a flag for a move. Each side owns its own set, because the two
// products number their parameters differently.
struct Entries
{
    // Every entry starts flagged as changed, so the first updateParameters sees all the defaults
    // as news. The table must hold at least count items. Defaults come from each product's own
    // table and are not copied across, so until a mapped parameter is drawn the comparison also
    // rests on its two defaults agreeing in effect.
    explicit Entries (unsigned count, const ParameterStepInfo* table) : entries (count)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            entries[i].value = entries[i].previous = table[i].defaultValue;
            entries[i].changed = true;
        }
    }

    // Leaves previous alone, so the entry carries both ends of the move until endBlock. If one
    // index is set twice in a block, the later value wins and previous still holds the value from
    // the block before.
    void set (unsigned index, float v)
    {
        entries[index].value = v;
        entries[index].changed = true;
    }

    // Call after the last read of the block: it closes each move, so the next block sees previous
    // equal to value and no change.
    void endBlock()
    {
        for (auto& e : entries)
        {
            e.previous = e.value;
            e.changed = false;
        }
    }

    std::vector<CVNAbstractDSP::ParameterEntry> entries;
};

/** The section's twelve parameters: Soft Ruve's index, RSQA's index, and a value drawn from
    its range as the host could send it. */
struct Mapped
{
    unsigned softRuve, rsqa;
    float minimum, maximum;
    // True for the switches, whose draw is rounded to exactly 0 or 1.
    bool whole;
};

// Each row must pair the same setting on both sides, or one draw would move two different
// controls. Rows are picked by position, so adding or reordering them changes the sequence the
// fixed seed produces.
const Mapped mapped[] = {
    { rsqasoftruve::EmphasisFilterOnOff, rsqa::SidechainFilterOnOff, 0, 1, true },
    { rsqasoftruve::EmphasisTilt, rsqa::SidechainTilt, -30, 30, false },
    { rsqasoftruve::EmphasisFreqLow, rsqa::SidechainFreqLow, 20, 20000, false },
    { rsqasoftruve::EmphasisResonanceLow, rsqa::SidechainResonanceLow, -24, 24, false },
    { rsqasoftruve::EmphasisSlopeLow, rsqa::SidechainSlopeLow, -100, 100, false },
    { rsqasoftruve::EmphasisFreqHigh, rsqa::SidechainFreqHigh, 20, 20000, false },
    { rsqasoftruve::EmphasisResonanceHigh, rsqa::SidechainResonanceHigh, -24, 24, false },
    { rsqasoftruve::EmphasisSlopeHigh, rsqa::SidechainSlopeHigh, -100, 100, false },
    { rsqasoftruve::EmphasisTrim, rsqa::SidechainTrim, -96, 36, false },
    { rsqasoftruve::EmphasisSource, rsqa::SidechainSource, 0, 1, true },
    { rsqasoftruve::EmphasisListen, rsqa::SidechainListen, 0, 1, true },
    { rsqasoftruve::EmphasisBlend, rsqa::SidechainBlend, 0, 100, false },
};
} // namespace

TEST (CVN0348Sidechain, BothProductsIndexMapsGiveTheSameOutput)
{
    for (const double rate : { 48000.0, 96000.0 })
        for (const bool oversampled : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (oversampled ? " oversampled" : ""));
            const CVNAudioBaseM::Config config (2, block, rate, nullptr);
            CVN0348Sidechain emphasis (config, oversampled);
            CVN0347Sidechain sidechain (config, oversampled);
            // Offline, so that both tilts hand over their designs in the same block whatever
            // their workers' timing.
            for (auto* s : { (CVN0347Sidechain*) &emphasis, &sidechain })
            {
                s->setListenDelay (37);
                s->setNonRealtime (true);
            }
            Entries softRuve (rsqasoftruve::numParameters, rsqasoftruve::parameterStepInfos.data());
            Entries rsqaEntries (rsqa::numParameters, rsqa::parameterStepInfos.data());

            // Seeded anew for each rate and oversampling pair, so all four runs get the same moves
            // and a failure repeats.
            std::mt19937 rng (7);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            CVNAudioBuffer<double> internal (2, block), outA (2, block), outB (2, block);
            CVNAudioBuffer<float> external (2, block);
            for (int b = 0; b < 120; ++b)
            {
                // Every fourth block a few parameters move, the same on both sides.
                if (b % 4 == 0)
                    for (int k = 0; k < 3; ++k)
                    {
                        // Draws may repeat within a block, in which case the last one stands on
                        // both sides.
                        const auto& p = mapped[rng() % std::size (mapped)];
                        // For example, a unit draw of 0.75 on the tilt's -30 to 30 gives -30 + 60
                        // * 0.75 = 15.
                        float v = p.minimum + (p.maximum - p.minimum) * unit (rng);
                        if (p.whole)
                            v = std::round (v);
                        softRuve.set (p.softRuve, v);
                        rsqaEntries.set (p.rsqa, v);
                    }
                for (unsigned c = 0; c < 2; ++c)
                {
                    // Seeds differ per block and channel: internal noise uses 1 to 240 and
                    // external 1000 to 1239, so no two signals share a seed and a swapped channel
                    // or source would show.
                    const auto x = corvane::test::noiseDouble (block, unsigned (b * 2 + c + 1));
                    const auto s = corvane::test::noise (block, unsigned (1000 + b * 2 + c));
                    std::copy (x.begin(), x.end(), internal.getChannel (c));
                    std::copy (s.begin(), s.end(), external.getChannel (c));
                    // A non-zero starting level lets a difference in how existing output is kept
                    // or replaced show up, which silence could hide.
                    std::fill_n (outA.getChannel (c), block, 0.25);
                    std::fill_n (outB.getChannel (c), block, 0.25);
                }
                // Off on every third block while moves come on every fourth, so twelve blocks
                // cover each combination of the two.
                const bool active = b % 3 != 0;

                // Settings go in before the source is chosen and the block begun, and filter must
                // run before the detector is read.
                emphasis.updateParameters (softRuve.entries);
                sidechain.updateParameters (rsqaEntries.entries);
                const bool readA = emphasis.beginBlock (internal, external, emphasis.isExternalSelected (softRuve.entries, active), block);
                const bool readB = sidechain.beginBlock (internal, external, sidechain.isExternalSelected (rsqaEntries.entries, active), block);
                ASSERT_EQ (readA, readB) << b;
                emphasis.filter (block);
                sidechain.filter (block);
                // Compared exactly, without tolerance, and ahead of the output, so a mismatch in
                // the filtering is reported before the listen stage can blur its origin.
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < block; ++i)
                        ASSERT_EQ (emphasis.getDetector().getChannel (c)[i], sidechain.getDetector().getChannel (c)[i]) << b << " " << c << " " << i;

                // The two sides enter the listen stage through different methods, so this checks
                // that process leaves the same samples as mixListen.
                emphasis.process (outA, block);
                sidechain.mixListen (outB, block);
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < block; ++i)
                        ASSERT_EQ (outA.getChannel (c)[i], outB.getChannel (c)[i]) << b << " " << c << " " << i;
                ASSERT_EQ (emphasis.isListening(), sidechain.isListening());
                softRuve.endBlock();
                rsqaEntries.endBlock();
            }
        }
}

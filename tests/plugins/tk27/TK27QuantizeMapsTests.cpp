/*
 * Checks the two maps from quantize toggle to note division: ten entries each, equal lengths for A
 * and B, and key ranges that agree with the membership functions.
 */
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

namespace
{
using namespace tk27;

TEST (TK27QuantizeMaps, KeysAreTheTogglesInAscendingNoteLength)
{
    for (const auto* map : { &quantizeDivisionsA, &quantizeDivisionsB })
    {
        ASSERT_EQ (map->size(), 10u);
        // Starting from 0 also requires the first length to be positive, and the strict comparison
        // rules out equal neighbours.
        float previous = 0.0f;
        for (const auto& [index, division] : *map)
        {
            EXPECT_GT (division.lengthMs(), previous) << index;
            previous = division.lengthMs();

            // The toggle's own note division names the same length class.
            EXPECT_EQ (parameterDefinitions[(size_t) index].noteDivision.line, map == &quantizeDivisionsB ? 1 : 0);
        }
        EXPECT_FLOAT_EQ (map->begin()->second.lengthMs(), 125.0f);
        EXPECT_FLOAT_EQ (map->rbegin()->second.lengthMs(), 1000.0f);
    }

    EXPECT_EQ (quantizeDivisionsA.begin()->first, 49);
    EXPECT_EQ (quantizeDivisionsB.begin()->first, 59);

    // A straight quarter is 1000 ms here. Triplets last two thirds of the straight note, 250 * 2 /
    // 3 = 1000 / 6, and dotted notes one and a half times, 125 * 1.5 = 187.5.
    const float lengths[] = { 125.0f, 1000.0f / 6.0f, 187.5f, 250.0f, 1000.0f / 3.0f, 375.0f, 500.0f, 2000.0f / 3.0f, 750.0f, 1000.0f };
    int k = 0;
    for (const auto& [index, division] : quantizeDivisionsA)
    {
        EXPECT_FLOAT_EQ (division.lengthMs(), lengths[k]) << index;
        // Each B toggle sits ten above its A counterpart, so 49 pairs with 59.
        EXPECT_FLOAT_EQ (quantizeDivisionsB.at (index + 10).lengthMs(), lengths[k]) << index;
        ++k;
    }
}

TEST (TK27QuantizeMaps, Membership)
{
    // Tests the edges: A covers 49 to 58 and B covers 59 to 68.
    EXPECT_TRUE (isQuantizeToggle (49));
    EXPECT_TRUE (isQuantizeToggle (68));
    EXPECT_FALSE (isQuantizeToggle (48));
    EXPECT_FALSE (isQuantizeToggle (69));
    EXPECT_TRUE (isQuantizeToggleA (58));
    EXPECT_FALSE (isQuantizeToggleA (59));
    EXPECT_TRUE (isQuantizeToggleB (59));
}
} // namespace

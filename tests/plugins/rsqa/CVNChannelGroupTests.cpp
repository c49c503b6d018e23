/*
 * Checks how a list of channel types becomes one record per channel, holding the channel's groups
 * and an ordinal, and how the centre and LFE index lists are then drawn from those records. Whole
 * layouts cover the ordinals and lists, and a table by type covers the group mapping alone.
 */
#include "plugins/rsqa/CVNChannelGroup.h"

#include <gtest/gtest.h>

namespace
{
    using Groups = std::vector<unsigned>;

    // One layout: records follows the order of types, while centre and lfe hold channel indices,
    // not types. In 5.1, type 3 sits at index 2, so centre is { 2 }.
    struct LayoutCase
    {
        const char* name;
        std::vector<int> types;
        std::vector<CVNChannelGroup> records;
        std::vector<unsigned> centre, lfe;
    };
}

TEST (CVNChannelGroup, LayoutsGiveTheirGroupsOrdinalsAndCentreAndLfeLists)
{
    // An ordinal counts the earlier channels with exactly the same group list. { 2 } and { 2, 4 }
    // count separately, though they share group 2: in the repeated lists, type 5 starts at 0 after
    // two { 2 } channels.
    const std::vector<LayoutCase> cases {
        { "mono (centre)", { 3 }, { { { 0 }, 0 } }, { 0 }, {} },
        { "stereo", { 1, 2 }, { { { 2 }, 0 }, { { 3 }, 0 } }, {}, {} },
        { "5.1", { 1, 2, 3, 4, 5, 6 },
          { { { 2 }, 0 }, { { 3 }, 0 }, { { 0 }, 0 }, { { 1 }, 0 }, { { 2, 4 }, 0 }, { { 3, 4 }, 0 } }, { 2 }, { 3 } },
        // Left, left centre and top front left share {left}; both rears share {left, rear}.
        { "repeated lists", { 1, 7, 5, 13, 10, 2 },
          { { { 2 }, 0 }, { { 2 }, 1 }, { { 2, 4 }, 0 }, { { 2 }, 2 }, { { 2, 4 }, 1 }, { { 3 }, 0 } }, {}, {} },
        { "every centre and surround type", { 3, 14, 17, 9, 4, 19 },
          { { { 0 }, 0 }, { { 0 }, 1 }, { { 0 }, 2 }, { { 4 }, 0 }, { { 1 }, 0 }, { { 5 }, 0 } }, { 0, 1, 2 }, { 4 } },
        { "unknown types are other", { 0, -1, 12, 19, 26, 1000 },
          { { { 5 }, 0 }, { { 5 }, 1 }, { { 5 }, 2 }, { { 5 }, 3 }, { { 5 }, 4 }, { { 5 }, 5 } }, {}, {} },
        { "no channels", {}, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto records = buildChannelLinkGroups (c.types);
        EXPECT_EQ (records, c.records) << c.name;
        const auto lists = CVNCentreAndLfeChannels::from (records);
        EXPECT_EQ (lists.centre, c.centre) << c.name;
        EXPECT_EQ (lists.lfe, c.lfe) << c.name;
    }
}

TEST (CVNChannelGroup, EveryTypeOfTheTable)
{
    const std::vector<std::pair<std::vector<int>, Groups>> table {
        { { 1, 7, 13, 16, 22, 24 }, { 2 } }, { { 2, 8, 15, 18, 23, 25 }, { 3 } }, { { 3, 14, 17 }, { 0 } }, { { 4 }, { 1 } },
        { { 5, 10, 20 }, { 2, 4 } }, { { 6, 11, 21 }, { 3, 4 } }, { { 9 }, { 4 } }, { { 12, 19, 26, 127, -3 }, { 5 } },
    };
    for (const auto& [types, groups] : table)
        for (const int t : types)
            EXPECT_EQ (channelLinkGroups (t), groups) << "type " << t;
}

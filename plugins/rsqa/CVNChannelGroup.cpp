/*
 * Looks up the link groups of each channel type in a fixed table and counts how many earlier
 * channels have the same list. buildChannelLinkGroups makes the records, and
 * CVNCentreAndLfeChannels::from picks channel indices out of them. A record's position is its
 * channel number, so the records must keep the order of the channel types.
 */
#include "plugins/rsqa/CVNChannelGroup.h"

#include <algorithm>
#include <map>

namespace
{
    struct TypeRow
    {
        int type;
        std::vector<unsigned> groups;
    };

    const std::vector<TypeRow>& typeTable()
    {
        using G = CVNChannelGroup;
        static const std::vector<TypeRow> rows {
            { 1, { G::left } }, { 7, { G::left } }, { 13, { G::left } }, { 16, { G::left } }, { 22, { G::left } }, { 24, { G::left } },
            { 2, { G::right } }, { 8, { G::right } }, { 15, { G::right } }, { 18, { G::right } }, { 23, { G::right } }, { 25, { G::right } },
            { 3, { G::centre } }, { 14, { G::centre } }, { 17, { G::centre } },
            { 4, { G::lfe } },
            { 5, { G::left, G::rear } }, { 10, { G::left, G::rear } }, { 20, { G::left, G::rear } },
            { 6, { G::right, G::rear } }, { 11, { G::right, G::rear } }, { 21, { G::right, G::rear } },
            { 9, { G::rear } },
        };
        return rows;
    }
}

bool CVNChannelGroup::contains (unsigned group) const noexcept
{
    return std::find (groups.begin(), groups.end(), group) != groups.end();
}

// Both results refer to static storage, so the reference stays valid after the call.
const std::vector<unsigned>& channelLinkGroups (int channelType) noexcept
{
    static const std::vector<unsigned> otherGroup { CVNChannelGroup::other };
    const auto& rows = typeTable();
    const auto it = std::find_if (rows.begin(), rows.end(), [channelType] (const TypeRow& r) { return r.type == channelType; });
    return it != rows.end() ? it->groups : otherGroup;
}

std::vector<CVNChannelGroup> buildChannelLinkGroups (const std::vector<int>& channelTypes)
{
    std::vector<CVNChannelGroup> records;
    records.reserve (channelTypes.size());
    // Keyed by the whole list, so {left} and {left, rear} are counted apart. Types 1, 7, 5 give
    // the ordinals 0, 1, 0: the second {left} finds the stored 0 and raises it to 1.
    std::map<std::vector<unsigned>, int> seen;
    for (const int type : channelTypes)
    {
        CVNChannelGroup record { channelLinkGroups (type), 0 };
        const auto [it, first] = seen.try_emplace (record.groups, 0);
        record.ordinal = first ? 0 : ++it->second;
        records.push_back (std::move (record));
    }
    return records;
}

CVNCentreAndLfeChannels CVNCentreAndLfeChannels::from (const std::vector<CVNChannelGroup>& records)
{
    CVNCentreAndLfeChannels lists;
    for (unsigned i = 0; i < records.size(); ++i)
    {
        // A channel in both groups goes to the centre list alone.
        if (records[i].contains (CVNChannelGroup::centre))
            lists.centre.push_back (i);
        else if (records[i].contains (CVNChannelGroup::lfe))
            lists.lfe.push_back (i);
    }
    return lists;
}

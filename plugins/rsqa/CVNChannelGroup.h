#pragma once

#include <vector>

/** Which link groups a channel of the main bus belongs to, and how many earlier channels
    belong to exactly the same ones. Built once per DSP instance from the host's channel
    types; the compressor's channel link, the soft clipper's linking and the soft-clip
    section's centre and LFE trims read it. */
struct CVNChannelGroup
{
    /** Group numbers. */
    enum Group : unsigned
    {
        centre = 0,
        lfe = 1,
        left = 2,
        right = 3,
        rear = 4,
        other = 5
    };

    std::vector<unsigned> groups;
    /** 0 for the first channel with this group list, 1 for the second, and so on. */
    int ordinal = 0;

    bool contains (unsigned group) const noexcept;
    bool operator== (const CVNChannelGroup&) const = default;
};

/** The group list of a channel type number (the toolkit's speaker numbering); a type the
    table does not name is {other}. */
const std::vector<unsigned>& channelLinkGroups (int channelType) noexcept;

/** One record per channel, in channel order. Set-up time (allocates). */
std::vector<CVNChannelGroup> buildChannelLinkGroups (const std::vector<int>& channelTypes);

/** The channels in the centre group, and those in the LFE group but not the centre one. */
struct CVNCentreAndLfeChannels
{
    std::vector<unsigned> centre, lfe;

    static CVNCentreAndLfeChannels from (const std::vector<CVNChannelGroup>& records);
};

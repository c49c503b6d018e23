/*
 * Holds the layout, language and host-meter tables both products start from, the channel-count
 * test for link parameters, and the function that fills a descriptor with them. The descriptor
 * points to channelLayoutSizes but receives the other tables by value.
 */
#include "plugins/rsqa/RSQAFamilyProduct.h"

namespace rsqafamily
{

const std::map<int32_t, int32_t> channelLayoutSizes {
    { -1, -1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 8 },
    { 8, 10 }, { 9, 6 }, { 10, 7 }, { 11, 7 }, { 12, 7 }, { 13, 9 }, { 14, 11 }, { 15, 13 },
    { 16, 8 }, { 17, 8 }, { 18, 10 }, { 19, 12 }, { 20, 14 }, { 21, 13 }, { 22, 15 }, { 23, 14 },
    { 24, 16 }
};

const std::vector<int32_t> menuLanguages { 0, 6, 3, 4, 5, 1, 2, 8, 9 };
const std::vector<int32_t> languageDisplayOrder { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 };

const std::vector<juce::XQVProduct::HostMeterDefinition> hostMeterDefinitions { { "Gain Reduction", 2 } };

bool linkGatePasses (LinkGate gate, int in, int out) noexcept
{
    switch (gate)
    {
        case LinkGate::stereo:       return in == 2 && out == 2;
        // The input count alone is bounded, since the output must equal it; 3 in and 2 out fails.
        case LinkGate::multichannel: return in >= 3 && in <= 16 && out == in;
        case LinkGate::frontBack:    return in >= 4 && in <= 16 && out == in;
        case LinkGate::notMono:      return ! (in == 1 && out == 1);
        // Layout code 9 has six channels like code 6, so it passes here although lfeLinkLayouts
        // does not list it.
        case LinkGate::lfe:          return (in == 6 || in == 7 || in == 8 || in == 10 || in == 12 || in == 14 || in == 16) && out == in;
    }
    // Reached only by a value outside the enumeration, which then passes nothing.
    return false;
}

juce::XQVProduct makeFamilyProduct()
{
    juce::XQVProduct p;
    p.productVersion = "3.13.1";
    p.productLanguages = menuLanguages;
    p.languageDisplayOrder = languageDisplayOrder;
    p.hostMeterDefinitions = hostMeterDefinitions;

    p.channelLayoutSizes = &channelLayoutSizes;
    // Covers the keys of channelLayoutSizes except -1, so a new layout code needs a change in both
    // places.
    for (int32_t code = 0; code <= 24; ++code)
        p.acceptedLayouts.emplace_back (code, code);
    p.inputBusName = "Input";
    p.outputBusName = "Output";
    p.hasSidechain = true;
    p.oversamplingFactor = 2;
    p.preparedTempo = 0.0;
    return p;
}

} // namespace rsqafamily

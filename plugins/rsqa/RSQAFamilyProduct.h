#pragma once

#include "framework/core/XQVProduct.h"

#include <cstdint>
#include <map>
#include <vector>

/** What RSQA and RSQA Soft Ruve share as the framework sees them. Each product starts
    its descriptor from makeFamilyProduct and adds its own tables, conversions and
    identity (RSQA: rsqa::product()). */
namespace rsqafamily
{

/** Framework layout code -> channel count, -1 for no bus; read with checkedLookup. */
extern const std::map<int32_t, int32_t> channelLayoutSizes;

/** Interface languages of the language menu, in menu order: English, Spanish, Portuguese,
    French, Italian, Korean, Japanese, Simplified and Traditional Chinese. */
extern const std::vector<int32_t> menuLanguages;
/** Every value of the language preference in the order it lists them, 12 (automatic) last. */
extern const std::vector<int32_t> languageDisplayOrder;

/** The one meter published to the host: the gain reduction, as a compressor / limiter
    gain-reduction meter (kind 2). */
extern const std::vector<juce::XQVProduct::HostMeterDefinition> hostMeterDefinitions;

/** The channel configurations in which a channel-link parameter means something. Each
    product's channel rule (its linkParameterValueForLayout) gives each of its link
    parameters one gate. Channel counts, not layout codes: a layout with as many channels
    as one that has the channel in question passes as well. */
enum class LinkGate
{
    stereo,         // 2 in, 2 out
    multichannel,   // 3 to 16 in, as many out (left/right and centre links)
    frontBack,      // 4 to 16 in, as many out
    notMono,        // anything but 1 in, 1 out
    lfe             // 6, 7, 8, 10, 12, 14 or 16 in, as many out (layouts with an LFE channel)
};

/** Whether a parameter of this gate keeps its value with these channel counts; else it
    reaches the DSP as 0. */
bool linkGatePasses (LinkGate gate, int numInputChannels, int numOutputChannels) noexcept;

/** The shared part of a descriptor: any of the 25 layouts in to the same layout out plus
    a sidechain input, HQ at twice the rate, version 3.13.1, the languages and the host
    meter; a new DSP keeps its own tempo until the host's arrives (nothing follows it).
    Tables, conversions, identity, the channel rule and the indices are left to the
    product. */
juce::XQVProduct makeFamilyProduct();

} // namespace rsqafamily

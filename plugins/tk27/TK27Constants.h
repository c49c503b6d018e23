#pragma once

#include "framework/core/XQVProduct.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tk27
{

// TK27's identity and the constants the framework reads; immutable after load.

inline constexpr const char* productNumber = "0352";
inline const std::string pluginCode = "TK3X";
inline const std::string productName = "TK27";
inline const std::string productVersion = "3.13.1";
inline const std::string productPageUrl = "https://corvane.com/tk27";
/** Major and minor version only. */
inline const std::string manualUrl = productPageUrl + "/manual/3.13";

/** Installed data, relative to the maker's root folder (the installation folder the
    framework resolves). */
inline const std::string translationFilePath = "v3.13.1/0352_i18n.gz";
inline const std::vector<std::string> fontAssetPaths { ".assets/.text2v.1", ".assets/.textv.1" };

/** "Paste From Clipboard" is offered when the clipboard text contains one of these. */
inline const std::vector<std::string> productSlugs { "tk27" };
/** Shorter names for narrow host displays, longest first. */
inline const std::vector<std::string> alternateDisplayNames { "Cvn TK27 3", "TK27 3", "TK 3", "TK3", "TK", "T" };
/** Stands in for the last preset when the plug-in state records none. */
inline const std::string productGuid = "4c1d7e52-9a3b-4f60-8e2d-b57a0c913f68";
/** Interface languages in menu order: English, Spanish, Portuguese, French, Italian,
    Korean, Japanese, Simplified and Traditional Chinese. */
inline const std::vector<int32_t> productLanguages { 0, 6, 3, 4, 5, 1, 2, 8, 9 };
/** Every interface language in menu order, the last (12) being automatic. */
inline const std::vector<int32_t> languageDisplayOrder { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 };
/** TK27 publishes no host meters. */
inline const std::vector<juce::XQVProduct::HostMeterDefinition> hostMeterDefinitions {};

/** Framework layout code -> channel count; read with checkedLookup. */
inline const std::map<int32_t, int32_t> channelLayoutSizes {
    { -1, -1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 8 },
    { 8, 10 }, { 9, 6 }, { 10, 7 }, { 11, 7 }, { 12, 7 }, { 13, 9 }, { 14, 11 }, { 15, 13 },
    { 16, 8 }, { 17, 8 }, { 18, 10 }, { 19, 12 }, { 20, 14 }, { 21, 13 }, { 22, 15 }, { 23, 14 },
    { 24, 16 }
};

inline constexpr unsigned meterCount = 8;
/** HQ mode builds the DSP with this factor (its delay core then runs at twice the rate). */
inline constexpr unsigned oversamplingFactor = 1;

} // namespace tk27

#pragma once

#include <array>
#include <string>
#include <vector>

namespace rsqa
{

// RSQA's identity and the constants the framework reads; immutable after load. What RSQA
// shares with RSQA Soft Ruve (languages, layouts, host meter) is in RSQAFamilyProduct.

inline const std::string productNumber = "0347";
inline const std::string pluginCode = "QA3X";
inline const std::string productName = "RSQA";
inline const std::string productVersion = "3.13.1";
inline const std::string productPageUrl = "https://corvane.com/rsqa";
/** Major and minor version only. */
inline const std::string manualUrl = productPageUrl + "/manual/3.13";

/** Installed data, relative to the maker's root folder (the installation folder the
    framework resolves). */
inline const std::string translationFilePath = "v3.13.1/0347_i18n.gz";
inline const std::vector<std::string> fontAssetPaths { ".assets/.text2v.1", ".assets/.textv.1" };

/** "Paste From Clipboard" is offered when the clipboard text contains one of these, tried
    in this order ("rsqa" also matches the settings of RSQA Soft Ruve). */
inline const std::vector<std::string> productSlugs { "rsqa-soft-clip", "rsqa" };
/** Shorter names for narrow host displays, longest first (seven: "QA 3" twice). */
inline const std::vector<std::string> alternateDisplayNames { "Cvn RSQA 3", "RSQA 3", "QA 3", "QA 3", "QA3", "QA", "R" };
/** Stands in for the last preset when the plug-in state records none; the factory
    "Default" preset carries it. The same in every build of RSQA. */
inline const std::string productGuid = "c7f7698d-37b9-4fa4-88a7-19c861a26e38";

/** Meter indices 0 to 9: the DSP publishes on them, the panel subscribes. */
inline constexpr unsigned meterCount = 10;

} // namespace rsqa

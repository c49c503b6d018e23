#pragma once

#include <string>
#include <vector>

namespace rsqasoftruve
{

// RSQA Soft Ruve's identity and the constants the framework reads; immutable after load.
// What it shares with RSQA (languages, layouts, host meter) is in RSQAFamilyProduct.

inline const std::string productNumber = "0348";
inline const std::string pluginCode = "QB3X";
inline const std::string productName = "RSQA Soft Ruve";
inline const std::string productSlug = "rsqa-soft-clip";
inline const std::string productVersion = "3.13.1";
inline const std::string productTitle = "Corvane " + productName + " v" + productVersion;
inline const std::string productPageUrl = "https://corvane.com/" + productSlug;
/** Major and minor version only. */
inline const std::string manualUrl = productPageUrl + "/manual/3.13";

/** Installed data, relative to the maker's root folder (the installation folder the
    framework resolves). */
inline const std::string translationFilePath = "v3.13.1/0348_i18n.gz";
inline const std::vector<std::string> fontAssetPaths { ".assets/.text2v.1", ".assets/.textv.1", ".assets/.textvi.1" };

/** The family's slugs: "Paste From Clipboard" is offered when the clipboard text contains
    one of these. */
inline const std::vector<std::string> productSlugs { "rsqa", productSlug };
/** Shorter names for narrow host displays, longest first (ten: "QB 3" twice). */
inline const std::vector<std::string> alternateDisplayNames { "Cvn RSQA Soft Ruve 3", "RSQA Soft Ruve 3", "RSQA Sft Clp 3",
                                                              "RSQA SC 3", "RSSC 3", "QB 3", "QB 3", "QB3", "QB", "R" };
/** Stands in for the last preset when the plug-in state records none; the factory
    "Default" preset carries it. The same in every build of RSQA Soft Ruve. */
inline const std::string productGuid = "5a1ffbc2-9cc5-466c-bd13-bfa62b2751cb";

/** Meter indices 0 to 3: 0 the soft-clip envelopes and peaks, 1 the read-outs, 2 the VU
    feed, 3 the emphasis detector. The DSP publishes on them, the panel subscribes. */
inline constexpr unsigned meterCount = 4;

} // namespace rsqasoftruve

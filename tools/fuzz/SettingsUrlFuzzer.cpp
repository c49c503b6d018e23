// Feeds arbitrary bytes to the settings-URL reader as TK27 and RSQA Soft Ruve read a
// pasted clipboard: a text is either refused with a reason and no values, or gives one
// finite value per parameter; the URL written from those values (as the parameters would
// hold them) is read back to the same values.

#include "FuzzProducts.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConstants.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/tk27/TK27Constants.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
/** The identity the reader checks a URL's page against (any version of it). */
juce::XQVProduct named (juce::XQVProduct p, const std::string& name, const std::string& version, const std::string& page,
                        const std::vector<std::string>& slugs)
{
    p.productName = name;
    p.productVersion = version;
    p.productPageUrl = page;
    p.productSlugs = slugs;
    return p;
}

juce::XQVProduct makeTK27()
{
    using namespace tk27;
    return named (corvane::fuzz::makeProduct (parameterDefinitions.span(), parameterStepInfos.span(), toNormalised, fromNormalised,
                                              parameterMinimum, parameterMaximum, parameterDefault),
                  productName, productVersion, productPageUrl, productSlugs);
}

juce::XQVProduct makeSoftRuve()
{
    using namespace rsqasoftruve;
    return named (corvane::fuzz::makeProduct (parameterDefinitions.span(), parameterStepInfos.span(), toNormalised, fromNormalised,
                                              parameterMinimum, parameterMaximum, parameterDefault),
                  productName, productVersion, productPageUrl, productSlugs);
}

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void readAs (const juce::XQVProduct& product, std::string_view text)
{
    using juce::XQVSettingsUrl;
    const auto n = product.numParameters();
    const auto reading = XQVSettingsUrl::read (product, text);
    if (! reading.valid)
    {
        check (reading.values.empty() && reading.error.startsWith ("Nothing was pasted: "));
        return;
    }
    check (reading.values.size() == n && reading.named.size() == n && reading.error.isEmpty());

    // As the parameters would hold the values: held to the range, on the step.
    std::vector<float> held (n);
    for (unsigned i = 0; i < n; ++i)
    {
        const auto v = reading.values[i];
        check (std::isfinite (v));
        held[i] = product.roundToStep (i, product.clampToRange (i, v));
        check (std::isfinite (held[i]));
    }

    const auto url = XQVSettingsUrl::build (product, held);
    check (url.size() <= XQVSettingsUrl::maximumLength);
    const auto again = XQVSettingsUrl::read (product, url);
    check (again.valid);
    for (unsigned i = 0; i < n; ++i)
    {
        if (! again.named[i])
            continue;
        // Six significant digits hold every value on these grids.
        const auto back = product.roundToStep (i, again.values[i]);
        check (std::abs (back - held[i]) <= 1.0e-5f * std::max (1.0f, std::abs (held[i])));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::XQVProduct tk27Product = makeTK27();
    static const juce::XQVProduct softRuveProduct = makeSoftRuve();

    const std::string_view text (reinterpret_cast<const char*> (data), size);
    readAs (tk27Product, text);
    readAs (softRuveProduct, text);
    return 0;
}

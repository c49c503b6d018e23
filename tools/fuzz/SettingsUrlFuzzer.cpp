// Feeds arbitrary bytes to the settings-URL reader as TK27 and RSQA Soft Ruve read a
// pasted clipboard: a text is either refused with a reason and no values, or gives one
// finite value per parameter; the URL written from those values (as the parameters would
// hold them) is read back to the same values.

#include "framework/core/XQVProduct.h"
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
#include <string_view>
#include <vector>

namespace
{
juce::XQVProduct makeTK27()
{
    juce::XQVProduct p;
    p.parameterDefinitions = tk27::parameterDefinitions.span();
    p.parameterStepInfos = tk27::parameterStepInfos.span();
    p.toNormalisedFunction = tk27::toNormalised;
    p.fromNormalisedFunction = tk27::fromNormalised;
    p.parameterMinimumFunction = tk27::parameterMinimum;
    p.parameterMaximumFunction = tk27::parameterMaximum;
    p.parameterDefaultFunction = tk27::parameterDefault;
    p.productName = tk27::productName;
    p.productVersion = tk27::productVersion;
    p.productPageUrl = tk27::productPageUrl;
    p.productSlugs = tk27::productSlugs;
    return p;
}

juce::XQVProduct makeSoftRuve()
{
    juce::XQVProduct p;
    p.parameterDefinitions = rsqasoftruve::parameterDefinitions.span();
    p.parameterStepInfos = rsqasoftruve::parameterStepInfos.span();
    p.toNormalisedFunction = rsqasoftruve::toNormalised;
    p.fromNormalisedFunction = rsqasoftruve::fromNormalised;
    p.parameterMinimumFunction = rsqasoftruve::parameterMinimum;
    p.parameterMaximumFunction = rsqasoftruve::parameterMaximum;
    p.parameterDefaultFunction = rsqasoftruve::parameterDefault;
    p.productName = rsqasoftruve::productName;
    p.productVersion = rsqasoftruve::productVersion;
    p.productPageUrl = rsqasoftruve::productPageUrl;
    p.productSlugs = rsqasoftruve::productSlugs;
    return p;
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

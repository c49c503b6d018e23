// What a host reads of each product's parameters through the built VST3 bundle: the value
// it set comes back as it set it, also after the state was saved and restored.

#include "BundleLoader.h"
#include "framework/core/XQVProduct.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
using corvane::test::byHostNumber;

struct HostedBundle
{
    const char* name;
    const char* bundle;
    const juce::XQVProduct& (*product)();
};

const HostedBundle bundles[] = {
    { "TK27", CORVANE_TK27_VST3, &tk27::product },
    { "RSQA", CORVANE_RSQA_VST3, &rsqa::product },
    { "RSQASoftRuve", CORVANE_RSQA_SOFT_RUVE_VST3, &rsqasoftruve::product },
};

void PrintTo (const HostedBundle& b, std::ostream* os) { *os << b.name; }

/** A parameter index's VST3 id. */
int hostNumberOf (const juce::XQVProduct& product, unsigned index)
{
    const auto& order = product.hostParameterOrder;
    if (order.empty())
        return (int) index;
    return (int) (std::find (order.begin(), order.end(), (int32_t) index) - order.begin());
}

bool isLinkSwitch (const juce::XQVProduct& product, unsigned index)
{
    return ! product.definition (index).linkTargetsBySource.empty();
}

class HostView : public ::testing::TestWithParam<HostedBundle>
{
protected:
    const juce::XQVProduct& product() const { return GetParam().product(); }

    std::unique_ptr<juce::AudioPluginInstance> load() const
    {
        return corvane::test::loadVST3Bundle (GetParam().bundle, 48000.0, 512);
    }

    /** The host's parameter of every index of ours. */
    std::vector<juce::AudioProcessorParameter*> parametersOf (juce::AudioPluginInstance& instance) const
    {
        std::vector<juce::AudioProcessorParameter*> list;
        for (unsigned i = 0; i < product().numParameters(); ++i)
            list.push_back (byHostNumber (instance, hostNumberOf (product(), i)));
        return list;
    }

    /** Every parameter set to a random normalised value, off its steps (those keepOff
        names to 0); returns what the host reads afterwards. */
    static std::vector<float> setAll (const std::vector<juce::AudioProcessorParameter*>& params, juce::Random& random,
                                      const std::function<bool (unsigned)>& keepOff)
    {
        for (unsigned i = 0; i < params.size(); ++i)
            params[i]->setValueNotifyingHost (keepOff (i) ? 0.0f : random.nextFloat());
        std::vector<float> seen;
        for (auto* p : params)
            seen.push_back (p->getValue());
        return seen;
    }
};

TEST_P (HostView, ASavedStateRestoresTheValuesTheHostSet)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto params = parametersOf (*instance);
    const auto linksOff = [this] (unsigned i) { return isLinkSwitch (product(), i); };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        juce::Random random (round + 11);
        const auto seen = setAll (params, random, linksOff);

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        setAll (params, random, linksOff);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        for (unsigned i = 0; i < params.size(); ++i)
            EXPECT_EQ (params[i]->getValue(), seen[i]) << product().definition (i).identifier;

        // The restored values go into the next save unchanged.
        juce::MemoryBlock again;
        instance->getStateInformation (again);
        EXPECT_EQ (again, state);
    }
}

INSTANTIATE_TEST_SUITE_P (Products, HostView, ::testing::ValuesIn (bundles),
                          [] (const ::testing::TestParamInfo<HostedBundle>& info) { return std::string (info.param.name); });
} // namespace

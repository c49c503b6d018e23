/*
 * Pins TK27's constant tables for layout and identity: keyboard focus order, sketch definitions,
 * toolbar items, channel layout sizes and product strings. The tests only read these tables and
 * share no state, so their order does not matter. Focus is checked both as a pair of inverse
 * tables and as a literal list of identifiers, so a consistent but unintended reordering still
 * fails. Map entries are mostly read through checkedLookup, which throws std::out_of_range for an
 * absent key, so a missing row fails the test.
 */
#include "framework/core/XQVCheckedLookup.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using namespace tk27;

// One table maps a position to a parameter and the other maps a parameter to its position. Both
// directions are walked, so a change to one table alone fails here.
TEST (TK27Layout, FocusOrderIsTheInverseOfFocusPositions)
{
    std::set<int> seen;
    for (int k = 0; k < (int) numParameters; ++k)
    {
        const auto index = parameterFocusOrder[(size_t) k];
        seen.insert (index);
        EXPECT_EQ (parameterDefinitions[(size_t) index].focusPosition, k) << "position " << k;
    }
    // 71 positions giving 71 different indices means that no parameter is visited twice and none
    // is left out.
    EXPECT_EQ (seen.size(), 71u);

    for (const auto& d : parameterDefinitions)
        EXPECT_EQ (parameterFocusOrder[(size_t) d.focusPosition], d.index);
}

TEST (TK27Layout, FocusWalksTheEditorOrder)
{
    // The order the keyboard focus takes, by identifier.
    const char* expected[] = {
        "AOnOff", "ATime", "AQuantization", "AQuantize32nd", "AQuantizeTrip16th", "AQuantizeDot32nd",
        "AQuantize16th", "AQuantizeTrip8th", "AQuantizeDot16th", "AQuantize8th", "AQuantizeTripQuarter",
        "AQuantizeDot8th", "AQuantizeQuarter", "PingPong", "ABTimeSync", "BOnOff", "BTime", "BQuantization",
        "BQuantize32nd", "BQuantizeTrip16th", "BQuantizeDot32nd", "BQuantize16th", "BQuantizeTrip8th",
        "BQuantizeDot16th", "BQuantize8th", "BQuantizeTripQuarter", "BQuantizeDot8th", "BQuantizeQuarter",
        "TempoMode", "TempoBPM", "TempoMS", "TempoMultiplierDiscrete", "TempoMultiplierContinuous",
        "TempoMultiplierMode", "SpringAmount", "Feedback", "OutputGain", "Mix", "KillAll", "KillFeedback",
        "InfiniteHold", "SpringHold", "MasterOnOff", "TapeOnOff", "TapeAmount", "TapeLofi", "TapeWobble",
        "TapeWobbleStereo", "FilterOnOff", "FilterAmount", "FilterFreq", "DryPan", "PanLinkAB", "AInputMode",
        "APanner", "BInputMode", "BPanner", "AOutputGain", "PanBinauralAmount", "PanSpread", "BOutputGain",
        "GlideOnOff", "GlideTime", "GlideMode", "SpringOnOff", "SpringDecay", "SpringAddDry", "SpringDecayMode",
        "HQMode", "PreprocessInputGain", "PostprocessOutputGain",
    };
    // Keeps the loop below within the list: adding or dropping a name stops the build.
    static_assert (std::size (expected) == 71);

    for (size_t k = 0; k < 71; ++k)
        EXPECT_STREQ (parameterDefinitions[(size_t) parameterFocusOrder[k]].identifier, expected[k]) << "position " << k;

    // Forwards from the last position wraps to the first.
    const auto next = [] (unsigned p) { return parameterFocusOrder[(size_t) ((parameterDefinitions[p].focusPosition + 1) % 71)]; };
    // PostprocessOutputGain is at position 70, and (70 + 1) % 71 = 0 is AOnOff. SpringHold at 41
    // leads to MasterOnOff at 42.
    EXPECT_EQ (next (PostprocessOutputGain), (int) AOnOff);
    EXPECT_EQ (next (SpringHold), (int) MasterOnOff);
    EXPECT_EQ (next (MasterOnOff), (int) TapeOnOff);
}

// Sketch ids run from 0 to 7, and the pane, meter and placement fields are all expected to follow
// from the id.
TEST (TK27Layout, SketchDefinitions)
{
    ASSERT_EQ (sketchDefinitions.size(), 8u);
    for (const auto& [id, d] : sketchDefinitions)
    {
        EXPECT_EQ (d.id, id);
        EXPECT_STREQ (d.manualAnchor, "");
        EXPECT_TRUE (d.controlParameters.empty());
        // Ids 0 to 4 belong to the main panel, with placement 0 and page -1. Ids 5 to 7 belong to
        // the advanced pane, with placement 2 and page 0.
        EXPECT_EQ (d.inAdvancedPane, id >= 5);
        EXPECT_EQ (d.meterLayer, id == 2 || id == 4 || id == 6 || id == 7);
        EXPECT_EQ (d.placement, d.inAdvancedPane ? 2 : 0);
        EXPECT_EQ (d.advancedPage, d.inAdvancedPane ? 0 : -1);
    }

    // Meters 6 and 7 must cover exactly the A and B output gain controls, so moving either control
    // means moving its meter as well.
    const auto& meterA = checkedLookup (sketchDefinitions, 6);
    EXPECT_TRUE (meterA.hasParameter);
    EXPECT_EQ (meterA.parameterIndex, (int) AOutputGain);
    EXPECT_EQ (meterA.bounds, parameterDefinitions[AOutputGain].bounds);
    EXPECT_EQ (checkedLookup (sketchDefinitions, 7).bounds, parameterDefinitions[BOutputGain].bounds);
    EXPECT_FALSE (checkedLookup (sketchDefinitions, 0).hasParameter);
    EXPECT_STREQ (checkedLookup (sketchDefinitions, 0).displayName, "Delay Times Readout");
    // Colour components are fractions of 1, so a byte value of 148 is stored as about 0.58.
    EXPECT_FLOAT_EQ (checkedLookup (sketchDefinitions, 5).colour.red, 148.0f / 255.0f);
    // Sketch 1 and meter layer 2 share one rectangle, so their bounds have to change together.
    EXPECT_EQ (checkedLookup (sketchDefinitions, 1).bounds, checkedLookup (sketchDefinitions, 2).bounds);

    // Written as try and catch because the message is checked as well as the type.
    try
    {
        (void) checkedLookup (sketchDefinitions, 8);
        FAIL() << "expected an out-of-range error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid map<K, T> key");
    }
}

TEST (TK27Layout, ItemLayoutsByToolbar)
{
    // Sorts the ids by toolbar number. Anything other than 0 or 1 lands in the banner set, so a
    // stray toolbar number shows up as an unexpected banner id.
    std::set<int> taskButtons, mainToolbar, banner;
    for (const auto& [id, layout] : itemLayouts)
    {
        EXPECT_EQ (layout.id, (int) id);
        (layout.toolbar == 0 ? taskButtons : layout.toolbar == 1 ? mainToolbar : banner).insert (layout.id);
    }
    // The three sets together cover 0 to 19 except 1, which has no layout.
    EXPECT_EQ (taskButtons, (std::set<int> { 0, 2, 3 }));
    EXPECT_EQ (mainToolbar, (std::set<int> { 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (banner, (std::set<int> { 12, 13, 14, 15, 16, 17, 18, 19 }));
    // The absent item is tested twice: here as a missing key, and below as a lookup that throws.
    EXPECT_EQ (itemLayouts.count (XQTaskButtonId::prereleaseVersion), 0u);

    const auto& presets = checkedLookup (itemLayouts, XQTaskButtonId::presets);
    EXPECT_EQ (presets.width, 326.0f);
    EXPECT_EQ (checkedLookup (itemLayouts, XQTaskButtonId::pluginOptions).iconSize, 46);
    EXPECT_THROW (checkedLookup (itemLayouts, XQTaskButtonId::prereleaseVersion), std::out_of_range);
}

// The keys checked run from -1 to 24, which matches the 26 entries, and 25 is the first key past
// the end. Key -1 maps to -1, not to a channel count.
TEST (TK27Layout, ChannelLayoutSizes)
{
    EXPECT_EQ (channelLayoutSizes.size(), 26u);
    EXPECT_EQ (checkedLookup (channelLayoutSizes, -1), -1);
    EXPECT_EQ (checkedLookup (channelLayoutSizes, 0), 1);
    EXPECT_EQ (checkedLookup (channelLayoutSizes, 1), 2);
    EXPECT_EQ (checkedLookup (channelLayoutSizes, 24), 16);
    EXPECT_THROW (checkedLookup (channelLayoutSizes, 25), std::out_of_range);
}

TEST (TK27Layout, ProductConstants)
{
    EXPECT_EQ (pluginCode, "TK3X");
    EXPECT_EQ (productName, "TK27");
    EXPECT_EQ (productVersion, "3.13.1");
    // The manual's address is the product page plus major and minor version, so 3.13.1 gives 3.13.
    EXPECT_EQ (manualUrl, productPageUrl + "/manual/3.13");
    EXPECT_TRUE (productPageUrl.starts_with ("https://"));
    EXPECT_TRUE (productPageUrl.ends_with ("/tk27"));
    // The path starts with the full product version, so a version change has to reach this
    // constant too.
    EXPECT_EQ (translationFilePath, "v3.13.1/0352_i18n.gz");
    EXPECT_EQ (alternateDisplayNames, (std::vector<std::string> { "Cvn TK27 3", "TK27 3", "TK 3", "TK3", "TK", "T" }));
    // Vectors compare element by element, so the order is checked as well as the contents.
    EXPECT_EQ (productLanguages, (std::vector<int32_t> { 0, 6, 3, 4, 5, 1, 2, 8, 9 }));
    EXPECT_EQ (languageDisplayOrder.size(), 13u);

    // A fixed lower-case 8-4-4-4-12 uuid.
    ASSERT_EQ (productGuid.size(), 36u);
    // 32 hex digits and 4 dashes make 36 characters, with dashes after 8, 12, 16 and 20 digits.
    // isxdigit also accepts capitals, hence the second test, and the cast avoids passing a
    // negative char, which is undefined for these functions.
    for (size_t i = 0; i < productGuid.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ (productGuid[i], '-');
        else
            EXPECT_TRUE (std::isxdigit ((unsigned char) productGuid[i]) && ! std::isupper ((unsigned char) productGuid[i]));
    }
}
} // namespace

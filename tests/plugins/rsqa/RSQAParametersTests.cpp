/*
 * Checks the constant parameter tables of the rsqa product: the definitions, the step records and
 * the host order list. No processor or DSP is built here, so a failure points at table data or at
 * the helpers that read it. Rules that can be stated for a whole table go through the
 * corvane::test helpers, which take product(); the literal values below pin what is particular to
 * this product. Rows are picked with ParameterIndex enumerators, which is meaningful only because
 * the first test proves that a row's index equals its position. The tests share nothing but these
 * tables and change none of them, so their order does not matter.
 */
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
using namespace rsqa;

TEST (RSQAParameters, RowsSitAtTheirIndex)
{
    // The sizes are asserted, not merely expected, because the loop below reads both tables by
    // position; a short table should stop here with its size and not fail in the middle of the
    // loop.
    ASSERT_EQ (parameterDefinitions.size(), 57u);
    ASSERT_EQ (parameterStepInfos.size(), 57u);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (parameterDefinitions[i].index, (int) i);
        EXPECT_EQ (parameterStepInfos[i].index, (int) i);
    }
    // The last row is 56, so 57 is the first position outside. The tables' operator[] checks its
    // argument and throws, unlike that of std::vector; the cast to void only discards the result.
    EXPECT_THROW ((void) parameterDefinitions[57], std::out_of_range);
    EXPECT_THROW ((void) parameterStepInfos[57], std::out_of_range);
}

TEST (RSQAParameters, StepRecordsAgreeWithTheDefinitions)
{
    corvane::test::expectStepRecordsAgreeWithTheDefinitions (product());
    for (const auto& s : parameterStepInfos)
    {
        EXPECT_EQ (s.limitDivisor, -1.0f);
        // The index is streamed because a failure inside a loop otherwise reports the line but not
        // the row.
        EXPECT_FALSE (s.powerOfTwoSteps || s.timeFineBelowOne) << s.index;
    }

    // Flags 1 to 4: decade stepping, decade stepping when stepping, fine below ten, fine below one.
    const std::set<int> decade { SidechainFreqLow, SidechainFreqHigh }, whenStepping { AttackTime, ReleaseTime },
        belowTen { AttackTime, ReleaseTime, MasterMix, SoftRuveInput, SoftRuveOutput };
    // Each flag is compared with membership of a set, so a row that gains a flag fails just like
    // one that loses it. AttackTime is in whenStepping and belowTen but not in decade: it must
    // have decadeStepsWhenStepping and fineBelowTen, and must lack decadeSteps and fineBelowOne.
    for (const auto& s : parameterStepInfos)
    {
        EXPECT_EQ (s.decadeSteps, decade.count (s.index) == 1) << s.index;
        // This reuses the decade set because the two sidechain frequencies carry both flags. A row
        // with only one of the two would need a set of its own.
        EXPECT_EQ (s.fineBelowOne, decade.count (s.index) == 1) << s.index;
        EXPECT_EQ (s.decadeStepsWhenStepping, whenStepping.count (s.index) == 1) << s.index;
        EXPECT_EQ (s.fineBelowTen, belowTen.count (s.index) == 1) << s.index;
    }
}

TEST (RSQAParameters, HostNumbersAreAPermutationAndTheFocusOrderItsInverse)
{
    corvane::test::expectHostOrderIsTheInverseOfTheHostNumbers (product(), parameterFocusOrder.span());
    // Two tables can be exact inverses of each other and still hold a wrong order, so the first,
    // the last and one middle entry are pinned by value. Position 14 is read both ways: the order
    // list gives MasterOnOff, and that row gives 14 back.
    EXPECT_EQ (parameterFocusOrder[0], (int) GRMeterRange);
    EXPECT_EQ (parameterFocusOrder[56], (int) AdvPage);
    EXPECT_EQ (parameterFocusOrder[14], (int) MasterOnOff);
    EXPECT_EQ (parameterDefinitions[MasterOnOff].focusPosition, 14);
}

TEST (RSQAParameters, IdentifiersNamesAndShortCodesAreUnique)
{
    corvane::test::expectIdentifiersNamesAndShortCodesAreUnique (product());
}

TEST (RSQAParameters, SharedFieldsOfEveryRecord)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (d.lowerLimitSource, -1);
        EXPECT_EQ (d.upperLimitSource, -1);
        EXPECT_EQ (d.limitFactor, -1.0f);
        EXPECT_TRUE (d.exclusiveWith.empty());
        EXPECT_EQ (d.introducedIn, 0x030D00);
        EXPECT_FALSE (d.textStyles.empty());
        // Apply alone names a target; any other row must have an empty list. Both branches spell
        // out the vector type because the conditional operator needs operands of a common type.
        EXPECT_EQ (d.metaTargets, d.index == Apply ? std::vector<int32_t> { MakeupGain } : std::vector<int32_t> {});
        // Three cases: 0 for GRMeterRange, 9 for the run from SidechainFreqLow to SidechainScale,
        // -1 elsewhere. The run is tested as a range, so its enumerators must stay consecutive.
        // The overlap test at the end uses the 9 to recognise controls that share one area.
        EXPECT_EQ (d.reservedIndex, d.index == GRMeterRange ? 0 : (d.index >= SidechainFreqLow && d.index <= SidechainScale ? 9 : -1));
        EXPECT_EQ (d.extraBounds.has_value(), d.index == GRMeterRange);
        // The page matters only on the advanced pages (container 4).
        if (d.groupCode != 4)
        {
            // AdvPage lies outside that container and still holds 0. Rows inside it are not
            // checked here, but the panel test uses their page as an array index, so there it has
            // to be 0, 1 or 2.
            EXPECT_EQ (d.advancedPage, d.index == AdvPage ? 0 : -1);
        }
    }

    // A row without a unit has a null pointer and not an empty string, so code that prints the
    // unit has to test for null first. The rows with a unit are compared by content.
    EXPECT_FALSE (parameterDefinitions[PreprocessInputGain].unit != nullptr);
    EXPECT_STREQ (parameterDefinitions[VUMeterRefLevel].unit, "dBFS");
    EXPECT_STREQ (parameterDefinitions[SidechainTrim].unit, "dB");
    // With printf rules this format turns 4 into "4.0:1"; the ":1" is part of the format and not a
    // unit.
    EXPECT_STREQ (parameterDefinitions[Ratio].format, "%0.1f:1");
    EXPECT_EQ (parameterDefinitions[GRMeterRange].discrete, 2);
    EXPECT_EQ (parameterDefinitions[HQMode].discrete, 1);
    EXPECT_EQ (parameterDefinitions[ResetMeters].momentary, 1);
    EXPECT_EQ (parameterDefinitions[Apply].momentary, 1);
    EXPECT_EQ (parameterDefinitions[SidechainFreqLow].formatVariant, 1);
}

TEST (RSQAParameters, LabelsFullLabelsAndRefusedChoices)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        if (d.valueLabels.empty())
        {
            // A row without value labels must not carry the lists that depend on them either,
            // since full labels and choice flags are matched to the labels by position.
            EXPECT_TRUE (d.fullValueLabels.empty());
            EXPECT_TRUE (d.choiceFlags.empty());
            continue;
        }

        // One label per value of the range.
        EXPECT_EQ ((float) d.valueLabels.size(), d.numSteps);
        // The two momentary buttons have one label per value like the rest, but a single full
        // label: the display name alone, with no value behind it.
        if (d.index == Apply || d.index == ResetMeters)
        {
            ASSERT_EQ (d.fullValueLabels.size(), 1u);
            EXPECT_STREQ (d.fullValueLabels[0], d.displayName);
            continue;
        }

        // SoftRuveReadout has twelve labels but only three full ones. They belong to the first
        // three choices, the ones whose flag is false in the list checked below; the other nine
        // are flagged true.
        const auto shown = d.index == SoftRuveReadout ? 3u : d.valueLabels.size();
        ASSERT_EQ (d.fullValueLabels.size(), shown);
        if (d.index != VUMeterMode && d.index != SoftRuveReadout)
        {
            // The full label is built as name, colon, space, label. Both sides become std::string
            // because the fields are C strings, and comparing those directly would compare
            // addresses. The two rows left out have wording of their own, pinned by example after
            // the loop.
            for (size_t k = 0; k < shown; ++k)
                EXPECT_EQ (std::string (d.fullValueLabels[k]), std::string (d.displayName) + ": " + d.valueLabels[k]);
        }

        if (! d.choiceFlags.empty())
        {
            EXPECT_EQ (d.choiceFlags.size(), d.valueLabels.size());
        }
    }

    const auto& readout = parameterDefinitions[SoftRuveReadout];
    EXPECT_EQ (readout.choiceFlags, (std::vector<bool> { false, false, false, true, true, true, true, true, true, true, true, true }));
    EXPECT_STREQ (readout.valueLabels[11], "Reserved 9");
    EXPECT_STREQ (readout.fullValueLabels[1], "Soft Ruve Readout: Long Term LUFS");
    EXPECT_STREQ (parameterDefinitions[SoftRuveMode].valueLabels[1], "Rødovre");
    EXPECT_STREQ (parameterDefinitions[SoftRuveMode].valueLabels[3], "Melbourn");
    EXPECT_STREQ (parameterDefinitions[SidechainScale].valueLabels[2], "+-7.5 dB");
    EXPECT_STREQ (parameterDefinitions[VUMeterMode].fullValueLabels[3], "VU Meter Mode: Compressor Gain Reduction (dB)");

    std::set<int> withFlags;
    for (const auto& d : parameterDefinitions)
        if (! d.choiceFlags.empty())
            withFlags.insert (d.index);
    // Comparing the collected set once catches a row that lost its flags as well as one that
    // gained some.
    EXPECT_EQ (withFlags, (std::set<int> { GRMeterRange, SidechainScale, SoftRuveLimiterLink, AdvPage, SoftRuveLimiterBrickwall,
                                           SoftRuveGainComp, SidechainSource, CompLinkMode, VUMeterMode, SoftRuveMode, SoftRuveReadout }));

    const auto& vu = parameterDefinitions[VUMeterMode].localizedValueLabels;
    ASSERT_EQ (vu.size(), 9u);
    // at() throws for a missing language, so nine successful lookups together with the size of
    // nine prove that the map holds these languages and no other. The short labels are the same in
    // all of them.
    for (const auto* language : { "en", "es", "fr", "it", "ja", "ko", "pt", "zh-Hans", "zh-Hant" })
        EXPECT_EQ (vu.at (language), (std::vector<std::string> { "LMTR", "DRIVE", "OUT", "COMP" })) << language;
}

TEST (RSQAParameters, SpecialValuesPrecisionAndTapTempo)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        const bool fine = d.index == AttackTime || d.index == ReleaseTime || d.index == MasterMix
                       || d.index == SoftRuveInput || d.index == SoftRuveOutput;
        EXPECT_EQ (d.finePrecisionBelowTen, fine);
        EXPECT_EQ (d.tapTempoScale, d.index == AttackTime || d.index == ReleaseTime ? 1000.0f : 0.0f);

        // The rule hangs on the range and not on a list of rows: a row whose minimum is exactly
        // -96 must label that value "mute" and have no second special value. A new row with this
        // minimum falls under it without a change here.
        const bool muted = d.minimum == -96.0f;
        if (muted)
        {
            ASSERT_EQ (d.specialValueLabels.size(), 1u);
            EXPECT_EQ (d.specialValueLabels[0].value, -96.0f);
            EXPECT_STREQ (d.specialValueLabels[0].label, "mute");
        }
        else if (d.index != Ratio && d.index != ReleaseStyle)
        {
            EXPECT_TRUE (d.specialValueLabels.empty());
        }
    }

    ASSERT_EQ (parameterDefinitions[Ratio].specialValueLabels.size(), 1u);
    EXPECT_EQ (parameterDefinitions[Ratio].specialValueLabels[0].value, 20.0f);
    EXPECT_STREQ (parameterDefinitions[Ratio].specialValueLabels[0].label, "Max");
    ASSERT_EQ (parameterDefinitions[ReleaseStyle].specialValueLabels.size(), 2u);
}

TEST (RSQAParameters, FlatListsHoldWhatTheirMapsName)
{
    corvane::test::expectFlatListsHoldWhatTheirMapsName (product());
    // The map is keyed by float, and lookups such as at (0.0f) need an exact match. Keys limited
    // to 0 and 1 are exact in float, so those lookups cannot miss through rounding.
    for (const auto& d : parameterDefinitions)
        for (const auto& [value, list] : d.disabledByValue)
            EXPECT_TRUE (value == 0.0f || value == 1.0f) << d.identifier;

    const auto& master = parameterDefinitions[MasterOnOff];
    // 56 is the count of the other parameters: 57 less the switch itself.
    EXPECT_EQ (master.dependants.size(), 56u);
    EXPECT_EQ (master.disabledByValue.at (0.0f).front(), 1);
    EXPECT_EQ (master.dimmedLayersByValue.at (0.0f), (std::vector<int32_t> { 0, 2, 5, 7, 8, 9 }));

    const std::set<int> softClip { 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 46, 47 };
    // Three switches disable the same fifteen rows, but at opposite values: the two listen buttons
    // when on, the soft-clip switch when off. The lists are compared as sets, so their order is
    // free, and the size of one proves that the opposite value disables nothing.
    for (auto [i, value] : { std::pair { CompListen, 1.0f }, { SidechainListen, 1.0f }, { SoftRuveOnOff, 0.0f } })
    {
        const auto& list = parameterDefinitions[i].disabledByValue.at (value);
        EXPECT_EQ (std::set<int> (list.begin(), list.end()), softClip) << i;
        EXPECT_EQ (parameterDefinitions[i].disabledByValue.size(), 1u) << i;
    }
    EXPECT_EQ (parameterDefinitions[SidechainSource].disabledByValue.at (0.0f), (std::vector<int32_t> { SidechainBlend }));
    EXPECT_EQ (parameterDefinitions[SidechainSource].disabledByValue.count (1.0f), 0u);
    // While the link is on, the output follows the input, so value 1 disables the output's
    // control. The next test checks the link itself.
    EXPECT_EQ (parameterDefinitions[SoftRuveInOutLink].disabledByValue.at (1.0f), (std::vector<int32_t> { SoftRuveOutput }));

    // VU Meter Ref Level is shown only for choice 2 ("OUT").
    const auto& vu = parameterDefinitions[VUMeterMode];
    ASSERT_EQ (vu.shownByChoice.size(), 4u);
    ASSERT_EQ (vu.hiddenByChoice.size(), 4u);
    for (size_t choice = 0; choice < 4; ++choice)
    {
        const std::vector<int32_t> ref { VUMeterRefLevel };
        // For each choice the row must stand in exactly one of the two lists. Choice 0 gives shown
        // {} and hidden { VUMeterRefLevel }; choice 2 gives the reverse.
        EXPECT_EQ (vu.shownByChoice[choice], choice == 2 ? ref : std::vector<int32_t> {});
        EXPECT_EQ (vu.hiddenByChoice[choice], choice == 2 ? std::vector<int32_t> {} : ref);
    }
}

// The link is stored three times: in the toggle's map from source to targets, in the source's
// linkAsSource, and in the follower's own fields. A change to the link has to touch all three, and
// this test holds them together.
TEST (RSQAParameters, InOutLinkMakesTheOutputFollowTheInputInverted)
{
    const auto& link = parameterDefinitions[SoftRuveInOutLink];
    EXPECT_EQ (link.linkTargetsBySource, (std::map<int32_t, std::vector<int32_t>> { { SoftRuveInput, { SoftRuveOutput } } }));

    const auto& input = parameterDefinitions[SoftRuveInput];
    EXPECT_EQ (input.linkAsSource.linkToggle, (int) SoftRuveInOutLink);
    EXPECT_TRUE (input.linkAsSource.enabled);
    EXPECT_EQ (input.linkAsSource.targets, (std::vector<int32_t> { SoftRuveOutput }));

    const auto& output = parameterDefinitions[SoftRuveOutput];
    EXPECT_TRUE (output.isLinkFollower);
    EXPECT_EQ (output.linkSource, (int) SoftRuveInput);
    EXPECT_EQ (output.linkToggle, (int) SoftRuveInOutLink);
    EXPECT_TRUE (output.followsInverted());

    // 1 - n(x) is n(-x) on the linear -30..30 dB range.
    for (float x : { -30.0f, -7.5f, 0.0f, 12.3f, 30.0f })
        EXPECT_NEAR (fromNormalised (SoftRuveOutput, 1.0f - toNormalised (SoftRuveInput, x)), -x, 1.0e-5f);

    // There is exactly one follower in the product, so a row marked by mistake fails here.
    for (const auto& d : parameterDefinitions)
        if (d.index != SoftRuveOutput)
        {
            EXPECT_FALSE (d.isLinkFollower) << d.identifier;
        }
}

// A group of parameters with the layout codes on which they apply. On the remaining codes from 0
// to 24 the test expects them to be forced to 0.
struct AvailabilityCase
{
    std::vector<int> indices;
    std::set<int> appliesOn;
};

TEST (RSQAParameters, ChannelLinkControlsApplyOnlyOnTheirLayouts)
{
    // The processor tests show code 0 as mono and code 1 as stereo. The first group therefore
    // applies on plain stereo alone, while CompLinkLeftRight takes over from code 2 and
    // CompLinkFrontBack from code 3.
    const AvailabilityCase cases[] = {
        { { CompLinkMode, CompLinkSideGain, CompLinkStereo, SoftRuveLinkSideGain }, { 1 } },
        { { CompLinkLeftRight }, { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 } },
        { { CompLinkFrontBack }, { 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 } },
        { { LFELinkAmount, LFELinkTrim }, { 6, 7, 8, 10, 16, 17, 18, 19, 20, 23, 24 } },
        { { CenterLinkAmount, CenterLinkTrim }, { 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 } },
    };

    // What preparation finds for the pair (c, c): the exact key first, else the catch-all.
    const auto entryFor = [] (const ParameterDefinition& d, int c)
    {
        const auto& map = d.forcedValuesByLayout;
        // at() throws if the catch-all is missing, so a code that neither kind of key covers fails
        // the test and does not pass for a free parameter.
        const auto found = map.find ({ c, c });
        return found != map.end() ? found->second : map.at ({ -1, -1 });
    };

    for (const auto& c : cases)
        for (auto i : c.indices)
        {
            const auto& d = parameterDefinitions[(size_t) i];
            SCOPED_TRACE (d.identifier);
            for (int code = 0; code <= 24; ++code)
            {
                const auto e = entryFor (d, code);
                if (c.appliesOn.count (code) == 1)
                {
                    EXPECT_TRUE (e.reserved == 1 && ! e.hasValue) << code;
                }
                else
                {
                    // Where a control does not apply, the entry must carry a value, and that value
                    // must be 0. Checking hasValue as well tells a forced 0 apart from an entry
                    // that merely has 0 in an unused field.
                    EXPECT_TRUE (e.reserved == 2 && e.hasValue && e.value == 0.0f) << code;
                }
            }
        }

    // This row turns the pattern of the first group round: it is forced on code 0 only and free on
    // the other twenty-four.
    const auto& limiterLink = parameterDefinitions[SoftRuveLimiterLink];
    EXPECT_EQ (entryFor (limiterLink, 0).reserved, 2);
    EXPECT_TRUE (entryFor (limiterLink, 0).hasValue);
    for (int code = 1; code <= 24; ++code)
        EXPECT_EQ (entryFor (limiterLink, code).reserved, 1) << code;

    int withAvailability = 0;
    for (const auto& d : parameterDefinitions)
        withAvailability += d.forcedValuesByLayout.empty() ? 0 : 1;
    // Ten parameters appear in the cases above (4 + 1 + 1 + 2 + 2), and SoftRuveLimiterLink is the
    // eleventh. Any further row with forced values has to be added to this test.
    EXPECT_EQ (withAvailability, 11);
}

TEST (RSQAParameters, LanguageOffsetsMoveFourButtons)
{
    EXPECT_EQ (parameterDefinitions[CompListen].languageOffsets.at ("zh-Hans"), (std::pair<float, float> { 0.0f, 17.0f }));
    EXPECT_EQ (parameterDefinitions[CompListen].languageOffsets.at ("en"), (std::pair<float, float> { 0.0f, 49.0f }));
    EXPECT_EQ (parameterDefinitions[SidechainListen].languageOffsets.at ("it"), (std::pair<float, float> { 0.0f, 63.0f }));
    EXPECT_EQ (parameterDefinitions[SoftRuveGainComp].languageOffsets.at ("ko"), (std::pair<float, float> { 0.0f, 46.0f }));
    EXPECT_EQ (parameterDefinitions[SoftRuveInOutLink].languageOffsets.at ("zh-Hant"), (std::pair<float, float> { 0.0f, 35.0f }));
    EXPECT_EQ (parameterDefinitions[CompListen].languageOffsets.count ("ar"), 0u);

    int moved = 0;
    for (const auto& d : parameterDefinitions)
        if (! d.languageOffsets.empty())
        {
            ++moved;
            // Nine is also the number of languages in the VU labels, so a moved button needs an
            // entry for each language and not just for those where the text differs.
            EXPECT_EQ (d.languageOffsets.size(), 9u) << d.identifier;
        }
    EXPECT_EQ (moved, 4);
}

TEST (RSQAParameters, PreferredFrequenciesMarksStylesAndColours)
{
    for (auto i : { SidechainFreqLow, SidechainFreqHigh })
    {
        const auto& g = parameterDefinitions[i].guideValues;
        ASSERT_EQ (g.size(), 31u);
        EXPECT_EQ (g.front(), 20.0f);
        // The third value is 31, where the usual third-octave series has 31.5, so the list cannot
        // be replaced by that series unchanged.
        EXPECT_EQ (g[2], 31.0f);
        EXPECT_EQ (g.back(), 20000.0f);
        EXPECT_TRUE (std::is_sorted (g.begin(), g.end()));
    }

    const auto& trim = parameterDefinitions[SidechainTrim].markers;
    ASSERT_EQ (trim.size(), 7u);
    EXPECT_EQ (trim[3].value, -24.0f);
    EXPECT_EQ (trim[3].from, 110.496666f);
    // Every mark lies inside its control along the control's axis.
    for (const auto& d : parameterDefinitions)
        for (const auto& m : d.markers)
        {
            // Marks are measured from the control's own edge, so the limit is its width when
            // horizontal and its height otherwise, not a panel coordinate.
            const auto length = d.horizontal ? d.bounds.getWidth() : d.bounds.getHeight();
            EXPECT_GE (m.from, 0.0f) << d.identifier;
            EXPECT_LE (m.to, length) << d.identifier;
            EXPECT_GE (m.value, d.minimum) << d.identifier;
            EXPECT_LE (m.value, d.maximum) << d.identifier;
        }

    const auto& sideGain = parameterDefinitions[CompLinkSideGain].textStyles;
    ASSERT_EQ (sideGain.size(), 2u);
    EXPECT_EQ (sideGain[0].font, 4);
    EXPECT_EQ (sideGain[1].font, 12);
    EXPECT_EQ (sideGain[1].size, 14.25f);
    EXPECT_EQ (sideGain[1].extra, (std::map<std::string, int32_t> { { "wght", 640 } }));
    EXPECT_EQ (parameterDefinitions[SidechainTilt].textStyles[0].extra, (std::map<std::string, int32_t> { { "", 0 } }));
    EXPECT_EQ (parameterDefinitions[AdvPage].textStyles[0].font, 0);

    EXPECT_EQ (parameterDefinitions[Ratio].colour, colourFromHex (0xffd53943));
    EXPECT_EQ (parameterDefinitions[Ratio].darkColour, colourFromHex (0xffde636b));
    // The dark colour follows no single rule: Ratio changes from d53943 to de636b, while MasterMix
    // uses d53943 itself as its dark colour.
    EXPECT_EQ (parameterDefinitions[MasterMix].darkColour, colourFromHex (0xffd53943));
    EXPECT_EQ (parameterDefinitions[SoftRuveInput].darkColour, colourFromHex (0xffb6b8c8));
    EXPECT_EQ (parameterDefinitions[SidechainBlend].colour, colourFromHex (0xff5a6c87));
    EXPECT_EQ (parameterDefinitions[CenterLinkTrim].darkColour, colourFromHex (0xffa8aabd));
}

TEST (RSQAParameters, TellingRowsSitWhereThePanelExpectsThem)
{
    const auto r = [] (float x, float y, float w, float h) { return juce::Rectangle<float> (x, y, w, h); };

    const auto& master = parameterDefinitions[MasterOnOff];
    EXPECT_EQ (master.bounds, r (505, 251, 52, 52));
    EXPECT_EQ (master.contentBounds, r (3, 3, 46, 46));
    EXPECT_EQ (master.focusBounds, r (1.5f, 1.5f, 49, 49));
    // Value rectangles are in panel coordinates, while content and focus rectangles are relative
    // to the control. Here 505 + 3 = 508 and 251 + 3 = 254 give the content rectangle moved onto
    // the panel, once for off and once for on.
    EXPECT_EQ (master.valueBounds, (std::vector { r (508, 254, 46, 46), r (508, 254, 46, 46) }));

    EXPECT_EQ (parameterDefinitions[Ratio].bounds, r (86, 96, 136, 48));
    EXPECT_EQ (parameterDefinitions[Ratio].focusBounds, r (1.5f, 1.5f, 133, 45));
    EXPECT_TRUE (parameterDefinitions[Ratio].valueBounds.empty());

    const auto& range = parameterDefinitions[GRMeterRange];
    EXPECT_EQ (range.bounds, r (247, 0, 253, 384));
    EXPECT_EQ (range.contentBounds, r (6, 6, 241, 372));
    // The focus rectangle fits the extra bounds and not the full control: 1.5 + 250 + 1.5 = 253
    // wide and 2 + 116 + 2 = 120 high, against a control height of 384.
    EXPECT_EQ (range.focusBounds, r (1.5f, 2, 250, 116));
    EXPECT_EQ (range.valueBounds, std::vector<juce::Rectangle<float>> (3, r (253, 6, 241, 372)));
    EXPECT_EQ (*range.extraBounds, r (0, 0, 253, 120));

    EXPECT_EQ (parameterDefinitions[Threshold].bounds, r (10, 192, 76, 120));
    EXPECT_EQ (parameterDefinitions[Threshold].contentBounds, r (8, 17, 52, 94));

    const auto& mode = parameterDefinitions[SoftRuveMode];
    EXPECT_EQ (mode.bounds, r (662, 24, 100, 96));
    // The four rows are 24.5 apart: 18.5 of height and a gap of 6. The last ends at 99.5 + 18.5 =
    // 118, two above the control's lower edge at 120.
    EXPECT_EQ (mode.valueBounds, (std::vector { r (664, 26, 96, 18.5f), r (664, 50.5f, 96, 18.5f), r (664, 75, 96, 18.5f), r (664, 99.5f, 96, 18.5f) }));

    // The enumeration has no ++, hence the cast. The whole run shares one rectangle, and only
    // SidechainScale, as a choice, has value rectangles.
    for (auto i = SidechainFreqLow; i <= SidechainScale; i = ParameterIndex (i + 1))
    {
        EXPECT_EQ (parameterDefinitions[i].bounds, r (1022, 24, 273, 240));
        EXPECT_EQ (parameterDefinitions[i].contentBounds, r (6, 6, 261, 228));
        EXPECT_EQ (parameterDefinitions[i].focusBounds, r (1.5f, 1.5f, 270, 237));
        EXPECT_EQ (parameterDefinitions[i].valueBounds.size(), i == SidechainScale ? 3u : 0u);
    }
    EXPECT_EQ (parameterDefinitions[SidechainScale].valueBounds[2], r (1028, 30, 261, 228));

    const auto& page = parameterDefinitions[AdvPage];
    EXPECT_EQ (page.bounds, r (564, 386, 380, 27));
    EXPECT_EQ (page.valueBounds, (std::vector { r (567, 390, 120, 19), r (693, 390, 121, 19), r (820, 390, 121, 19) }));
}

TEST (RSQAParameters, EveryControlLiesOnItsPanelArea)
{
    // Main panel left of the sidebar and above the toolbar; the sidebar strip; the advanced
    // pane's strip; its pages from x 612, 1018 and 1495 (each narrower than the pane).
    const juce::Rectangle<float> mainPanel (0, 0, 500, 384), sidebar (500, 0, 62, 384), paneStrip (564, 386, 382, 50);
    const juce::Rectangle<float> pages[] = { { 600, 0, 346, 384 }, { 1010, 0, 380, 384 }, { 1490, 0, 384, 384 } };

    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        // Only group 4 may index the pages, because the rows outside it hold -1 there, apart from
        // AdvPage. The conditional reads the array for that group alone.
        const auto area = d.groupCode == 0 ? mainPanel
                        : d.groupCode == 1 ? sidebar
                        : d.groupCode == 4 ? pages[d.advancedPage]
                                           : paneStrip;
        EXPECT_TRUE (area.contains (d.bounds)) << d.bounds.toString();
        // Content and focus are relative, so they are tested against a rectangle of the control's
        // size placed at the origin. The value rectangles below are absolute and are tested
        // against the bounds themselves.
        EXPECT_TRUE (juce::Rectangle<float> (d.bounds.getWidth(), d.bounds.getHeight()).contains (d.contentBounds)) << d.contentBounds.toString();
        EXPECT_TRUE (juce::Rectangle<float> (d.bounds.getWidth(), d.bounds.getHeight()).contains (d.focusBounds)) << d.focusBounds.toString();
        for (const auto& v : d.valueBounds)
            EXPECT_TRUE (d.bounds.contains (v)) << v.toString();

        // Choice controls have one rectangle per value; the others none.
        const bool choices = d.controlKind == 1 || d.controlKind == 2 || d.controlKind == 7 || d.controlKind == 13
                          || d.index == GRMeterRange || d.index == SidechainScale;
        EXPECT_EQ (d.valueBounds.size(), choices ? (size_t) d.numSteps : 0u);
    }

    // Controls of one area do not overlap, the filter display's seven excepted (one area
    // of the panel) and the sliders that share the main panel's upper left with Ratio.
    for (const auto& a : parameterDefinitions)
        for (const auto& b : parameterDefinitions)
        {
            // Demanding a.index < b.index visits each pair once and leaves out a row against
            // itself. Pages are compared too, because controls on different pages belong to
            // different areas.
            if (a.index >= b.index || a.groupCode != b.groupCode || a.advancedPage != b.advancedPage)
                continue;
            if (a.reservedIndex == 9 && b.reservedIndex == 9)
                continue;
            // Since a has the lower index, the excepted pair is written in one order only.
            if (a.index == Ratio && b.index == ReleaseStyle)
                continue;
            EXPECT_FALSE (a.bounds.intersects (b.bounds)) << a.identifier << " and " << b.identifier;
        }
}
} // namespace

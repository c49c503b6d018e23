/*
 * Pins the contents of the Soft Ruve parameter table: ranges, labels, links, layout rules, colours
 * and geometry. Rules that hold for a whole table go to shared checks that receive the product,
 * while the values particular to this plugin are written out here. Many tests collect the indices
 * that have a property into a set and compare the whole set, so a row that gains the property
 * fails just like one that loses it. Rows are looked up by parameter index throughout, which
 * relies on each record sitting at its own index, the subject of the first test.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
using namespace rsqasoftruve;

TEST (RSQASoftRuveParameters, RowsSitAtTheirIndex)
{
    // The sizes are asserted, not merely expected, because the loop below would otherwise read
    // rows that may not exist.
    ASSERT_EQ (parameterDefinitions.size(), 40u);
    ASSERT_EQ (parameterStepInfos.size(), 40u);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (parameterDefinitions[i].index, (int) i);
        EXPECT_EQ (parameterStepInfos[i].index, (int) i);
    }
    // Access is range checked: 39 is the last row, and 40 must throw instead of reading past the
    // table. The cast discards the result, as only the exception matters.
    EXPECT_THROW ((void) parameterDefinitions[40], std::out_of_range);
    EXPECT_THROW ((void) parameterStepInfos[40], std::out_of_range);
}

TEST (RSQASoftRuveParameters, StepRecordsAgreeWithTheDefinitions)
{
    corvane::test::expectStepRecordsAgreeWithTheDefinitions (product());

    // Flags: decade stepping (and a tenth below one when stepping) on the emphasis
    // frequencies, a tenth below ten on the soft-clip gains; nothing else.
    const std::set<int> decade { EmphasisFreqLow, EmphasisFreqHigh }, belowTen { SoftRuveInput, SoftRuveOutput };
    for (const auto& s : parameterStepInfos)
    {
        // Comparing each flag with set membership checks both directions at once: the flag is set
        // on the listed rows and clear on all the others.
        EXPECT_EQ (s.limitDivisor, -1.0f);
        EXPECT_EQ (s.decadeSteps, decade.count (s.index) == 1) << s.index;
        EXPECT_EQ (s.fineBelowOne, decade.count (s.index) == 1) << s.index;
        EXPECT_EQ (s.fineBelowTen, belowTen.count (s.index) == 1) << s.index;
        EXPECT_FALSE (s.decadeStepsWhenStepping || s.powerOfTwoSteps || s.timeFineBelowOne) << s.index;
    }
    // numSteps counts values, not the intervals between them. Whole hertz from 20 to 20000 make
    // 19980 intervals and so 19981 values; in the same way 1321 stands for 1320 intervals.
    EXPECT_EQ (parameterDefinitions[EmphasisFreqLow].numSteps, 19981.0f);
    EXPECT_EQ (parameterDefinitions[EmphasisTrim].numSteps, 1321.0f);
}

TEST (RSQASoftRuveParameters, HostNumbersAreAPermutationAndTheFocusOrderItsInverse)
{
    // The two tables must undo each other: if a parameter has host number n, entry n of the order
    // names that parameter. Changing one without the other breaks this.
    corvane::test::expectHostOrderIsTheInverseOfTheHostNumbers (product(), parameterFocusOrder.span());

    // Focus starts on Saturation On/Off, reaches Master On/Off as the sixteenth stop and
    // Adv Page last.
    EXPECT_EQ (parameterFocusOrder[0], (int) SoftRuveSaturationOnOff);
    EXPECT_EQ (parameterFocusOrder[15], (int) MasterOnOff);
    EXPECT_EQ (parameterFocusOrder[39], (int) AdvPage);
    // The addresses are compared, not the contents: the host order and the focus order are one
    // array, so reordering the focus also reorders what the host sees.
    EXPECT_EQ (product().hostParameterOrder.data(), parameterFocusOrder.data());
    EXPECT_EQ (product().parameterFocusOrder.size(), 40u);
}

TEST (RSQASoftRuveParameters, IdentifiersNamesAndShortCodesAreUnique)
{
    corvane::test::expectIdentifiersNamesAndShortCodesAreUnique (product());
}

TEST (RSQASoftRuveParameters, SharedFieldsOfEveryRecord)
{
    // These fields hold the same value in every row, or follow from the index alone. The trace
    // adds the identifier to a failure, which would otherwise not tell which row it came from.
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (d.lowerLimitSource, -1);
        EXPECT_EQ (d.upperLimitSource, -1);
        EXPECT_EQ (d.limitFactor, -1.0f);
        EXPECT_TRUE (d.exclusiveWith.empty());
        EXPECT_TRUE (d.metaTargets.empty());
        EXPECT_EQ (d.introducedIn, 0x030D00);
        EXPECT_FALSE (d.textStyles.empty());
        EXPECT_FALSE (d.extraBounds.has_value());
        EXPECT_EQ (d.tapTempoScale, 0.0f);
        // The emphasis filter's sketch controls are areas of layer 3, nothing else names one.
        EXPECT_EQ (d.reservedIndex, d.index >= EmphasisFreqLow && d.index <= EmphasisScale ? 3 : -1);
        // Pages: 16 to 28 and Adv Page on page 0 ("Emphasis"), 29 to 34 on page 1 ("Linking").
        const auto page = (d.index >= EmphasisFilterOnOff && d.index <= EmphasisBlend) || d.index == AdvPage ? 0
                        : (d.index >= SoftRuveLimiterLink && d.index <= CenterLinkTrim) ? 1 : -1;
        EXPECT_EQ (d.advancedPage, page);
        // Container 4 marks the controls placed on a page. Adv Page belongs to page 0 by its page
        // number but sits in container 3, so it is the one row with a page and another container.
        EXPECT_EQ (d.groupCode == 4, page >= 0 && d.index != AdvPage);
    }
}

// Table 6 as the framework reads it: the drag axis, the momentary flag, the automation
// kind, the format mode, the container, the text code, the layout width and the flag.
struct RecordCase
{
    int index;
    bool horizontal;
    // The automation kind is compared with the field discrete, which takes 0, 1 or 2 in this
    // table; 1 and 2 are checked for all rows at the end of the test that uses these cases.
    int momentary, automation, formatMode, container, textCode, width;
    bool flag;
};

TEST (RSQASoftRuveParameters, PresentationCodes)
{
    // A sample of rows that covers containers 0 to 4 and the different format modes and text
    // codes, not the full table.
    const RecordCase cases[] = {
        { MasterOnOff, true, 0, 1, 0, 1, 0, 46, false },
        { VUMeterRefLevel, false, 0, 0, 0, 1, 0, 47, true },
        { SoftRuveMode, true, 0, 1, 0, 0, 0, 100, false },
        { SoftRuveSatSlew, false, 0, 0, 0, 0, 2, 41, true },
        { SoftRuveInput, false, 0, 0, 0, 0, 2, 72, false },
        { EmphasisFreqLow, true, 0, 0, 1, 4, 0, 261, false },
        { EmphasisScale, true, 0, 2, 0, 4, 0, 261, false },
        { EmphasisTrim, false, 0, 0, 5, 4, 0, 14, false },
        { SoftRuveLinkSideGain, false, 0, 0, 5, 4, 2, 52, true },
        { CenterLinkAmount, false, 0, 0, 0, 4, 2, 40, true },
        { AdvPage, true, 0, 2, 0, 3, 0, 380, false },
        { HQMode, true, 0, 1, 0, 2, 0, 30, true },
        { ResetMeters, true, 1, 1, 0, 2, 0, 26, true },
        { PostprocessOutputGain, false, 0, 0, 0, 2, 2, 39, true },
    };
    for (const auto& c : cases)
    {
        const auto& d = parameterDefinitions[(size_t) c.index];
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (d.horizontal, c.horizontal);
        EXPECT_EQ (d.momentary, c.momentary);
        EXPECT_EQ (d.discrete, c.automation);
        EXPECT_EQ (d.formatVariant, c.formatMode);
        EXPECT_EQ (d.groupCode, c.container);
        EXPECT_EQ (d.textLayout, c.textCode);
        EXPECT_EQ (d.contentSize, c.width);
        EXPECT_EQ (d.menuUsesPaletteColour, c.flag);
    }

    // Discrete towards the host: the switches and choices; not automatable: Scale and Adv Page.
    std::set<int> discrete, fixed;
    // The sample above cannot notice a change in a row it leaves out, so the automation kind is
    // gathered from every row and compared as complete sets.
    for (const auto& d : parameterDefinitions)
    {
        if (d.discrete == 1)
            discrete.insert (d.index);
        if (d.discrete == 2)
            fixed.insert (d.index);
    }
    EXPECT_EQ (discrete, (std::set<int> { 0, 1, 3, 4, 6, 7, 8, 10, 13, 16, 26, 27, 29, 36, 37 }));
    EXPECT_EQ (fixed, (std::set<int> { EmphasisScale, AdvPage }));
}

TEST (RSQASoftRuveParameters, FormatsAndUnits)
{
    // The format is a C string, so it is wrapped in std::string to compare characters instead of
    // addresses.
    std::set<int> signedFormat;
    for (const auto& d : parameterDefinitions)
        if (std::string (d.format) == "+%0.1f")
            signedFormat.insert (d.index);
    EXPECT_EQ (signedFormat, (std::set<int> { EmphasisTilt, EmphasisTrim, SoftRuveLinkSideGain, LFELinkTrim, CenterLinkTrim,
                                              PreprocessInputGain, PostprocessOutputGain }));
    // These decibel values can also be positive but are shown without a plus sign, so 5.55 on the
    // input reads "5.55 dB" and not "+5.55 dB".
    for (auto i : { VUMeterRefLevel, SoftRuveInput, SoftRuveOutput, EmphasisResonanceLow, EmphasisResonanceHigh })
        EXPECT_STREQ (parameterDefinitions[i].format, "%0.1f") << i;

    // The absent unit is a null pointer, not an empty string, so code that reads unit has to test
    // for null. The text of these trims is the bare number, such as "+3.0".
    EXPECT_EQ (parameterDefinitions[PreprocessInputGain].unit, nullptr);
    EXPECT_EQ (parameterDefinitions[PostprocessOutputGain].unit, nullptr);
    EXPECT_STREQ (parameterDefinitions[VUMeterRefLevel].unit, "dBFS");
    EXPECT_STREQ (parameterDefinitions[EmphasisTrim].unit, "dB");
    for (auto i : { EmphasisFreqLow, EmphasisFreqHigh })
    {
        // The stored format and unit serve values below 1000. From there on the hertz display kind
        // switches to kilohertz, so 999 reads "999 Hz" and 1000 reads "1.00 kHz".
        EXPECT_EQ (parameterDefinitions[i].displayKind, ParameterDefinition::displayHertz);
        EXPECT_STREQ (parameterDefinitions[i].format, "%1.0f");
        EXPECT_STREQ (parameterDefinitions[i].unit, "Hz");
    }
    EXPECT_EQ (parameterDefinitions[EmphasisFreqLow].defaultValue, 125.0f);
    EXPECT_EQ (parameterDefinitions[EmphasisFreqHigh].defaultValue, 4000.0f);
}

TEST (RSQASoftRuveParameters, LabelsFullLabelsAndRefusedChoices)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        // A row without value labels is continuous, so it may have neither full labels nor choice
        // flags, which both refer to single choices.
        if (d.valueLabels.empty())
        {
            EXPECT_TRUE (d.fullValueLabels.empty());
            EXPECT_TRUE (d.choiceFlags.empty());
            continue;
        }

        // One label per value of the range.
        EXPECT_EQ ((float) d.valueLabels.size(), d.numSteps);
        // Reset Meters is an action and not a state: it has a single full label, whatever the
        // number of its values.
        if (d.index == ResetMeters)
        {
            ASSERT_EQ (d.fullValueLabels.size(), 1u);
            EXPECT_STREQ (d.fullValueLabels[0], "Reset Meters");
            continue;
        }

        // The read-out has twelve choices, but only the first three have a full label. The nine
        // refused ones have none, so fullValueLabels must not be indexed with a choice number from
        // 3 upwards.
        const auto shown = d.index == SoftRuveReadout ? 3u : d.valueLabels.size();
        ASSERT_EQ (d.fullValueLabels.size(), shown);
        // Elsewhere the full label is the display name, a colon and the short label, as in
        // "Emphasis Source: external". These two rows word theirs separately: the short "DRIVE"
        // becomes "Drive / THD (%)".
        if (d.index != VUMeterMode && d.index != SoftRuveReadout)
        {
            for (size_t k = 0; k < shown; ++k)
                EXPECT_EQ (std::string (d.fullValueLabels[k]), std::string (d.displayName) + ": " + d.valueLabels[k]);
        }
        // The flags are optional, but where they exist there is one per label, so the same choice
        // number can index both.
        if (! d.choiceFlags.empty())
        {
            EXPECT_EQ (d.choiceFlags.size(), d.valueLabels.size());
        }
    }

    const auto& readout = parameterDefinitions[SoftRuveReadout];
    EXPECT_EQ (readout.choiceFlags, (std::vector<bool> { false, false, false, true, true, true, true, true, true, true, true, true }));
    // The reserved labels start at choice 3, so their number is the choice less two: choice 3 is
    // "Reserved 1" and choice 11 is "Reserved 9".
    EXPECT_STREQ (readout.valueLabels[3], "Reserved 1");
    EXPECT_STREQ (readout.valueLabels[11], "Reserved 9");
    EXPECT_STREQ (readout.fullValueLabels[0], "Soft Ruve Readout: Max Limiter Gain Reduction");
    EXPECT_STREQ (readout.fullValueLabels[2], "Soft Ruve Readout: Loudness Range");

    const auto& vu = parameterDefinitions[VUMeterMode];
    ASSERT_EQ (vu.valueLabels.size(), 3u);
    EXPECT_STREQ (vu.fullValueLabels[1], "VU Meter Mode: Drive / THD (%)");
    // Nine entries, together with nine successful lookups below, mean that the map holds these
    // languages and no others. The labels are the same in each of them.
    ASSERT_EQ (vu.localizedValueLabels.size(), 9u);
    for (const auto* language : { "en", "es", "pt", "fr", "it", "ko", "ja", "zh-Hans", "zh-Hant" })
        EXPECT_EQ (vu.localizedValueLabels.at (language), (std::vector<std::string> { "LMTR", "DRIVE", "OUT" })) << language;

    EXPECT_STREQ (parameterDefinitions[SoftRuveMode].valueLabels[1], "Rødovre");
    EXPECT_STREQ (parameterDefinitions[EmphasisScale].valueLabels[2], "+-7.5 dB");
    EXPECT_STREQ (parameterDefinitions[EmphasisSource].fullValueLabels[1], "Emphasis Source: external");
    EXPECT_STREQ (parameterDefinitions[AdvPage].fullValueLabels[0], "Adv Page: Emphasis");
    EXPECT_STREQ (parameterDefinitions[AdvPage].valueLabels[1], "Linking");
    EXPECT_STREQ (parameterDefinitions[SoftRuveLimiterBrickwall].valueLabels[0], "Follows Mix");
}

TEST (RSQASoftRuveParameters, MutedTrimsAndFinePrecision)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        // The comparison covers both directions, so a third row with fine precision fails as well.
        EXPECT_EQ (d.finePrecisionBelowTen, d.index == SoftRuveInput || d.index == SoftRuveOutput);
        // A minimum of -96 is what marks a trim that can be muted. The label is tied to that one
        // value, so -96 reads "mute" while -95 still reads "-95.0 dB". Changing the minimum means
        // moving the label with it.
        if (d.minimum == -96.0f)
        {
            ASSERT_EQ (d.specialValueLabels.size(), 1u);
            EXPECT_EQ (d.specialValueLabels[0].value, -96.0f);
            EXPECT_STREQ (d.specialValueLabels[0].label, "mute");
        }
        else
        {
            EXPECT_TRUE (d.specialValueLabels.empty());
        }
    }
}

TEST (RSQASoftRuveParameters, WhatEachSwitchDisables)
{
    // The value is the setting at which the switch disables the listed parameters. It is 0 for
    // most switches but 1 for In/Out Link and Emphasis Listen, which disable others when they are
    // on.
    struct Case { int index; float value; std::vector<int32_t> parameters, layers; };
    // The lists are compared in order, so rearranging a list in the table fails even if its
    // members stay the same. The list of Emphasis Listen ends with those of Saturation On/Off (4,
    // 5, 30) and Limiter On/Off (6, 8, 9, 29), so a parameter added to either may belong there
    // too.
    const Case cases[] = {
        { SoftRuveSaturationOnOff, 0.0f, { 4, 5, 30 }, {} },
        { SoftRuveLimiterOnOff, 0.0f, { 6, 8, 9, 29 }, { 1 } },
        { SoftRuveInOutLink, 1.0f, { 15 }, {} },
        { EmphasisFilterOnOff, 0.0f, { 17, 18, 19, 20, 21, 22, 23, 25 }, { 3 } },
        { EmphasisSource, 0.0f, { 28 }, {} },
        { EmphasisListen, 1.0f, { 3, 7, 10, 11, 13, 12, 14, 15, 4, 5, 30, 6, 8, 9, 29 }, { 1, 0 } },
    };
    // Master On/Off is entered in advance because it is checked separately below. The loop adds
    // the other switches, and the set then tells which rows must disable nothing.
    std::set<int> switches { MasterOnOff };
    for (const auto& c : cases)
    {
        const auto& d = parameterDefinitions[(size_t) c.index];
        SCOPED_TRACE (d.identifier);
        switches.insert (c.index);
        // One entry means that only one setting disables anything; the opposite setting has no
        // entry, so a reader of this map must expect a missing key.
        ASSERT_EQ (d.disabledByValue.size(), 1u);
        EXPECT_EQ (d.disabledByValue.at (c.value), c.parameters);
        if (c.layers.empty())
        {
            EXPECT_TRUE (d.dimmedLayersByValue.empty());
        }
        else
        {
            EXPECT_EQ (d.dimmedLayersByValue.at (c.value), c.layers);
        }
    }

    // Master On/Off at 0 disables every other parameter, Adv Page, HQ Mode and the trims
    // included, and dims the meter, the read-out and the filter.
    const auto& master = parameterDefinitions[MasterOnOff];
    // Starting at 1 leaves out Master On/Off itself, which must stay usable to switch everything
    // on again.
    std::vector<int32_t> others;
    for (int32_t i = 1; i < 40; ++i)
        others.push_back (i);
    EXPECT_EQ (master.disabledByValue.at (0.0f), others);
    EXPECT_EQ (master.dimmedLayersByValue.at (0.0f), (std::vector<int32_t> { 0, 1, 3 }));
    // The flat list names the same layers as the map but in another order, and both orders are
    // compared as they stand.
    EXPECT_EQ (master.dimmedLayers, (std::vector<int32_t> { 3, 1, 0 }));

    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        if (switches.count (d.index) == 0)
        {
            EXPECT_TRUE (d.disabledByValue.empty());
            EXPECT_TRUE (d.dimmedLayersByValue.empty());
        }
    }
    corvane::test::expectFlatListsHoldWhatTheirMapsName (product());

    // VU Meter Ref Level is shown only for choice 2 ("OUT").
    const auto& vu = parameterDefinitions[VUMeterMode];
    const std::vector<int32_t> ref { VUMeterRefLevel };
    // Both lists are indexed by the choice number and complement each other: the reference level
    // is hidden for choices 0 and 1 and shown for 2. A new choice needs an entry in each list.
    EXPECT_EQ (vu.shownByChoice, (std::vector<std::vector<int32_t>> { {}, {}, ref }));
    EXPECT_EQ (vu.hiddenByChoice, (std::vector<std::vector<int32_t>> { ref, ref, {} }));
}

TEST (RSQASoftRuveParameters, InOutLinkMakesTheOutputFollowTheInputInverted)
{
    // One link is recorded in three rows: the toggle maps source to targets, the source names
    // toggle and targets, and the follower names source and toggle. They have to be changed
    // together.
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
    // Inversion happens on the normalised value. An input of 12.3 dB normalises to 42.3 / 60 =
    // 0.705, and the remaining 0.295 reads back as -12.3 dB on the output. This needs both ranges
    // to be equal and symmetric about zero.
    EXPECT_TRUE (output.followsInverted());

    // 1 - n(x) is n(-x) on the linear -30..30 dB range.
    for (float x : { -30.0f, -7.5f, 0.0f, 12.3f, 30.0f })
        EXPECT_NEAR (fromNormalised (SoftRuveOutput, 1.0f - toNormalised (SoftRuveInput, x)), -x, 1.0e-5f);

    // The output is the only follower, so the link works in one direction and the input does not
    // follow back.
    for (const auto& d : parameterDefinitions)
        if (d.index != SoftRuveOutput)
        {
            EXPECT_FALSE (d.isLinkFollower) << d.identifier;
        }
}

TEST (RSQASoftRuveParameters, LinkControlsApplyOnlyOnTheirLayouts)
{
    struct Case { std::vector<int> indices; std::set<int> appliesOn; };
    std::set<int> all;
    // Code 0 is left out on purpose, so even the limiter link, which applies to every layout from
    // 1 to 24, is expected to be forced at 0.
    for (int code = 1; code <= 24; ++code)
        all.insert (code);
    // Parameters on one line share their layouts. The centre controls apply from code 2 upwards
    // except on 4, and the side gain applies on code 1 alone.
    const Case cases[] = {
        { { SoftRuveLimiterLink }, all },
        { { SoftRuveLinkSideGain }, { 1 } },
        { { LFELinkAmount, LFELinkTrim }, { 6, 7, 8, 10, 16, 17, 18, 19, 20, 23, 24 } },
        { { CenterLinkAmount, CenterLinkTrim }, { 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 } },
    };

    // What preparation finds for the pair (c, c): the exact key first, else the catch-all.
    const auto entryFor = [] (const ParameterDefinition& d, int c)
    {
        const auto& map = d.forcedValuesByLayout;
        const auto found = map.find ({ c, c });
        // The lookup with at throws if a row has no catch-all entry, so each of these rows must
        // have the key (-1, -1) unless it lists every code tested.
        return found != map.end() ? found->second : map.at ({ -1, -1 });
    };

    for (const auto& c : cases)
        for (auto i : c.indices)
        {
            const auto& d = parameterDefinitions[(size_t) i];
            SCOPED_TRACE (d.identifier);
            // The loop begins at 0, one below the first layout in the sets, to reach the catch-all
            // entry as well.
            for (int code = 0; code <= 24; ++code)
            {
                const auto e = entryFor (d, code);
                if (c.appliesOn.count (code) == 1)
                {
                    // An entry with 1 and no value leaves the parameter free.
                    EXPECT_TRUE (e.reserved == 1 && ! e.hasValue) << code;
                }
                else
                {
                    // An entry with 2 carries a value that replaces the parameter's own, here
                    // always 0. For the side gain, code 1 gives a free entry and code 2 a forced
                    // 0.
                    EXPECT_TRUE (e.reserved == 2 && e.hasValue && e.value == 0.0f) << code;
                }
            }
        }

    int withAvailability = 0;
    for (const auto& d : parameterDefinitions)
        withAvailability += d.forcedValuesByLayout.empty() ? 0 : 1;
    // The cases above name 1 + 1 + 2 + 2 = 6 rows, so no other row may have layout entries.
    EXPECT_EQ (withAvailability, 6);
}

TEST (RSQASoftRuveParameters, PreferredFrequenciesMarksOffsetsStylesAndColours)
{
    for (auto i : { EmphasisFreqLow, EmphasisFreqHigh })
    {
        const auto& g = parameterDefinitions[i].guideValues;
        // Third-octave steps from 20 Hz to 20 kHz: ten per decade over three decades, plus the
        // starting value, make 31. The third is stored as 31, a whole hertz, in place of the
        // nominal 31.5.
        ASSERT_EQ (g.size(), 31u);
        EXPECT_EQ (g.front(), 20.0f);
        EXPECT_EQ (g[2], 31.0f);
        EXPECT_EQ (g[8], 125.0f);
        EXPECT_EQ (g.back(), 20000.0f);
        EXPECT_TRUE (std::is_sorted (g.begin(), g.end()));
    }

    // The sliders carry their marks, each inside its control along the control's axis.
    std::set<int> marked;
    for (const auto& d : parameterDefinitions)
    {
        if (! d.markers.empty())
            marked.insert (d.index);
        for (const auto& m : d.markers)
        {
            // Marks are measured from the control's own edge, not in panel coordinates, so the
            // limit is the width of a horizontal slider and the height of a vertical one.
            const auto length = d.horizontal ? d.bounds.getWidth() : d.bounds.getHeight();
            EXPECT_GE (m.from, 0.0f) << d.identifier;
            EXPECT_LE (m.to, length) << d.identifier;
            EXPECT_GE (m.value, d.minimum) << d.identifier;
            EXPECT_LE (m.value, d.maximum) << d.identifier;
        }
    }
    EXPECT_EQ (marked, (std::set<int> { SoftRuveInput, SoftRuveDrive, SoftRuveMix, SoftRuveOutput, EmphasisTilt, EmphasisTrim, EmphasisBlend }));

    std::set<int> moved;
    for (const auto& d : parameterDefinitions)
        if (! d.languageOffsets.empty())
        {
            moved.insert (d.index);
            // Each moved control has an offset for nine languages, not for every language there
            // is, so a lookup has to cope with a missing code.
            EXPECT_EQ (d.languageOffsets.size(), 9u) << d.identifier;
        }
    EXPECT_EQ (moved, (std::set<int> { SoftRuveInOutLink, SoftRuveGainComp, EmphasisListen }));
    // The second number of the pair is the shift along x, so Gain Comp moves 46 units to the right
    // in Korean.
    EXPECT_EQ (parameterDefinitions[SoftRuveGainComp].languageOffsets.at ("ko"), (std::pair<float, float> { 0.0f, 46.0f }));

    const auto& sideGain = parameterDefinitions[SoftRuveLinkSideGain].textStyles;
    // Asserted because the second style is read next. Its extra map sets the weight axis of a
    // variable font.
    ASSERT_EQ (sideGain.size(), 2u);
    EXPECT_EQ (sideGain[1].font, 12);
    EXPECT_EQ (sideGain[1].extra, (std::map<std::string, int32_t> { { "wght", 640 } }));
    EXPECT_EQ (parameterDefinitions[EmphasisTilt].textStyles[0].font, 5);
    EXPECT_EQ (parameterDefinitions[AdvPage].textStyles[0].font, 0);

    // The first colour is for the light theme and the second for the dark one. Some rows use the
    // same colour in both, so equal values are intended.
    const struct { int index; uint32_t light, dark; } colours[] = {
        { MasterOnOff, 0xffffffff, 0xffffffff }, { VUMeterMode, 0xffffffff, 0xffffffff },
        { SoftRuveSaturationOnOff, 0xffd53943, 0xffd53943 }, { SoftRuveMode, 0xffd53943, 0xffde636b },
        { SoftRuveReadout, 0xff7285a1, 0xffb6b8c8 }, { SoftRuveInOutLink, 0xff7285a1, 0xffa8aabd },
        { SoftRuveDrive, 0xffd53943, 0xffde636b }, { SoftRuveOutput, 0xff7285a1, 0xffb6b8c8 },
        { EmphasisBlend, 0xff5a6c87, 0xff8b8ea7 }, { CenterLinkTrim, 0xff7285a1, 0xffa8aabd },
        { AdvPage, 0xffd53943, 0xffde636b }, { PostprocessOutputGain, 0xffffffff, 0xffffffff },
    };
    for (const auto& c : colours)
    {
        EXPECT_EQ (parameterDefinitions[(size_t) c.index].colour, colourFromHex (c.light)) << c.index;
        EXPECT_EQ (parameterDefinitions[(size_t) c.index].darkColour, colourFromHex (c.dark)) << c.index;
    }
}

TEST (RSQASoftRuveParameters, TellingRowsSitWhereThePanelExpectsThem)
{
    // Shortens the expected rectangles to position and size in drawing units.
    const auto r = [] (float x, float y, float w, float h) { return juce::Rectangle<float> (x, y, w, h); };

    const auto& master = parameterDefinitions[MasterOnOff];
    EXPECT_EQ (master.bounds, r (429, 251, 52, 52));
    // Content and focus bounds are relative to the control, while value bounds are in panel
    // coordinates. The content at (3, 3) in a control at (429, 251) is therefore the same area as
    // the value rectangle at (432, 254).
    EXPECT_EQ (master.contentBounds, r (3, 3, 46, 46));
    EXPECT_EQ (master.focusBounds, r (1.5f, 1.5f, 49, 49));
    // Half of the 46 unit content size, which makes the button a circle.
    EXPECT_EQ (master.cornerRadius, 23.0f);
    EXPECT_EQ (master.valueBounds, (std::vector { r (432, 254, 46, 46), r (432, 254, 46, 46) }));

    const auto& mode = parameterDefinitions[SoftRuveMode];
    // The four choices are stacked 24.5 units apart: 18.5 of height and a gap of 6.
    EXPECT_EQ (mode.valueBounds, (std::vector { r (132, 26, 96, 18.5f), r (132, 50.5f, 96, 18.5f), r (132, 75, 96, 18.5f), r (132, 99.5f, 96, 18.5f) }));
    // All twelve choices share one rectangle, since the read-out shows just the chosen one in that
    // place.
    EXPECT_EQ (parameterDefinitions[SoftRuveReadout].valueBounds, std::vector<juce::Rectangle<float>> (12, r (276, 2, 82, 20)));
    EXPECT_EQ (parameterDefinitions[SoftRuveInOutLink].bounds, r (318, 240.5f, 24, 24));

    // The seven filter controls have identical bounds because they are all handled within one
    // display. The enumeration has no increment operator, hence the cast.
    for (auto i = EmphasisFreqLow; i <= EmphasisScale; i = ParameterIndex (i + 1))
    {
        EXPECT_EQ (parameterDefinitions[i].bounds, r (558, 24, 273, 240));
        EXPECT_EQ (parameterDefinitions[i].contentBounds, r (6, 6, 261, 228));
        EXPECT_EQ (parameterDefinitions[i].valueBounds.size(), i == EmphasisScale ? 3u : 0u);
        EXPECT_EQ (parameterDefinitions[i].controlKind, ParameterDefinition::controlSketch);
    }
    // Emphasis Scale is the only one of them with value rectangles. Each is the content area in
    // panel coordinates: 558 + 6 = 564 and 24 + 6 = 30.
    EXPECT_EQ (parameterDefinitions[EmphasisScale].valueBounds[2], r (564, 30, 261, 228));
    EXPECT_EQ (parameterDefinitions[EmphasisSource].valueBounds, (std::vector { r (561, 315, 90, 18), r (561, 339, 90, 18) }));

    const auto& page = parameterDefinitions[AdvPage];
    EXPECT_EQ (page.bounds, r (488, 386, 380, 27));
    EXPECT_EQ (page.valueBounds, (std::vector { r (617, 390, 121, 19), r (744, 390, 121, 19) }));
    // The linking page continues to the right of the emphasis page in the same coordinates, so x
    // lies beyond the visible panel width until the page is slid into view.
    EXPECT_EQ (parameterDefinitions[CenterLinkTrim].bounds, r (1031, 204, 220, 30));
    EXPECT_EQ (parameterDefinitions[HQMode].focusBounds, r (0, 4, 30, 14));
}

TEST (RSQASoftRuveParameters, EveryControlLiesOnItsPanelArea)
{
    // The main panel left of the sidebar and above the toolbar, the sidebar strip (x 424 to
    // 486), the advanced pane's strip, its pages (emphasis from x 554, linking from x 1031).
    const juce::Rectangle<float> mainPanel (0, 0, 424, 384), sidebar (424, 0, 62, 436), paneStrip (488, 386, 382, 50);
    // Indexed by the page number. That is valid only for container 4, whose rows have page 0 or 1;
    // other rows may hold -1.
    const juce::Rectangle<float> pages[] = { { 554, 0, 316, 384 }, { 1031, 0, 384, 384 } };

    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        // Containers 2 and 3 both end in the last branch, as the tools and the page selector share
        // the strip below the pages.
        const auto area = d.groupCode == 0 ? mainPanel
                        : d.groupCode == 1 ? sidebar
                        : d.groupCode == 4 ? pages[d.advancedPage]
                                           : paneStrip;
        EXPECT_TRUE (area.contains (d.bounds)) << d.bounds.toString();
        // A rectangle of the control's size at the origin, because content and focus bounds are
        // relative to the control. The value rectangles below are tested against the panel bounds
        // instead.
        const juce::Rectangle<float> local (d.bounds.getWidth(), d.bounds.getHeight());
        EXPECT_TRUE (local.contains (d.contentBounds)) << d.contentBounds.toString();
        EXPECT_TRUE (local.contains (d.focusBounds)) << d.focusBounds.toString();
        for (const auto& v : d.valueBounds)
            EXPECT_TRUE (d.bounds.contains (v)) << v.toString();

        // Choice controls have one rectangle per value; the others none.
        const bool choices = d.controlKind == 1 || d.controlKind == 2 || d.controlKind == 7 || d.controlKind == 13
                          || d.index == EmphasisScale;
        // Emphasis Scale is a choice, but its control kind is that of the sketch, so it has to be
        // named by index next to the kinds.
        EXPECT_EQ (d.valueBounds.size(), choices ? (size_t) d.numSteps : 0u);
    }

    // Controls of one area do not overlap by more than the half pixel the small buttons over
    // the sliders share with them, the filter display's seven excepted (one area of the panel).
    for (const auto& a : parameterDefinitions)
        for (const auto& b : parameterDefinitions)
        {
            // Each pair is visited once, with the lower index as a, and no control is compared
            // with itself. Exceptions below must name their pair in that order to take effect.
            // Different pages are skipped because they are not shown in the same place.
            if (a.index >= b.index || a.groupCode != b.groupCode || a.advancedPage != b.advancedPage)
                continue;
            if (a.reservedIndex == 3 && b.reservedIndex == 3)
                continue;
            // The table places Reset Meters two units into HQ Mode's box.
            if (a.index == HQMode && b.index == ResetMeters)
                continue;
            // Taking 0.25 from every side lets two boxes overlap by 0.5: their edges then just
            // meet, which does not count as intersecting. A larger overlap fails.
            EXPECT_FALSE (a.bounds.reduced (0.25f).intersects (b.bounds.reduced (0.25f))) << a.identifier << " and " << b.identifier;
        }
}
} // namespace

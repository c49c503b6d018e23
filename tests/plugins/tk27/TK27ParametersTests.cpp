/*
 * Checks the parameter table against itself and against its companion table of step records, then
 * pins selected rows to literal values. Most tests walk all 71 rows and compare fields that state
 * the same fact twice, such as a link seen from its source and from its follower, so an edit to
 * one side alone fails. Named constants serve as row indices throughout, which relies on each row
 * sitting at its own index. The tests read constant data and can run in any order.
 */
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
using tk27::numParameters;
using tk27::parameterDefinitions;
using tk27::parameterStepInfos;

// Code that subscripts with a named constant gets the wrong parameter if a row is inserted or
// moved without its index, so both tables are held to the same order.
TEST (TK27Parameters, RowsSitAtTheirIndex)
{
    ASSERT_EQ (parameterDefinitions.size(), 71u);
    ASSERT_EQ (parameterStepInfos.size(), 71u);

    for (unsigned i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (parameterDefinitions[i].index, (int) i);
        EXPECT_EQ (parameterStepInfos[i].index, (int) i);
    }
}

// The last valid index is 70. The tables' subscript is checked and throws at 71, unlike that of a
// plain array, and the exact message is part of what is tested.
TEST (TK27Parameters, SubscriptPastTheTableThrows)
{
    try
    {
        (void) parameterDefinitions[71];
        FAIL() << "expected an out-of-range error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid array<T, N> subscript");
    }
    EXPECT_THROW ((void) parameterStepInfos[71], std::out_of_range);
}

TEST (TK27Parameters, StepRecordsAgreeWithTheDefinitions)
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& d = parameterDefinitions[i];
        const auto& s = parameterStepInfos[i];
        SCOPED_TRACE (d.identifier);

        EXPECT_EQ (s.minimum, d.minimum);
        EXPECT_EQ (s.maximum, d.maximum);
        EXPECT_EQ (s.defaultValue, d.defaultValue);
        EXPECT_EQ (s.limitDivisor, -1.0f);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ (d.shortCodes.size(), 1u);
        EXPECT_STREQ (s.shortCode, d.shortCodes.front());

        // The same three fractions, stored in different orders.
        for (int mode = 0; mode < 3; ++mode)
            EXPECT_EQ (s.stepForMode (mode), d.stepForMode (mode)) << "mode " << mode;
        // stepSizes starts with mode 1, then mode 0, then mode 2, so a position in it is not a
        // mode number. stepForMode does the translation.
        EXPECT_EQ (d.stepSizes[0], s.stepMode1);
        EXPECT_EQ (d.stepSizes[1], s.stepMode0);
        EXPECT_EQ (d.stepSizes[2], s.stepMode2);

        EXPECT_LE (d.minimum, d.defaultValue);
        EXPECT_LE (d.defaultValue, d.maximum);
        // The count includes both ends of the range. ATime runs from 125 to 1000 in steps of 0.1:
        // 875 / 0.1 = 8750, plus 1 gives 8751. Rounding removes the division's floating-point
        // error before the 1 is added.
        EXPECT_FLOAT_EQ (d.numSteps, std::round ((d.maximum - d.minimum) / (float) s.stepMode0.value()) + 1.0f);
    }

    EXPECT_EQ (parameterDefinitions[tk27::ATime].numSteps, 8751.0f);
    EXPECT_EQ (parameterDefinitions[tk27::FilterFreq].numSteps, 19981.0f);
}

TEST (TK27Parameters, IdentifiersAndShortCodesAreUnique)
{
    // A set drops duplicates, so a size of 71 proves that no two rows share a value.
    std::set<std::string> identifiers, names, codes;
    for (const auto& d : parameterDefinitions)
    {
        identifiers.insert (d.identifier);
        names.insert (d.displayName);
        codes.insert (d.shortCodes.front());
        // Identifiers must hold no spaces, while display names may.
        EXPECT_EQ (std::string (d.identifier).find (' '), std::string::npos) << d.identifier;
    }
    EXPECT_EQ (identifiers.size(), 71u);
    EXPECT_EQ (names.size(), 71u);
    EXPECT_EQ (codes.size(), 71u);
}

TEST (TK27Parameters, LabelsAndFullLabels)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        // A row without value labels must not carry full labels either.
        if (d.valueLabels.empty())
        {
            EXPECT_TRUE (d.fullValueLabels.empty());
            continue;
        }

        // One label per value on the fine grid.
        EXPECT_EQ ((float) d.valueLabels.size(), d.numSteps);
        // Indices from KillAll to SpringHold are the exception: they have one full label, the bare
        // display name, instead of one for each value.
        if (d.index >= tk27::KillAll && d.index <= tk27::SpringHold)
        {
            ASSERT_EQ (d.fullValueLabels.size(), 1u);
            EXPECT_STREQ (d.fullValueLabels[0], d.displayName);
            continue;
        }

        // Fatal, since the loop indexes both lists with the same k.
        ASSERT_EQ (d.fullValueLabels.size(), d.valueLabels.size());
        for (size_t k = 0; k < d.valueLabels.size(); ++k)
            EXPECT_EQ (std::string (d.fullValueLabels[k]), std::string (d.displayName) + ": " + d.valueLabels[k]);
    }

    // Value 0 means opposite sides for the two inputs: Left for A and Right for B.
    EXPECT_STREQ (parameterDefinitions[tk27::BInputMode].valueLabels[0], "Right");
    EXPECT_STREQ (parameterDefinitions[tk27::AInputMode].valueLabels[0], "Left");
    EXPECT_STREQ (parameterDefinitions[tk27::AOnOff].fullValueLabels[1], "A: On/Off: On");
}

TEST (TK27Parameters, VersionsPanesAndFocusPositions)
{
    std::set<int> positions;
    for (const auto& d : parameterDefinitions)
    {
        // Rows 69 and 70 carry a higher introducedIn than the rows before them.
        EXPECT_EQ (d.introducedIn, d.index >= 69 ? 199680 : 199424) << d.identifier;
        // Only indices 23 to 47 are on page 0 of the advanced pane; -1 marks a row that is on no
        // page there.
        EXPECT_EQ (d.advancedPage, d.index >= 23 && d.index <= 47 ? 0 : -1) << d.identifier;
        positions.insert (d.focusPosition);
    }
    // 71 different positions with a lowest of 0 and a highest of 70 leave no gap.
    EXPECT_EQ (positions.size(), 71u);
    EXPECT_EQ (*positions.begin(), 0);
    EXPECT_EQ (*positions.rbegin(), 70);
    EXPECT_EQ (parameterDefinitions[tk27::MasterOnOff].focusPosition, 42);
    EXPECT_EQ (parameterDefinitions[tk27::AOnOff].focusPosition, 0);
}

// Links are stored three times: on the toggle, on the source and on the follower. Starting from
// the toggle's map, the test requires the other two to agree with it.
TEST (TK27Parameters, LinksAndDependencies)
{
    const auto& link = parameterDefinitions[tk27::PanLinkAB];
    EXPECT_EQ (link.linkTargetsBySource.size(), 3u);

    for (const auto& [master, targets] : link.linkTargetsBySource)
    {
        const auto& m = parameterDefinitions[(size_t) master];
        EXPECT_TRUE (m.linkAsSource.enabled);
        EXPECT_EQ (m.linkAsSource.linkToggle, (int) tk27::PanLinkAB);
        EXPECT_EQ (m.linkAsSource.targets, targets);

        // Fatal, because the single target is read next.
        ASSERT_EQ (targets.size(), 1u);
        const auto& follower = parameterDefinitions[(size_t) targets[0]];
        EXPECT_TRUE (follower.isLinkFollower);
        EXPECT_EQ (follower.linkSource, master);
        EXPECT_EQ (follower.linkToggle, (int) tk27::PanLinkAB);
        // BPanner is the one follower with link mode 1; the others use 0.
        EXPECT_EQ (follower.linkMode, targets[0] == (int) tk27::BPanner ? 1 : 0);
    }

    // Each toggle's dependants are exactly what its values can disable.
    for (const auto& d : parameterDefinitions)
    {
        // Gathers what is disabled at each value into one set. A parameter disabled at several
        // values counts once, and one listed in dependants but never disabled makes the sets
        // differ.
        std::set<int> disabled;
        for (const auto& [value, list] : d.disabledByValue)
            disabled.insert (list.begin(), list.end());
        EXPECT_EQ (disabled, std::set<int> (d.dependants.begin(), d.dependants.end())) << d.identifier;

        std::set<int> dimmed;
        for (const auto& [value, list] : d.dimmedLayersByValue)
            dimmed.insert (list.begin(), list.end());
        EXPECT_EQ (dimmed, std::set<int> (d.dimmedLayers.begin(), d.dimmedLayers.end())) << d.identifier;
    }
    // 70 is one fewer than the number of rows.
    EXPECT_EQ (parameterDefinitions[tk27::MasterOnOff].dependants.size(), 70u);
    // The keys are plain values as floats: PingPong disables something at 1 and has no entry at 2.
    EXPECT_EQ (parameterDefinitions[tk27::PingPong].disabledByValue.count (1.0f), 1u);
    EXPECT_EQ (parameterDefinitions[tk27::PingPong].disabledByValue.count (2.0f), 0u);

    for (auto i : { tk27::AInputMode, tk27::BInputMode })
    {
        const auto& forced = parameterDefinitions[i].forcedValuesByLayout;
        ASSERT_EQ (forced.size(), 1u);
        // hasValue separates a forced value of 0 from no forced value. The 0 here selects Left for
        // A and Right for B.
        EXPECT_TRUE (forced.at ({ 0, 1 }).hasValue);
        EXPECT_EQ (forced.at ({ 0, 1 }).value, 0.0f);
    }
}

TEST (TK27Parameters, PresentationRows)
{
    const auto& time = parameterDefinitions[tk27::ATime];
    EXPECT_EQ (time.bounds, juce::Rectangle<float> (64, 22, 262, 76));
    // Content bounds are relative to the control: 14.5 would lie left of its edge at 64, while
    // 14.5 + 233 = 247.5 fits its width of 262.
    EXPECT_EQ (time.contentBounds, juce::Rectangle<float> (14.5f, 6, 233, 66));
    ASSERT_EQ (time.textStyles.size(), 1u);
    EXPECT_EQ (time.textStyles[0].font, 5);
    EXPECT_EQ (time.textStyles[0].size, 15.0f);
    EXPECT_TRUE (time.timeFlag);
    ASSERT_EQ (time.markers.size(), 2u);
    EXPECT_EQ (time.markers[1].value, 1000.0f);
    EXPECT_EQ (time.markers[1].from, 239.5f);

    EXPECT_EQ (parameterDefinitions[tk27::MasterOnOff].valueBounds.size(), 2u);
    EXPECT_EQ (parameterDefinitions[tk27::TapeLofi].hitExclusions.size(), 2u);
    EXPECT_EQ (parameterDefinitions[tk27::FilterFreq].guideValues.size(), 31u);
    EXPECT_EQ (parameterDefinitions[tk27::TempoBPM].tapTempoScale, 60.0f);
    EXPECT_EQ (parameterDefinitions[tk27::GlideTime].tapTempoScale, 1000.0f);
    EXPECT_EQ (parameterDefinitions[tk27::TempoMultiplierDiscrete].choiceFlags.size(), 5u);

    const auto& purple = parameterDefinitions[tk27::AOnOff].colour;
    EXPECT_FLOAT_EQ (purple.red, 0x78 / 255.0f);
    EXPECT_FLOAT_EQ (purple.green, 0x47 / 255.0f);
    EXPECT_FLOAT_EQ (purple.blue, 0x85 / 255.0f);

    const auto& note = parameterDefinitions[tk27::BQuantizeTripQuarter].noteDivision;
    EXPECT_EQ (note.feel, 3);
    EXPECT_EQ (note.line, 1);
    EXPECT_EQ (note.column, 3);

    const auto& hidden = parameterDefinitions[tk27::TempoMode].hiddenByChoice;
    // Fatal, to keep index 2 valid. Choice 2 of TempoMode hides TempoBPM and nothing else.
    ASSERT_EQ (hidden.size(), 3u);
    EXPECT_EQ (hidden[2], std::vector<int32_t> { tk27::TempoBPM });
}
} // namespace

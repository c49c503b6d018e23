#pragma once

// Checks that every product's parameter tables must pass, whatever their contents: the
// step records agree with the definitions, the host order is the inverse of the focus
// positions, names are unique, the disable maps and their flat lists agree, every value
// has a host text that reads back, and the host sees each record's range, steps and
// automation. The products' own tests call them beside the checks of their own values.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace corvane::test
{

inline void expectStepRecordsAgreeWithTheDefinitions (const juce::XQVProduct& p)
{
    ASSERT_EQ (p.parameterStepInfos.size(), p.parameterDefinitions.size());
    for (unsigned i = 0; i < p.numParameters(); ++i)
    {
        const auto& d = p.definition (i);
        const auto& s = p.stepInfo (i);
        SCOPED_TRACE (d.identifier);

        EXPECT_EQ (d.index, (int) i);
        EXPECT_EQ (s.index, (int) i);
        EXPECT_EQ (s.minimum, d.minimum);
        EXPECT_EQ (s.maximum, d.maximum);
        EXPECT_EQ (s.defaultValue, d.defaultValue);
        ASSERT_FALSE (d.shortCodes.empty());
        EXPECT_STREQ (s.shortCode, d.shortCodes.front());

        // The same three fractions: the definition stores mode 1, mode 0, mode 2.
        EXPECT_EQ (d.stepSizes[0], s.stepMode1);
        EXPECT_EQ (d.stepSizes[1], s.stepMode0);
        EXPECT_EQ (d.stepSizes[2], s.stepMode2);

        EXPECT_LE (d.minimum, d.defaultValue);
        EXPECT_LE (d.defaultValue, d.maximum);
        // Every value on the fine grid, both ends included.
        EXPECT_FLOAT_EQ (d.numSteps, std::round ((d.maximum - d.minimum) / (float) s.stepMode0.value()) + 1.0f);
    }
}

/** Host numbers are a permutation of 0..N-1 and hostOrder[k] is the parameter with host number k. */
inline void expectHostOrderIsTheInverseOfTheHostNumbers (const juce::XQVProduct& p, std::span<const int32_t> hostOrder)
{
    const auto n = (int) p.numParameters();
    std::set<int> numbers;
    for (const auto& d : p.parameterDefinitions)
        numbers.insert (d.focusPosition);
    ASSERT_EQ ((int) numbers.size(), n);
    EXPECT_EQ (*numbers.begin(), 0);
    EXPECT_EQ (*numbers.rbegin(), n - 1);
    ASSERT_EQ ((int) hostOrder.size(), n);
    for (int k = 0; k < n; ++k)
        EXPECT_EQ (p.definition ((unsigned) hostOrder[(size_t) k]).focusPosition, k) << k;
}

inline void expectIdentifiersNamesAndShortCodesAreUnique (const juce::XQVProduct& p)
{
    std::set<std::string> identifiers, names, codes;
    for (const auto& d : p.parameterDefinitions)
    {
        identifiers.insert (d.identifier);
        names.insert (d.displayName);
        codes.insert (d.shortCodes.front());
        EXPECT_EQ (std::string (d.identifier).find (' '), std::string::npos) << d.identifier;
    }
    EXPECT_EQ (identifiers.size(), p.numParameters());
    EXPECT_EQ (names.size(), p.numParameters());
    EXPECT_EQ (codes.size(), p.numParameters());
}

/** Each flat list holds what its map names, once each; no parameter disables itself; the
    dimmed layers are layers of the product's panel. */
inline void expectFlatListsHoldWhatTheirMapsName (const juce::XQVProduct& p)
{
    for (const auto& d : p.parameterDefinitions)
    {
        SCOPED_TRACE (d.identifier);
        std::set<int> named, layers;
        for (const auto& [value, list] : d.disabledByValue)
        {
            named.insert (list.begin(), list.end());
            EXPECT_EQ (std::count (list.begin(), list.end(), d.index), 0);
        }
        EXPECT_EQ (named, std::set<int> (d.dependants.begin(), d.dependants.end()));
        EXPECT_EQ (named.size(), d.dependants.size());
        for (const auto& [value, list] : d.dimmedLayersByValue)
            for (auto e : list)
            {
                layers.insert (e);
                ASSERT_NE (p.sketchDefinitions, nullptr);
                EXPECT_EQ (p.sketchDefinitions->count (e), 1u) << e;
            }
        EXPECT_EQ (layers, std::set<int> (d.dimmedLayers.begin(), d.dimmedLayers.end()));
    }
}

/** Across each range the host text is never empty, and a numeric one reads back to the value
    within half a step. */
inline void expectEveryRowHasATextThatReadsBack (const juce::XQVProduct& p)
{
    for (unsigned i = 0; i < p.numParameters(); ++i)
    {
        const auto& d = p.definition (i);
        juce::XQVAudioParameter parameter (p, i, d.defaultValue);
        SCOPED_TRACE (d.identifier);

        for (int k = 0; k <= 50; ++k)
        {
            const auto normalised = (float) k / 50.0f;
            const auto plain = p.fromNormalisedRounded (i, normalised);
            const auto text = parameter.getText (normalised, 64);
            ASSERT_TRUE (text.isNotEmpty()) << normalised;

            const bool numeric = d.valueLabels.empty() && ! text.endsWith (" kHz") && ! text.endsWith (" s")
                              && ! text.containsAnyOf ("abcdefghijklmnopqrstuvwxyz:");
            if (! numeric)
                continue;

            const auto back = p.fromNormalisedRounded (i, parameter.getValueForText (text));
            const auto step = (float) p.stepSizeFor (i, plain, 0).value();
            EXPECT_NEAR (back, plain, step * 0.5f + 1.0e-3f) << text;
        }
    }
}

/** Name, id, steps, automation, discreteness, default and version as the host sees them. */
inline void expectHostSeesTheTable (const juce::XQVProduct& p, const std::set<int>& notAutomatable, int version)
{
    for (unsigned i = 0; i < p.numParameters(); ++i)
    {
        const auto& d = p.definition (i);
        juce::XQVAudioParameter parameter (p, i, d.defaultValue);
        SCOPED_TRACE (d.identifier);
        EXPECT_EQ (parameter.getName (64), juce::String::fromUTF8 (d.displayName));
        EXPECT_EQ (parameter.getParameterID(), juce::String (i));
        EXPECT_EQ (parameter.getNumSteps(), std::max (1, (int) d.numSteps));
        EXPECT_EQ (parameter.isAutomatable(), notAutomatable.count ((int) i) == 0);
        EXPECT_EQ (parameter.isDiscrete(), d.discrete == 1);
        EXPECT_NEAR (parameter.getDefaultValue(), p.toNormalised (i, d.defaultValue), 1.0e-6f);
        EXPECT_EQ (parameter.getVersionHint(), version);
    }
}

/** On a grid of every range the conversion matches reference (a double-precision closed
    form), the inverse returns within float resolution of the curve, and on the fine grid
    the rounded round trip is exact. */
inline void expectRoundTripsMatchTheClosedForms (const juce::XQVProduct& p, const std::function<double (unsigned, double)>& reference)
{
    for (unsigned i = 0; i < p.numParameters(); ++i)
    {
        const auto& d = p.definition (i);
        SCOPED_TRACE (d.identifier);
        const auto span = (double) d.maximum - d.minimum;

        for (int k = 0; k <= 64; ++k)
        {
            const auto x = (float) (d.minimum + span * k / 64.0);
            const auto expected = reference (i, x);
            const auto n = p.toNormalised (i, x);
            ASSERT_NEAR (n, expected, 1.0e-5) << "at " << x;

            const auto dx = std::fabs (x) * 1.0e-5 + span * 2.0e-6;
            const auto slope = std::fabs (reference (i, x + dx) - reference (i, x - dx)) / (2.0 * dx);
            const auto tolerance = 4.0e-6 / std::fmax (slope, 1.0e-9) + std::fabs (x) * 4.0e-6 + 1.0e-5;
            ASSERT_NEAR (p.fromNormalised (i, n), x, tolerance) << "at " << x;
            ASSERT_NEAR (p.fromNormalised (i, (float) expected), x, tolerance) << "at " << x;

            const auto onGrid = p.roundToStep (i, x);
            ASSERT_EQ (p.fromNormalisedRounded (i, p.toNormalised (i, onGrid)), onGrid) << "at " << onGrid;
        }
    }
}

} // namespace corvane::test

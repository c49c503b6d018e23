// The typed-entry grammar: what may be typed, and the value of a finished entry,
// against hand-computed values (equal temperament from A4 = 440 Hz, note lengths of
// four-beat whole notes) and hostile text.

#include "framework/controls/XQVTypedEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using juce::XQVTypedEntry;

namespace
{
// A tempo of 0, the default, means that the host has given none: hostTempoKnown is derived from
// it. A context can thus be tempo-capable and still have no tempo to work with.
XQVTypedEntry::Context context (int kind, int displayKind, bool tempoCapable, double tempo = 0.0)
{
    XQVTypedEntry::Context c;
    c.kind = kind;
    c.displayKind = displayKind;
    c.tempoCapable = tempoCapable;
    c.hostTempo = tempo;
    c.hostTempoKnown = tempo != 0.0;
    return c;
}

const auto noteControl = context (XQVTypedEntry::numberOrNote, 5, false);
// This and the next context differ only in displayKind, which decides what a note fraction
// becomes. With 8 it is a length in milliseconds, with 5 a rate per second: at 120 BPM "1/4" lasts
// 0.5 seconds, giving 500 here and 2 there.
const auto delayAt120 = context (XQVTypedEntry::number, 8, true, 120.0);
const auto rateAt120 = context (XQVTypedEntry::number, 5, true, 120.0);
const auto delayWithoutTempo = context (XQVTypedEntry::number, 8, true);
const auto plainNumber = context (XQVTypedEntry::number, 1, false);
const auto ratioControl = context (XQVTypedEntry::ratio, 10, false);

struct Case
{
    std::string text;
    XQVTypedEntry::Context context;
    // Empty means that the entry has no value at all, which is different from a value of 0: "1/"
    // gives nothing, "/4" gives 0.
    std::optional<double> expected;
    // Widened in rows whose expected value is a rounded constant, and for the 32 nines, because
    // doubles near 1e32 lie about 1.8e16 apart.
    double tolerance = 1e-9;
};

TEST (XQVTypedEntry, ValuesOfFinishedEntries)
{
    // Note numbers count from C-1 = 0, so F#3 is 12 * (3 + 1) + 6 = 54 and gives 440 * 2^(-15 /
    // 12) = 184.997. For lengths, T takes two thirds and D one and a half: at 120 BPM a whole note
    // is 2000 ms, so "1/8T" is 250 * 2 / 3 = 166.67 and "1/8D" is 250 * 1.5 = 375. A rate is the
    // inverse of the length in seconds: "1/2D" lasts 1.5 seconds and gives 2 / 3.
    const Case cases[] {
        // Note names: 440 * 2^((n - 69) / 12).
        { "A4", noteControl, 440.0 },
        { "a", noteControl, 440.0 },
        { "F#3", noteControl, 184.997211, 1e-5 },
        { "Bb3", noteControl, 233.081881, 1e-5 },
        { "C-1", noteControl, 8.175799, 1e-5 },
        { "c10", noteControl, 16744.036179, 1e-4 },
        { "B10", noteControl, 31608.5, 0.1 },  // note 143, the highest
        { "B#10", noteControl, std::nullopt }, // note 144
        { "Cb-1", noteControl, std::nullopt }, // note -1
        { "A11", noteControl, 440.0 },         // no octave past 10: the fourth is meant
        { "A999999999999", noteControl, 440.0 },
        { " g4 ", noteControl, 391.995436, 1e-5 },
        // Numbers and thousands.
        { "2.5k", plainNumber, 2500.0 },
        { "2.5K", plainNumber, 2500.0 },
        { "-12.5", plainNumber, -12.5 },
        { ".5", plainNumber, 0.5 },
        { "7.", plainNumber, 7.0 },
        { "k", plainNumber, std::nullopt },
        { "-", plainNumber, std::nullopt },
        { ".", plainNumber, std::nullopt },
        { "1e999", plainNumber, 1.0 }, // reading stops at the first other character
        { "nan", plainNumber, std::nullopt },
        { "inf", plainNumber, std::nullopt },
        { "", plainNumber, std::nullopt },
        { "   ", plainNumber, std::nullopt },
        { "99999999999999999999999999999999", plainNumber, 1e32, 1e17 },
        { std::string (400, '9'), plainNumber, std::nullopt }, // past a double: no value
        // Note fractions at 120 BPM: m * 240 / 120 seconds.
        { "1/4", delayAt120, 500.0 },
        { "1/8T", delayAt120, 500.0 / 3.0, 1e-9 },
        { "1/8t", delayAt120, 500.0 / 3.0, 1e-9 },
        { "1/8D", delayAt120, 375.0 },
        { "3/16", delayAt120, 375.0 },
        { "1/4", rateAt120, 2.0 },
        { "1/2D", rateAt120, 2.0 / 3.0, 1e-12 },
        { "0/4", rateAt120, std::nullopt }, // no length has no rate
        { "-1/4", rateAt120, std::nullopt },
        { "1/0", delayAt120, std::nullopt },
        { "0/0", delayAt120, std::nullopt },
        { "1/", delayAt120, std::nullopt },
        { "/4", delayAt120, 0.0 },
        // Without a host tempo a fraction is a ratio.
        { "1/4", delayWithoutTempo, 0.25 },
        { "1/8T", delayWithoutTempo, 0.125 },
        { "3/2", ratioControl, 1.5 },
        { "1/0", ratioControl, std::nullopt },
        { "0/0", ratioControl, std::nullopt },
        // Letters are notes only on the note kind.
        { "D", delayAt120, std::nullopt },
        { "a4", plainNumber, 0.0 }, // reading starts at the first character
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto value = XQVTypedEntry::parseValue (c.text, c.context);
        // Has to be an ASSERT: it leaves the test when only one side has a value, so that the
        // comparison below never reads an empty expected. A mismatch therefore also ends the run
        // before the later rows.
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << (value ? *value : 0.0);
        if (value)
        {
            EXPECT_NEAR (*value, *c.expected, c.tolerance);
        }
    }
}

// The pattern is stricter than parseValue(). It refuses "1e9" and a trailing space, while
// parseValue() reads "1e999" as 1 and accepts " g4 " with its spaces.
TEST (XQVTypedEntry, WhatMayBeTyped)
{
    struct Typing
    {
        int kind;
        // Opens fractions to the number kind: "1/4" fits only when this is true. The ratio kind
        // takes "3/2" without it.
        bool tempoCapable;
        std::string text;
        bool fits;
    };
    // The rows of nines pin the length limit: 32 characters fit and 33 do not. A T or D may follow
    // a fraction, but not both, and the parts of a fraction must be whole numbers.
    const Typing cases[] {
        { XQVTypedEntry::number, false, "-12.5k", true },
        { XQVTypedEntry::number, false, "1/4", false },
        { XQVTypedEntry::number, true, "1/4", true },
        { XQVTypedEntry::number, true, "1/8T", true },
        { XQVTypedEntry::number, true, "1.5/4", false },
        { XQVTypedEntry::number, true, "1/4TD", false },
        { XQVTypedEntry::number, false, "1e9", false },
        { XQVTypedEntry::number, false, "nan", false },
        { XQVTypedEntry::number, false, "1.2.3", false },
        { XQVTypedEntry::number, false, "--1", false },
        { XQVTypedEntry::number, false, "1\x01", false },
        { XQVTypedEntry::number, false, "1 ", false },
        { XQVTypedEntry::number, false, "\xd9\xa3", false }, // an Arabic-Indic digit
        { XQVTypedEntry::number, false, std::string (32, '9'), true },
        { XQVTypedEntry::number, false, std::string (33, '9'), false },
        { XQVTypedEntry::numberOrNote, false, "F#-1", true },
        { XQVTypedEntry::numberOrNote, false, "Bb3", true },
        { XQVTypedEntry::numberOrNote, false, "H4", false },
        { XQVTypedEntry::numberOrNote, false, "A#b", false },
        { XQVTypedEntry::ratio, false, "3/2", true },
        { XQVTypedEntry::ratio, false, "-3/2", false },
        { XQVTypedEntry::digits, false, "12", false }, // digits are taken one by one, not by pattern
        { XQVTypedEntry::none, false, "1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (XQVTypedEntry::fitsPattern (c.kind, c.tempoCapable, c.text), c.fits);
    }
}

TEST (XQVTypedEntry, ChoiceValuesTakeTheNearestIndex)
{
    const std::vector<float> choices { 0.25f, 0.5f, 1.0f, 2.0f };
    // The result is an index into choices, not the choice itself. Values beyond either end take
    // the end index: 0.1 gives 0 and 9.0 gives 3.
    EXPECT_EQ (XQVTypedEntry::nearestChoice (choices, 0.1, 0, 3), 0.0);
    EXPECT_EQ (XQVTypedEntry::nearestChoice (choices, 9.0, 0, 3), 3.0);
    // 0.74 is 0.24 from 0.5 and 0.26 from 1.0, so index 1 wins.
    EXPECT_EQ (XQVTypedEntry::nearestChoice (choices, 0.74, 0, 3), 1.0);
    // 0.5, 0.75 and 1.0 are all exact in binary, so this is a true tie and not one decided by
    // rounding.
    EXPECT_EQ (XQVTypedEntry::nearestChoice (choices, 0.75, 0, 3), 1.0); // a tie takes the lower
    EXPECT_EQ (XQVTypedEntry::nearestChoice (choices, 1.6, 0, 3), 3.0);
}
}

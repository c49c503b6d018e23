#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace juce
{
/** The grammar of a value typed into a parameter control: which characters an entry of
    each kind may hold while it is typed, and the value a finished entry stands for.

    Kinds: 0 none, 1 a number (on a tempo-capable control also a note fraction of the
    host tempo: "1/4", "1/8T" triplet, "1/8D" dotted), 2 digits only (a 1-based choice
    number), 3 a number or a note name with an optional octave ("A4", "F#3", "Bb", "C-1"),
    4 a ratio ("3/2"). Numbers may end in "k" (thousands). The control (XQVControl) adds
    the product's own patterns, the mapping onto choice values, rounding and clamping.
    Pure functions; any thread. */
struct XQVTypedEntry
{
    static constexpr int none = 0, number = 1, digits = 2, numberOrNote = 3, ratio = 4;

    /** The longest entry a control collects: far beyond any value, short enough that
        the pattern engine's recursion stays shallow. */
    static constexpr size_t maxLength = 32;

    /** True when the whole text fits the kind's pattern (kinds 1, 3, 4); false for the
        kinds without one and for text past maxLength. */
    static bool fitsPattern (int kind, bool tempoCapable, const std::string& text);

    /** What a tempo fraction is measured against. */
    struct Context
    {
        int kind = number;
        /** 5 hertz (a fraction gives its rate), 8 milliseconds, others seconds. */
        int displayKind = 0;
        bool tempoCapable = false;
        /** Beats per minute; fractions are plain ratios while it is unknown or 0. */
        double hostTempo = 0.0;
        bool hostTempoKnown = false;
    };

    /** The value of an entry of kind 1, 3 or 4, or nothing: text without a digit (and
        not a note name on kind 3), a note outside 0..143, a zero divisor, a non-finite
        result, a fraction of no length on a hertz control. */
    static std::optional<double> parseValue (std::string_view text, const Context& context);

    /** A leading "-", digits and one decimal point; reading stops at any other
        character. Nothing read gives 0; a number too large for a double gives an
        infinity of its sign. */
    static double readNumber (std::string_view text);

    /** A note name's frequency, equal temperament with A4 at 440 Hz: a letter A to G in
        either case, an optional "#" or "b", an optional octave -1 to 10 (4 without one
        or with one outside that range). Nothing for text that is no note name or a note
        outside 0..143. */
    static std::optional<double> noteFrequency (std::string_view text);

    /** The index of the choice value nearest to value (sorted ascending; a tie takes the
        lower index); below the first the minimum, above the last the maximum. */
    static double nearestChoice (const std::vector<float>& choices, double value, double minimum, double maximum);
};
}

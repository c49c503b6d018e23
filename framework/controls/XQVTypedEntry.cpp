/*
 * Judges text while it is being typed and turns a finished entry into a number. fitsPattern looks
 * at the form alone; parseValue picks a route by kind, slash and suffix, reading its numbers
 * through readNumber and its notes through noteFrequency. readNumber has no way to report failure
 * and answers 0 or an infinity, so parseValue asks for a digit first and passes results through
 * finite or ratioOf, which turn unusable ones into an empty optional. nearestChoice stands apart
 * and maps a value onto a list of choices.
 */
#include "framework/controls/XQVTypedEntry.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

namespace juce
{
namespace
{
    // Every part of these patterns is optional, because they must accept an entry at each
    // keystroke: "-", "1/" and even empty text fit. The statics are built once, on first use, and
    // only read afterwards.
    const std::regex& patternOf (int kind, bool tempoCapable)
    {
        using std::regex;
        static const regex tempoNumber (R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$)", regex::ECMAScript);
        static const regex plainNumber (R"(^\-?\d*\.?\d*[Kk]?$)", regex::ECMAScript);
        static const regex numberOrNote (R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)", regex::ECMAScript);
        static const regex ratioPattern (R"(^\d*\/?\d*$)", regex::ECMAScript);

        switch (kind)
        {
            case XQVTypedEntry::numberOrNote: return numberOrNote;
            case XQVTypedEntry::ratio: return ratioPattern;
            default: return tempoCapable ? tempoNumber : plainNumber;
        }
    }

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    bool hasDigit (std::string_view s) noexcept
    {
        for (auto c : s)
            if (isDigit (c))
                return true;
        return false;
    }

    std::string_view trimmed (std::string_view s) noexcept
    {
        const auto space = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (! s.empty() && space (s.front()))
            s.remove_prefix (1);
        while (! s.empty() && space (s.back()))
            s.remove_suffix (1);
        return s;
    }

    char lower (char c) noexcept { return c >= 'A' && c <= 'Z' ? char (c - 'A' + 'a') : c; }

    std::optional<double> finite (double v)
    {
        if (! std::isfinite (v))
            return std::nullopt;
        return v;
    }

    /** a / b, or nothing for a zero divisor or a result that is not finite. */
    std::optional<double> ratioOf (double a, double b)
    {
        if (b == 0.0)
            return std::nullopt;
        return finite (a / b);
    }
}

bool XQVTypedEntry::fitsPattern (int kind, bool tempoCapable, const std::string& text)
{
    // The kinds none and digits have to be turned away here, since patternOf would give them the
    // plain number pattern. The length is tested before the regex runs.
    if ((kind != number && kind != numberOrNote && kind != ratio) || text.size() > maxLength)
        return false;
    return std::regex_match (text, patternOf (kind, tempoCapable));
}

double XQVTypedEntry::readNumber (std::string_view text)
{
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
    {
        negative = true;
        ++i;
    }

    const auto start = i;
    while (i < text.size() && isDigit (text[i]))
        ++i;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && isDigit (text[i]))
            ++i;
    }

    // The slice leaves out the sign but keeps the point, so "-" and "." hold no digit and read as
    // 0.
    const auto digits = text.substr (start, i - start);
    if (! hasDigit (digits))
        return 0.0;

    // A leading point ("0.5" typed as ".5") is not a form from_chars takes.
    std::string number = digits.front() == '.' ? "0" + std::string (digits) : std::string (digits);
    if (number.back() == '.')
        number.pop_back();

    double value = 0.0;
    // from_chars ignores the locale, so the point is the decimal mark on every system, and the
    // fixed format takes no exponent. On a range error it leaves value untouched, which is why the
    // branch below has to choose one.
    const auto result = std::from_chars (number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Out of range either way: a run of integer digits overflows, a tiny fraction underflows.
        const auto point = number.find ('.');
        const auto integerPart = number.substr (0, point);
        value = integerPart.find_first_not_of ('0') != std::string::npos ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::optional<double> XQVTypedEntry::noteFrequency (std::string_view text)
{
    text = trimmed (text);
    if (text.empty())
        return std::nullopt;

    // MIDI note numbers of octave 4. Octaves start at C, so a and b lie above g in the same
    // octave.
    static constexpr int baseNotes[] = { 69, 71, 60, 62, 64, 65, 67 }; // a b c d e f g
    const auto letter = lower (text.front());
    if (letter < 'a' || letter > 'g')
        return std::nullopt;

    int note = baseNotes[letter - 'a'];
    // Only a sign directly after the letter counts. Comparing with position 1 also keeps the note
    // "b" itself, found at position 0, from being taken for a flat.
    if (text.rfind ('#') == 1)
        note += 1;
    else if (text.rfind ('b') == 1)
        note -= 1;

    if (hasDigit (text))
    {
        // The integer at the end, with its minus sign; a number too long for an octave is no octave.
        auto end = text.size();
        auto begin = end;
        while (begin > 0 && isDigit (text[begin - 1]))
            --begin;
        if (begin < end)
        {
            const bool negative = begin > 0 && text[begin - 1] == '-';
            long octave = 0;
            bool tooLong = false;
            for (auto k = begin; k < end; ++k)
            {
                octave = octave * 10 + (text[k] - '0');
                // Stopping here keeps a long run of digits from overflowing octave.
                if (octave > 1000)
                {
                    tooLong = true;
                    break;
                }
            }
            if (negative)
                octave = -octave;
            // Octave 4 is already in the table, so the shift is relative to it: "F#3" is 65 + 1 -
            // 12 = 54, about 185 Hz.
            if (! tooLong && octave >= -1 && octave <= 10)
                note += 12 * ((int) octave - 4);
        }
    }

    // "C-1" gives 60 - 60 = 0 and "B10" gives 71 + 72 = 143, so the notes that fall outside are
    // "Cb-1" and "B#10".
    if (note < 0 || note > 143)
        return std::nullopt;
    // The constant is the twelfth root of two, one semitone; twelve steps up from note 69 double
    // 440 Hz.
    return 440.0 * std::pow (1.0594630943592953, note - 69);
}

std::optional<double> XQVTypedEntry::parseValue (std::string_view text, const Context& context)
{
    const auto t = trimmed (text);
    if (t.empty())
        return std::nullopt;

    // Only the note kind reads letters as notes: a lone "D" on a delay time is a dotted
    // suffix still waiting for its number, not 293.66 ms.
    if (context.kind == numberOrNote)
    {
        const auto first = lower (t.front());
        if (first >= 'a' && first <= 'g')
            return noteFrequency (t);
    }

    if (! hasDigit (t))
        return std::nullopt;

    const auto slash = t.find ('/');
    if (slash == std::string_view::npos)
    {
        // Whatever follows the k is ignored: "2.5k" gives 2500. Without a slash, a T or D suffix
        // has no effect, so "2T" is 2.
        const auto k = t.find_first_of ("kK");
        if (k == std::string_view::npos)
            return finite (readNumber (t));
        return finite (readNumber (t.substr (0, k)) * 1000.0);
    }

    // With a second slash the entry is no fraction, and only the number before the first slash
    // counts: "1/2/3" gives 1.
    if (t.find ('/', slash + 1) != std::string_view::npos)
        return finite (readNumber (t));

    const auto first = t.substr (0, slash);
    const auto second = t.substr (slash + 1);

    if (context.tempoCapable && context.hostTempoKnown && context.hostTempo != 0.0)
    {
        // readNumber stops at the suffix letter, so "8D" still reads as 8 and the suffix is
        // applied separately below. At 120 beats per minute "1/8D" becomes 0.125 * 1.5 = 0.1875 of
        // a whole note, then 0.1875 * 240 / 120 = 0.375 seconds, which is 375 for milliseconds or
        // about 2.67 for hertz.
        auto m = ratioOf (readNumber (first), readNumber (second));
        if (! m)
            return std::nullopt;
        if (! second.empty())
        {
            const auto suffix = lower (second.back());
            if (suffix == 't')
                *m *= 2.0 / 3.0;
            else if (suffix == 'd')
                *m *= 1.5;
        }

        // m is a fraction of a whole note, four beats long.
        const auto seconds = *m * 240.0 / context.hostTempo;
        if (context.displayKind == 5)
            return seconds > 0.0 ? finite (1.0 / seconds) : std::nullopt;
        if (context.displayKind == 8)
            return finite (seconds * 1000.0);
        return finite (seconds);
    }

    // Without a usable tempo a suffix changes nothing: "1/8T" is 0.125 here.
    return ratioOf (readNumber (first), readNumber (second));
}

// The result is an index, not the choice's own value, except that an empty list returns value
// unchanged. With choices 1, 2 and 4, a value of 3 is equally far from 2 and 4 and gives index 1.
double XQVTypedEntry::nearestChoice (const std::vector<float>& choices, double value, double minimum, double maximum)
{
    if (choices.empty())
        return value;
    if (value < choices.front())
        return minimum;
    if (value > choices.back())
        return maximum;

    size_t best = 0;
    double bestDistance = std::abs (value - (double) choices.front());
    for (size_t i = 1; i < choices.size(); ++i)
    {
        const auto d = std::abs (value - (double) choices[i]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return (double) best;
}
}

#include "framework/editor/XQVSettingsUrl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace juce
{
namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

/** Pieces of text between separators; a double-quoted stretch is not split and keeps
    its quotes. Empty pieces are kept. */
std::vector<std::string_view> split (std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = ! quoted;
        else if (text[i] == separator && ! quoted)
        {
            pieces.push_back (text.substr (start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back (text.substr (start));
    return pieces;
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

bool startsWithWord (std::string_view text, std::string_view word) noexcept
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((text[i] | 0x20) != word[i])
            return false;
    return true;
}

/** The number at the start of text as the toolkit's string-to-double reading takes one:
    white space skipped, a sign, digits with a point and an exponent, reading stops at
    the first character that does not fit, 0 where no number starts. Empty for "nan",
    "inf" and numbers beyond double precision's range, which no setting can be. Reads in
    the C locale whatever the host's. */
std::optional<double> readNumber (std::string_view text)
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);

    size_t end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    if (startsWithWord (text.substr (end), "nan") || startsWithWord (text.substr (end), "inf"))
        return std::nullopt;

    const auto digitsFrom = [&text] (size_t i)
    {
        while (i < text.size() && isDigit (text[i]))
            ++i;
        return i;
    };
    const auto integerEnd = digitsFrom (end);
    auto numberEnd = integerEnd;
    bool anyDigit = integerEnd > end;
    if (numberEnd < text.size() && text[numberEnd] == '.')
    {
        const auto fractionEnd = digitsFrom (numberEnd + 1);
        anyDigit = anyDigit || fractionEnd > numberEnd + 1;
        numberEnd = fractionEnd;
    }
    if (! anyDigit)
        return 0.0;
    if (numberEnd < text.size() && (text[numberEnd] == 'e' || text[numberEnd] == 'E'))
    {
        auto e = numberEnd + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+'))
            ++e;
        if (const auto exponentEnd = digitsFrom (e); exponentEnd > e)
            numberEnd = exponentEnd;
    }

    // from_chars takes no leading "+".
    auto first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto result = std::from_chars (first, text.data() + numberEnd, value, std::chars_format::general);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

/** The length of the version number text starts with ("3.13.1": one to four groups of
    at most six digits, separated by points), 0 where none does. */
size_t versionTextLength (std::string_view text) noexcept
{
    size_t i = 0;
    for (int group = 0; group < 4; ++group)
    {
        if (group > 0)
        {
            if (i + 1 >= text.size() || text[i] != '.' || ! isDigit (text[i + 1]))
                break;
            ++i;
        }
        const auto start = i;
        while (i < text.size() && isDigit (text[i]))
            ++i;
        if (i == start || i - start > 6)
            return 0;
    }
    return i;
}

String refusal (const String& why)
{
    return "Nothing was pasted: " + why;
}
} // namespace

std::string XQVSettingsUrl::formatValue (double value)
{
    char text[40];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    return std::string (text, result.ptr);
}

std::string XQVSettingsUrl::build (const XQVProduct& product, std::span<const float> values)
{
    const auto n = product.numParameters();
    const auto valueAt = [&] (unsigned i)
    {
        return i < values.size() ? values[i] : product.definition (i).defaultValue;
    };

    std::string query = "?";
    for (unsigned j = 1; j < n; ++j)
    {
        const auto& d = product.definition (j);
        if (d.shortCodes.empty())
            continue;

        // A follower's value is its master's while the link is on; the master carries it.
        if (d.isLinkFollower && d.linkToggle >= 0 && (unsigned) d.linkToggle < n && valueAt ((unsigned) d.linkToggle) > 0.0f)
            continue;

        const auto value = valueAt (j);
        if (value == d.defaultValue)
            continue;

        query += d.shortCodes.front();
        query += '=';
        query += formatValue ((double) value);
        query += '&';
    }
    query.pop_back();

    return product.productPageUrl + "/" + product.productVersion + query;
}

std::string buildPresetUrl (const XQVProduct& product, std::span<const float> values)
{
    return XQVSettingsUrl::build (product, values);
}

std::vector<std::string> XQVSettingsUrl::acceptedPages (const XQVProduct& product)
{
    std::vector<std::string> pages { product.productPageUrl };
    const auto slash = product.productPageUrl.find_last_of ('/');
    if (slash == std::string::npos)
        return pages;

    const auto site = product.productPageUrl.substr (0, slash + 1);
    for (const auto& slug : product.productSlugs)
    {
        auto page = site + slug;
        if (std::find (pages.begin(), pages.end(), page) == pages.end())
            pages.push_back (std::move (page));
    }
    return pages;
}

XQVSettingsUrl::Reading XQVSettingsUrl::read (const XQVProduct& product, std::string_view text)
{
    Reading reading;
    const auto n = product.numParameters();
    const String productName (product.productName);

    if (text.size() > maximumLength)
    {
        reading.error = refusal ("the clipboard text is far too long for a settings URL of " + productName + ".");
        return reading;
    }

    text = trimmed (text);
    if (text.empty())
    {
        reading.error = refusal ("the clipboard holds no text.");
        return reading;
    }

    // The page and a version first: other text, and the settings of other products, is
    // not looked into. A parameter keeps its codes from version to version (a retired
    // code stays listed), so a URL of any version is read by its codes.
    std::string_view rest;
    bool ours = false;
    for (const auto& page : acceptedPages (product))
    {
        const auto head = page + "/";
        if (text.size() > head.size() && text.substr (0, head.size()) == head)
        {
            const auto versionLength = versionTextLength (text.substr (head.size()));
            const auto end = head.size() + versionLength;
            if (versionLength > 0 && (end == text.size() || text[end] == '?'))
            {
                rest = text.substr (end);
                ours = true;
                break;
            }
        }
    }
    if (! ours)
    {
        reading.error = refusal ("the clipboard does not hold a settings URL of " + productName + ".");
        return reading;
    }

    for (const auto c : rest)
    {
        if (c == '%')
        {
            reading.error = refusal ("the settings URL holds percent escapes, which " + productName + " never writes.");
            return reading;
        }
        if (c <= ' ' || c > '~')
        {
            reading.error = refusal ("the settings URL holds spaces, control characters or characters outside ASCII.");
            return reading;
        }
    }

    // Later codes win: a code two parameters list belongs to the higher index.
    std::map<std::string_view, unsigned> codes;
    for (unsigned i = 0; i < n; ++i)
        for (const auto* code : product.definition (i).shortCodes)
            if (code != nullptr)
                codes[std::string_view (code)] = i;

    reading.values.resize (n);
    reading.named.assign (n, false);
    for (unsigned i = 0; i < n; ++i)
        reading.values[i] = product.definition (i).defaultValue;

    const auto pieces = split (rest, '?');
    const auto query = pieces.size() >= 2 ? pieces[1] : std::string_view();

    // The "&"/"=" form, then the "/"/":" form; each pair as met, the last one standing.
    for (const auto& [pairSeparator, valueSeparator] : { std::pair { '&', '=' }, std::pair { '/', ':' } })
    {
        for (const auto pair : split (query, pairSeparator))
        {
            if (pair.empty())
                continue;
            const auto parts = split (pair, valueSeparator);
            const auto found = codes.find (parts[0]);
            if (found == codes.end())
                continue;

            const auto valueText = parts.size() >= 2 ? parts[1] : std::string_view();
            const auto number = readNumber (valueText);
            const auto value = number.value_or (0.0);
            if (! number.has_value() || ! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
            {
                reading.values.clear();
                reading.named.clear();
                reading.error = refusal ("the value of \"" + String (std::string (parts[0])) + "\" is not a finite number.");
                return reading;
            }

            reading.values[found->second] = (float) value;
            reading.named[found->second] = true;
        }
    }

    reading.valid = true;
    return reading;
}

bool XQVSettingsUrl::isSettingsUrl (const XQVProduct& product, std::string_view text)
{
    return read (product, text).valid;
}
} // namespace juce

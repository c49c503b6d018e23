/*
 * Turns a parameter's plain value into the text and the unit shown for it. formatParameterValue
 * runs through a chain of cases in which the first match returns: labels, special values, scaled
 * or step-derived numbers, then the definition's own format. Every number ends in
 * formatParameterNumber, which writes its digits with std::to_chars and so ignores the locale.
 * parameterUnitText has to agree with that chain, so both share findSpecialLabel and
 * showsKilohertz.
 */
#include "framework/core/XQVParameterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace juce
{

String formatParameterNumber (const std::string& format, float value)
{
    const auto percent = format.find ('%');
    if (percent == std::string::npos)
        return String::fromUTF8 (format.c_str());

    size_t i = percent + 1;
    bool leftAlign = false, zeroPad = false, plusSign = false, spaceSign = false;
    for (; i < format.size(); ++i)
    {
        const auto c = format[i];
        if (c == '-') leftAlign = true;
        else if (c == '0') zeroPad = true;
        else if (c == '+') plusSign = true;
        else if (c == ' ') spaceSign = true;
        else if (c != '#') break;
    }

    size_t width = 0;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        width = width * 10 + size_t (format[i] - '0');

    int precision = 6;
    if (i < format.size() && format[i] == '.')
    {
        precision = 0;
        // The cap at 60 keeps the text within digits: the largest float has 39 integer digits, so
        // sign, point and 60 decimals make 101 of the 127 characters offered to to_chars.
        for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
            precision = std::min (precision * 10 + (format[i] - '0'), 60);
    }

    // Any other conversion, or a format that ends early, comes back as its own text without the
    // value.
    if (i >= format.size() || (format[i] != 'f' && format[i] != 'F'))
        return String::fromUTF8 (format.c_str());

    char digits[128] {};
    const auto result = std::to_chars (digits, digits + sizeof (digits) - 1, (double) value,
                                       std::chars_format::fixed, precision);
    std::string number (digits, result.ptr);

    // to_chars writes no sign but a minus, so a plus or space is added here, before padding, to
    // count towards the width. With both flags the plus wins.
    if (! number.empty() && number.front() != '-' && (plusSign || spaceSign) && ! std::isnan (value))
        number.insert (number.begin(), plusSign ? '+' : ' ');

    if (number.size() < width)
    {
        const auto pad = width - number.size();
        // Zeros go between sign and digits: 3.5 through "%+06.1f" is first "+3.5", then "+003.5".
        // Infinity and NaN have no digit to insert before, so they are padded with spaces.
        if (leftAlign)
            number.append (pad, ' ');
        else if (zeroPad && std::isfinite (value))
            number.insert (number.find_first_of ("0123456789"), pad, '0');
        else
            number.insert (0, pad, ' ');
    }

    return String::fromUTF8 ((format.substr (0, percent) + number + format.substr (i + 1)).c_str());
}

namespace
{
    std::string fixedDecimals (int decimals) { return "%0." + std::to_string (decimals) + "f"; }

    // The first label within 0.01 of plain wins, so -60.005 still finds a label at -60; NaN finds
    // none. The pointer refers into the definition's own list.
    const SpecialValueLabel* findSpecialLabel (const ParameterDefinition& def, float plain) noexcept
    {
        for (const auto& label : def.specialValueLabels)
            if (std::fabs (plain - label.value) <= 0.01f)
                return &label;
        return nullptr;
    }

    /** Label at the integer part of plain. A value below 0 (or NaN) has no label and the
        caller shows the number; one past the end is a fault of the product table. */
    template <typename Labels>
    bool labelIndex (const Labels& labels, float plain, size_t& index)
    {
        // The negated comparison also catches NaN, whose cast to size_t below would be undefined.
        // A value of 2.7 gives index 2.
        if (! (plain >= 0.0f))
            return false;
        if (! (plain < float (labels.size())))
            throw std::out_of_range ("invalid vector<T> subscript");
        index = (size_t) plain;
        return true;
    }

    /** Every ".<digits>f" of the format with its digits replaced. */
    std::string withDecimals (const std::string& format, int decimals)
    {
        std::string result;
        const auto digits = std::to_string (decimals);
        for (size_t i = 0; i < format.size();)
        {
            if (format[i] == '.')
            {
                auto j = i + 1;
                while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                    ++j;
                // At least one digit and a closing f are needed, so a bare point is copied as it
                // stands. With 2 decimals "%1.1f" becomes "%1.2f".
                if (j > i + 1 && j < format.size() && format[j] == 'f')
                {
                    result += "." + digits + "f";
                    i = j + 1;
                    continue;
                }
            }
            result += format[i++];
        }
        return result;
    }

    bool showsKilohertz (const ParameterDefinition& def, float plain) noexcept
    {
        return def.formatVariant == ParameterDefinition::formatKilohertz
            && def.displayKind == ParameterDefinition::displayHertz && plain >= 1000.0f;
    }
}

std::pair<String, bool> formatParameterValue (const XQVProduct& product, unsigned index, float plain,
                                              bool singleLabel, std::string_view languageCode,
                                              int keepFormatAtZero)
{
    const auto& def = product.definition (index);
    size_t labelAt = 0;

    if (! def.localizedValueLabels.empty())
    {
        const auto found = def.localizedValueLabels.find (std::string (languageCode));
        if (found != def.localizedValueLabels.end() && labelIndex (found->second, plain, labelAt))
            return { String::fromUTF8 (found->second[labelAt].c_str()), false };
    }

    // A lone label is never used as a list to index, so a large value cannot throw here.
    if (def.valueLabels.size() == 1)
    {
        if (def.controlKind == ParameterDefinition::controlTwoState && ! singleLabel)
            return { plain > 0.0f ? "On" : "Off", false };
        return { String::fromUTF8 (def.valueLabels.front()), false };
    }

    if (def.valueLabels.size() >= 2 && labelIndex (def.valueLabels, plain, labelAt))
        return { String::fromUTF8 (def.valueLabels[labelAt]), false };

    if (const auto* special = findSpecialLabel (def, plain))
        return { String::fromUTF8 (special->label), true };

    std::string format = def.format != nullptr ? def.format : "%1.0f";
    // A literal plus in front of the conversion would give "+-3.0" for -3, so it is dropped at
    // zero and below.
    if (! format.empty() && format.front() == '+' && plain <= 0.0f)
        format.erase (0, 1);

    if (showsKilohertz (def, plain))
        return { formatParameterNumber (plain < 10000.0f ? "%0.2f" : "%0.1f", plain / 1000.0f), false };

    if (def.formatVariant == ParameterDefinition::formatDecimalsFromStep)
    {
        // The step is taken at the minimum, not at plain, so the number of decimals stays the same
        // over the whole range; a denominator of 100 gives 2.
        const auto step = product.stepSizeFor (index, product.parameterMinimum (index), 0);
        const auto decimals = (int) std::round (std::fmax (std::log10 ((float) step.denominator), 0.0f));
        return { formatParameterNumber (fixedDecimals (decimals), plain), false };
    }

    const auto step = product.stepSizeFor (index, plain, 0);
    // Rounding up keeps a small step visible: 1/20 gives about 1.3 and so 2 decimals, while steps
    // of 1 or more give 0.
    const auto stepDecimals = (int) std::ceil (std::fmax (-std::log10 ((float) step.numerator / (float) step.denominator), 0.0f));

    if (def.finePrecisionBelowTen && plain != 0.0f && ! std::isnan (plain) && std::fabs (plain) < 10.0f)
        return { formatParameterNumber (withDecimals (format, stepDecimals), plain), false };

    if (def.displayKind == ParameterDefinition::displayMilliseconds)
    {
        const auto inSeconds = plain >= 1000.0f;
        // Dividing by 1000 moves the point three places, so three more decimals keep the step
        // visible: 1500 with a step of 1 shows "1.500".
        return { formatParameterNumber (fixedDecimals (stepDecimals + (inSeconds ? 3 : 0)), inSeconds ? plain / 1000.0f : plain), false };
    }

    if (def.controlStyle == 10 && keepFormatAtZero == 0 && plain == 0.0f)
        return { formatParameterNumber ("%0.0f", plain), false };

    return { formatParameterNumber (format, plain), false };
}

String parameterUnitText (const XQVProduct& product, unsigned index, float plain, bool skipStyleCheck)
{
    const auto& def = product.definition (index);

    if (findSpecialLabel (def, plain) != nullptr)
        return {};

    if (showsKilohertz (def, plain))
        return "kHz";

    if (def.displayKind == ParameterDefinition::displayMilliseconds && plain >= 1000.0f)
        return "s";

    // The length is that of the English text, with an exact zero as "0": a value shown as "5"
    // keeps its unit, one shown as "12" loses it. A label list indexed past its end throws from
    // here as well.
    if (! skipStyleCheck && def.controlStyle == 10
        && formatParameterValue (product, index, plain, true, "en", 0).first.length() > 1)
        return {};

    return def.unit != nullptr ? String::fromUTF8 (def.unit) : String();
}

} // namespace juce

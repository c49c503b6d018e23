/*
 * Compares formatParameterNumber with snprintf for each pairing of a set of formats and values, so
 * the C library's output defines the expected text.
 */
#include "framework/core/XQVParameterText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>

namespace
{
std::string printfReference (const char* format, float value)
{
    char buffer[128] {};
    // A float reaches a variadic function as double, so the cast only spells that out.
    std::snprintf (buffer, sizeof (buffer), format, (double) value);
    return buffer;
}

TEST (XQVParameterText, NumbersFormatAsPrintfDoesInTheCLocale)
{
    // snprintf takes its decimal separator from LC_NUMERIC, so the reference holds only in the C
    // locale. Passing nullptr queries the locale without changing it.
    ASSERT_STREQ (std::setlocale (LC_NUMERIC, nullptr), "C");

    const char* formats[] = { "%1.0f", "%0.1f", "%0.2f", "+%0.1f", "%0.3f", "%0.0f", "%5.1f", "%-6.2f|", "%05.1f", "%+.2f", "%f", "x%0.1f dB" };
    const float values[] = { 0.0f, -0.0f, 0.5f, 1.5f, 2.5f, 0.125f, -0.125f, 7.25f, 72.5f, 5.555f, 12.345f, -36.0f,
                             1000.0f, 19999.5f, 1.0e7f, -3.75f, 0.05f, 0.95f, 99.95f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto* format : formats)
        for (auto v : values)
            EXPECT_EQ (juce::formatParameterNumber (format, v).toStdString(), printfReference (format, v)) << format << " of " << v;

    // Without a conversion the text stands as it is.
    EXPECT_EQ (juce::formatParameterNumber ("Off", 1.0f), "Off");
}
} // namespace

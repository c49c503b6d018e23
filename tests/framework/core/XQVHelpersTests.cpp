/*
 * Pins down a group of small helpers that do not depend on each other: a fast exponential, unit
 * names turned into icon characters, version codes, optional values, a delayed call and the pixel
 * scale of a component. Most are plain functions compared with fixed results. The delayed call is
 * different: its callback arrives through the message loop, so the test has to pump messages
 * before it looks at the counter.
 */
#include "framework/core/XQVHelpers.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace std::chrono_literals;

TEST (XQVHelpers, FastExpMatchesExpToFloatPrecision)
{
    // The tolerance is relative to the result: at 10 it allows about 0.09 on 22026, at -5 only
    // 2.7e-8.
    for (float x : { -5.0f, -2.5f, -1.0f, -0.3f, 0.0f, 1e-9f, 0.5f, 1.0f, 3.0f, 10.0f })
        EXPECT_NEAR (juce::fastExp (x), std::exp ((double) x), std::exp ((double) x) * 4e-6) << x;

    EXPECT_NEAR (juce::fastExp (-5.0f), 6.74e-3, 5e-6);
}

TEST (XQVHelpers, FastExpEndsOnNonFiniteAndExtremeArguments)
{
    const auto inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (std::isnan (juce::fastExp (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (juce::fastExp (-inf), 0.0f);
    EXPECT_EQ (juce::fastExp (inf), inf);
    EXPECT_EQ (juce::fastExp (-1e30f), 0.0f);
    EXPECT_EQ (juce::fastExp (1e30f), inf);
    // The exact result, about 3.8e-44, is below the normal float range, so both zero and a tiny
    // positive number pass.
    EXPECT_GE (juce::fastExp (-100.0f), 0.0f);
}

struct GlyphCase
{
    const char* unit;
    int set;
    juce::juce_wchar expected;
};

TEST (XQVHelpers, IconGlyphTextTable)
{
    // The set chooses a base, 0xE800 for 0, 0xEB00 for 1 and 0xEC00 for 2, and the unit adds its
    // offset: "%" in set 1 is 0xEB00 + 4. Set 7 falls back to the first base. "BPM" and "x" keep
    // that base in the other sets listed, and "#" and "b" become the Unicode sharp and flat signs.
    const GlyphCase cases[] = {
        { "dB/Oct", 0, 0xE800 }, { "dB/Oct", 1, 0xEB00 }, { "dB/Oct", 2, 0xEC00 },
        { "kHz", 1, 0xEB01 }, { "Hz", 2, 0xEC02 }, { "dB", 7, 0xE803 },
        { "%", 1, 0xEB04 }, { "s", 0, 0xE805 }, { "ms", 2, 0xEC06 },
        { "BPM", 1, 0xE808 }, { "BPM", 2, 0xE808 }, { "x", 1, 0xE809 },
        { "#", 0, 0x266F }, { "b", 2, 0x266D },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::iconGlyphText (c.unit, c.set), juce::String::charToString (c.expected)) << c.unit << " set " << c.set;

    // A unit without an icon comes back as its own text.
    EXPECT_EQ (juce::iconGlyphText ("Q", 1), "Q");
    EXPECT_EQ (juce::iconGlyphText ("DB", 0), "DB") << "comparisons are exact";
}

TEST (XQVHelpers, VersionCodesCompareFieldByField)
{
    // The low byte moves up to bit 32, above the family in bits 8 to 15: 0x020A becomes
    // 0x0A00000200.
    EXPECT_EQ (juce::packVersionCode (0x0200 | 0x0A), 0x0200ull | (0x0Aull << 32));
    EXPECT_LT (juce::packVersionCode (0x0200 | 0x03), juce::packVersionCode (0x0200 | 0x04));

    const auto own = juce::osVersionCode();
    EXPECT_EQ (own & 0xFFFFFFFFull, (uint64_t) (juce::SystemStats::getOperatingSystemType() & 0xFF00));
}

TEST (XQVHelpers, OptionalIfNonNegative)
{
    EXPECT_FALSE (juce::optionalIfNonNegative (-1.0f).has_value());
    EXPECT_EQ (juce::optionalIfNonNegative (0.0f), 0.0f);
    // A meter that has published nothing still holds its restart value, which reads as no value
    // and not as 0 %.
    juce::XQVCPUUsage usage;
    EXPECT_FALSE (juce::optionalIfNonNegative (usage).has_value());
    usage.published = 12.5f;
    EXPECT_EQ (juce::optionalIfNonNegative (usage), 12.5f);
}

TEST (XQVHelpers, AsyncFunctionCallsOnceAndNotAfterDestruction)
{
    int calls = 0;
    {
        juce::XQVHelpers::AsyncFunction fn ([&] { ++calls; });
        fn.start (1);
        // The second start joins the pending one. The extra 20 ms of pumping give a surplus call
        // time to show up.
        fn.start (1);
        corvane::test::pumpMessagesUntil ([&] { return calls > 0; });
        corvane::test::pumpMessagesFor (20ms);
        EXPECT_EQ (calls, 1);
    }

    int cancelled = 0;
    {
        juce::XQVHelpers::AsyncFunction fn ([&] { ++cancelled; });
        // The object goes out of scope with its call still pending; pumping afterwards shows that
        // the call was withdrawn and not merely late.
        fn.start (5);
    }
    corvane::test::pumpMessagesFor (30ms);
    EXPECT_EQ (cancelled, 0);
}

TEST (XQVHelpers, DisplayScaleIncludesParentTransforms)
{
    juce::Component window, parent, child;
    window.setBounds (0, 0, 800, 600);
    window.addAndMakeVisible (parent);
    parent.setBounds (0, 0, 400, 300);
    parent.addAndMakeVisible (child);
    child.setBounds (10, 10, 100, 50);

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty())
    {
        EXPECT_EQ (juce::displayScaleFor (&child), 0.0f) << "no display holds it";
        return;
    }

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({ 10, 10, 100, 50 });
    ASSERT_NE (display, nullptr);
    const auto scale = (float) display->scale;
    EXPECT_FLOAT_EQ (juce::displayScaleFor (&child), scale);

    // A scaled editor content: the child covers twice the pixels.
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    // The covered width is rounded up to whole pixels and divided by the child's own 100: a
    // display scale of 1.25 gives ceil (250) / 100 = 2.5.
    EXPECT_FLOAT_EQ (juce::displayScaleFor (&child), std::ceil (200.0f * scale) / 100.0f);
}

TEST (XQVHelpers, DisplayScaleAndFocusHandleMissingParts)
{
    EXPECT_EQ (juce::displayScaleFor (nullptr), 0.0f);
    juce::Component lonely;
    EXPECT_EQ (juce::displayScaleFor (&lonely), 0.0f) << "no width";
    juce::releaseEditorFocus (nullptr);
    juce::releaseEditorFocus (&lonely);
}

} // namespace

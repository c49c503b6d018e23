/*
 * Checks the texts and host-facing properties of the Soft Ruve parameter table. The first test
 * builds a parameter object per case, converts the plain value to the normalised one and compares
 * the resulting text, so table, value mapping and text formatting are exercised together. The
 * other two hand the whole product to shared checks that walk its rows. No state is kept between
 * tests, so they can run in any order.
 */
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVParameterText.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

namespace
{
using juce::XQVAudioParameter;
using namespace rsqasoftruve;

// A case gives the value in the parameter's own unit, or the choice number for a switch or list,
// and the UTF-8 text expected for it.
struct TextCase
{
    unsigned index;
    float plain;
    const char* text;
};

TEST (RSQASoftRuveParameterTexts, HostTextsOfTheTable)
{
    const TextCase cases[] = {
        // "+" formats sign positive values only; the trims have no unit.
        { EmphasisTrim, 3.0f, "+3.0 dB" }, { EmphasisTrim, 0.0f, "0.0 dB" }, { EmphasisTrim, -3.0f, "-3.0 dB" },
        { EmphasisTilt, 12.0f, "+12.0 dB" }, { EmphasisTilt, -1.5f, "-1.5 dB" },
        { PreprocessInputGain, 3.0f, "+3.0" }, { PreprocessInputGain, 0.0f, "0.0" }, { PostprocessOutputGain, -1.5f, "-1.5" },
        { EmphasisTrim, -96.0f, "mute" }, { SoftRuveLinkSideGain, -96.0f, "mute" }, { LFELinkTrim, -96.0f, "mute" },
        { CenterLinkTrim, -95.0f, "-95.0 dB" }, { SoftRuveLinkSideGain, 6.0f, "+6.0 dB" },
        { VUMeterRefLevel, 0.0f, "0.0 dBFS" }, { VUMeterRefLevel, -12.5f, "-12.5 dBFS" },
        { EmphasisFreqLow, 125.0f, "125 Hz" }, { EmphasisFreqLow, 999.0f, "999 Hz" }, { EmphasisFreqLow, 1000.0f, "1.00 kHz" },
        { EmphasisFreqHigh, 4000.0f, "4.00 kHz" }, { EmphasisFreqHigh, 12300.0f, "12.3 kHz" },
        { EmphasisResonanceLow, -6.5f, "-6.5 dB" }, { EmphasisSlopeHigh, -40.0f, "-40 %" },
        { SoftRuveInput, 5.55f, "5.55 dB" }, { SoftRuveOutput, -12.3f, "-12.3 dB" }, { SoftRuveInput, 0.0f, "0.0 dB" },
        { SoftRuveMix, 100.0f, "100 %" }, { SoftRuveDrive, 150.0f, "150 %" }, { EmphasisBlend, 25.0f, "25 %" },
        { LFELinkAmount, 40.0f, "40 %" },
        { MasterOnOff, 1.0f, "On" }, { SoftRuveSaturationOnOff, 0.0f, "Off" }, { VUMeterMode, 2.0f, "OUT" },
        { VUMeterMode, 0.0f, "LMTR" }, { SoftRuveMode, 1.0f, "Rødovre" }, { SoftRuveMode, 3.0f, "Melbourn" },
        { EmphasisScale, 2.0f, "+-7.5 dB" }, { SoftRuveReadout, 1.0f, "LUFS (LT)" }, { SoftRuveReadout, 5.0f, "(Reserved 3)" },
        { EmphasisSource, 1.0f, "external" }, { SoftRuveLimiterLink, 1.0f, "Hybrid" }, { AdvPage, 1.0f, "Linking" },
        { AdvPage, 0.0f, "Emphasis" }, { SoftRuveLimiterBrickwall, 0.0f, "Follows Mix" }, { SoftRuveGainComp, 1.0f, "Manual" },
        { EmphasisListen, 1.0f, "On" }, { HQMode, 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        // Starting from the row's default shows that the text depends on the value passed to
        // getText and not on the one the parameter holds.
        XQVAudioParameter p (product(), c.index, parameterDefinitions[c.index].defaultValue);
        // The text is decoded as UTF-8 because "Rødovre" is not plain ASCII.
        EXPECT_EQ (p.getText (toNormalised (c.index, c.plain), 64), juce::String::fromUTF8 (c.text)) << c.index << " at " << c.plain;
    }
    // A muted trim has no unit, otherwise its text would read "mute dB". At 1000 Hz the unit
    // changes together with the number, which gives "1.00 kHz".
    EXPECT_EQ (juce::parameterUnitText (product(), EmphasisTrim, -96.0f, true), "");
    EXPECT_EQ (juce::parameterUnitText (product(), EmphasisFreqLow, 1000.0f, true), "kHz");
}

TEST (RSQASoftRuveParameterTexts, EveryRowHasATextAcrossItsRangeThatReadsBack)
{
    corvane::test::expectEveryRowHasATextThatReadsBack (product());
}

TEST (RSQASoftRuveParameterTexts, HostSeesStepsAutomationAndDefaults)
{
    // The two parameters named here are the ones whose records carry the automation kind 2, and
    // the number equals introducedIn in every record.
    corvane::test::expectHostSeesTheTable (product(), { EmphasisScale, AdvPage }, 0x030D00);
}
} // namespace

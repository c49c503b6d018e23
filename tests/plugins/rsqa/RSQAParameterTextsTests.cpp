/*
 * Checks the texts that parameter values turn into, against literal expectations and through
 * checks shared with other products. The table test takes the host's path: a plain value is
 * normalised, handed to a parameter object and read back as text with its unit. The hundredth test
 * calls the formatter directly with plain values, and asks for number and unit separately. The
 * tests are independent of each other.
 */
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVParameterText.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ProductTableChecks.h"

#include <gtest/gtest.h>

namespace
{
using juce::XQVAudioParameter;
using namespace rsqa;

struct TextCase
{
    // The value is in the parameter's own unit, such as dB or Hz, not the host's 0 to 1 range.
    unsigned index;
    float plain;
    const char* text;
};

TEST (RSQAParameterTexts, HostTextsOfTheTable)
{
    // Decimals and unit follow the size of the value: 999 reads "999 Hz", 1000 "1.00 kHz" and
    // 12300 "12.3 kHz". Some values have a word instead of a number, and then no unit follows.
    const TextCase cases[] = {
        // "+" formats sign positive values only.
        { SidechainTrim, 3.0f, "+3.0 dB" }, { SidechainTrim, 0.0f, "0.0 dB" }, { SidechainTrim, -3.0f, "-3.0 dB" },
        { PreprocessInputGain, 3.0f, "+3.0" }, { PreprocessInputGain, 0.0f, "0.0" }, { PostprocessOutputGain, -1.5f, "-1.5" },
        { SidechainTilt, 12.0f, "+12.0 dB" }, { SidechainTilt, 0.0f, "0.0 dB" },
        { Ratio, 3.0f, "3.0:1" }, { Ratio, 20.0f, "Max" }, { Ratio, 1.0f, "1.0:1" },
        { ReleaseStyle, 100.0f, "fet" }, { ReleaseStyle, -100.0f, "opto" }, { ReleaseStyle, 50.0f, "50 %" },
        { SidechainTrim, -96.0f, "mute" }, { CompLinkSideGain, -96.0f, "mute" }, { LFELinkTrim, -96.0f, "mute" },
        { CenterLinkTrim, -95.0f, "-95.0 dB" }, { SoftRuveLinkSideGain, -96.0f, "mute" },
        { VUMeterRefLevel, 0.0f, "0.0 dBFS" }, { VUMeterRefLevel, -12.5f, "-12.5 dBFS" },
        { SidechainFreqLow, 125.0f, "125 Hz" }, { SidechainFreqLow, 999.0f, "999 Hz" }, { SidechainFreqLow, 1000.0f, "1.00 kHz" },
        { SidechainFreqHigh, 4000.0f, "4.00 kHz" }, { SidechainFreqHigh, 12300.0f, "12.3 kHz" },
        { AttackTime, 50.0f, "50 ms" }, { AttackTime, 5.5f, "5.5 ms" }, { ReleaseTime, 2000.0f, "2.000 s" },
        { MasterMix, 100.0f, "100 %" }, { MasterMix, 5.5f, "5.5 %" },
        { SoftRuveInput, 5.55f, "5.55 dB" }, { SoftRuveOutput, -12.3f, "-12.3 dB" }, { SoftRuveInput, 0.0f, "0.0 dB" },
        { Threshold, -12.3f, "-12.3 dB" }, { MakeupGain, 6.0f, "6.0 dB" },
        { MasterOnOff, 1.0f, "On" }, { CompListen, 0.0f, "Off" }, { GRMeterRange, 2.0f, "25 dB" },
        { SoftRuveMode, 1.0f, "Rødovre" }, { SoftRuveMode, 3.0f, "Melbourn" }, { SidechainScale, 2.0f, "+-7.5 dB" },
        { VUMeterMode, 2.0f, "OUT" }, { SoftRuveReadout, 1.0f, "LUFS (LT)" }, { SoftRuveReadout, 5.0f, "(Reserved 3)" },
        { SidechainSource, 1.0f, "external" }, { CompLinkMode, 1.0f, "Mid/Side" }, { SoftRuveLimiterLink, 1.0f, "Hybrid" },
        { AdvPage, 2.0f, "Linking" }, { SoftRuveLimiterBrickwall, 0.0f, "Follows Mix" }, { SoftRuveGainComp, 1.0f, "Manual" },
    };

    for (const auto& c : cases)
    {
        XQVAudioParameter p (product(), c.index, parameterDefinitions[c.index].defaultValue);
        // getText expects a normalised value, so the plain one is converted first and the text
        // must survive that rounding. fromUTF8 is needed for names such as "Rødovre", which are
        // not plain ASCII.
        EXPECT_EQ (p.getText (toNormalised (c.index, c.plain), 64), juce::String::fromUTF8 (c.text)) << c.index << " at " << c.plain;
    }
}

TEST (RSQAParameterTexts, SpecialTextsWithinAHundredth)
{
    const auto text = [] (unsigned index, float plain)
    {
        // Skips normalising, which could blur the thousandths these cases depend on.
        return juce::formatParameterValue (product(), index, plain, false, "en", 1).first;
    };
    // 19.995 is 0.005 from 20 and takes the word; 19.98 is 0.02 away, so it stays a number even
    // though it rounds to 20.0.
    EXPECT_EQ (text (Ratio, 19.995f), "Max");
    EXPECT_EQ (text (Ratio, 19.98f), "20.0:1");
    EXPECT_EQ (text (ReleaseStyle, 99.995f), "fet");
    EXPECT_EQ (text (ReleaseStyle, -99.992f), "opto");
    EXPECT_EQ (text (SidechainTrim, -95.995f), "mute");
    EXPECT_EQ (text (SidechainTrim, -95.98f), "-96.0");
    // The unit has to vanish together with the number, or the read-out would say "mute dB".
    EXPECT_EQ (juce::parameterUnitText (product(), SidechainTrim, -96.0f, true), "");
    EXPECT_EQ (juce::parameterUnitText (product(), Ratio, 20.0f, true), "");
    // The unit switches at the same 1000 Hz as the number, so the two calls always fit together.
    EXPECT_EQ (juce::parameterUnitText (product(), SidechainFreqLow, 1000.0f, true), "kHz");
    EXPECT_EQ (juce::parameterUnitText (product(), SidechainFreqLow, 999.0f, true), "Hz");
}

TEST (RSQAParameterTexts, EveryRowHasATextAcrossItsRangeThatReadsBack)
{
    corvane::test::expectEveryRowHasATextThatReadsBack (product());
}

TEST (RSQAParameterTexts, HostSeesStepsAutomationAndDefaults)
{
    corvane::test::expectHostSeesTheTable (product(), { GRMeterRange, Apply, SidechainScale, AdvPage }, 0x030D00);
}
} // namespace

/*
 * Tests plug-in parameters as a host and the plug-in's own controls see them. A parameter keeps
 * the normalised value the host wrote next to a plain value rounded to its step, and the product's
 * tables and curves convert between the two. The first tests check single parameters: identity,
 * rounding, texts, gestures and change polling. The later ones link a whole set, where a master
 * moves its followers, and check which values the host still has to be told and what a linked DSP
 * receives.
 */
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVParameterText.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using juce::XQVAudioParameter;
using juce::XQVProduct;

const XQVProduct& tk27Product() { return tk27::product(); }

/** Counts the gesture messages the host would receive. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, valueChanges = 0;
    void parameterValueChanged (int, float) override { ++valueChanges; }
    // The conditional picks which counter to raise, so begins and ends can be compared separately.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
};

/** All of TK27's parameters, linked as the processor links them. */
struct TK27Parameters
{
    std::vector<std::unique_ptr<XQVAudioParameter>> owned;
    std::vector<XQVAudioParameter*> raw;

    TK27Parameters()
    {
        // Parameters are created in index order because the index is also the position in raw,
        // which linking and operator[] rely on.
        for (unsigned i = 0; i < tk27::numParameters; ++i)
        {
            owned.push_back (std::make_unique<XQVAudioParameter> (tk27Product(), i, tk27::parameterDefault (i)));
            raw.push_back (owned.back().get());
        }
        // Linking waits until the whole set exists, since a link refers to other parameters by
        // their index.
        XQVAudioParameter::linkParameters (raw);
    }

    XQVAudioParameter& operator[] (unsigned i) { return *raw[i]; }

    /** Takes what a parameter owes the host, as the processor's delivery does. */
    void owedTo (unsigned i)
    {
        float v = 0.0f;
        // The value itself is thrown away; the call matters because taking it settles the debt,
        // and a second take then returns false.
        raw[i]->takeValueForHost (v);
    }
};

// A small product for the cases TK27's table does not have.
float identity (unsigned, float v) { return v; }
// These limits ignore the index, so both parameters of the small product run from 0 to 2. With the
// identity curve a normalised value equals the plain one, which is why tests can pass 2.0 where a
// host would stay within 0 to 1.
float zero (unsigned) { return 0.0f; }
float two (unsigned) { return 2.0f; }

// Two parameters that cover rules by contrast: a labelled choice that is linked to the second
// parameter, and a numeric one that the host may not automate.
struct SmallProduct
{
    std::vector<ParameterDefinition> definitions;
    std::vector<ParameterStepInfo> steps;
    XQVProduct product;

    SmallProduct()
    {
        ParameterDefinition choice;
        choice.index = 0;
        choice.minimum = 0.0f;
        choice.maximum = 2.0f;
        choice.displayName = "Choice";
        choice.valueLabels = { "A", "B", "C" };
        choice.localizedValueLabels = { { "ja", { "JA-A", "JA-B", "JA-C" } } };
        // The flag on B puts its text in brackets and makes isValueAllowed refuse the value 1.
        choice.choiceFlags = { false, true, false };
        choice.discrete = ParameterDefinition::automationDiscrete;
        choice.numSteps = 3.0f;
        // Naming parameter 1 as a target makes this one a DSP source once the two are linked.
        choice.metaTargets = { 1 };

        ParameterDefinition hidden;
        hidden.index = 1;
        hidden.minimum = 0.0f;
        hidden.maximum = 2.0f;
        hidden.displayName = "Hidden";
        // This makes isAutomatable false, and gestures are then counted inside the parameter but
        // not passed to the host.
        hidden.discrete = ParameterDefinition::automationNone;
        hidden.format = "%0.1f";
        hidden.controlStyle = 10;
        hidden.unit = "x";
        hidden.numSteps = 0.0f;

        definitions = { choice, hidden };
        steps = { ParameterStepInfo { 0, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 } },
                  ParameterStepInfo { 1, 0.0f, 2.0f, 0.0f, { 1, 10 }, { 1, 10 }, { 1, 10 } } };

        product.parameterDefinitions = definitions;
        product.parameterStepInfos = steps;
        product.toNormalisedFunction = identity;
        product.fromNormalisedFunction = identity;
        product.parameterMinimumFunction = zero;
        product.parameterMaximumFunction = two;
        product.parameterDefaultFunction = zero;
    }
};

//==============================================================================
TEST (XQVAudioParameter, IdentityComesFromTheDefinition)
{
    XQVAudioParameter p (tk27Product(), tk27::ATime, 900.0f);
    // The ID is the index as decimal text. Hosts store automation under the ID, so reordering the
    // parameters would attach old sessions to the wrong ones.
    EXPECT_EQ (p.getParameterID(), "2");
    EXPECT_EQ (p.getName (100), "A: Time");
    EXPECT_EQ (p.getVersionHint(), 199424);
    // Both ends of the range count: 8751 fits a span of 875 in steps of 0.1, which is 8750 steps
    // plus one.
    EXPECT_EQ (p.getNumSteps(), 8751);
    EXPECT_FALSE (p.isDiscrete());
    EXPECT_TRUE (p.isAutomatable());
    EXPECT_EQ (p.getLabel(), "");
    EXPECT_FLOAT_EQ (p.getPlainValue(), 900.0f);

    XQVAudioParameter toggle (tk27Product(), tk27::HQMode, 0.0f);
    EXPECT_TRUE (toggle.isDiscrete());
    EXPECT_EQ (toggle.getNumSteps(), 2);
    EXPECT_EQ (toggle.getVersionHint(), 199424);
    // The hint belongs to the single parameter, not to the product, so this one differs from the
    // two above.
    EXPECT_EQ (XQVAudioParameter (tk27Product(), tk27::PostprocessOutputGain, 0.0f).getVersionHint(), 199680);
}

TEST (XQVAudioParameter, HostDefaultMayDifferFromTheFactoryDefault)
{
    // The processor passes the default preset's value as the host default.
    XQVAudioParameter p (tk27Product(), "16", 199424, "Feedback", 50.0f, 100.0f);
    // The last two constructor arguments are the factory default and the host default. The
    // parameter starts at the host default, 100, and still remembers the factory's 50.
    EXPECT_EQ (p.getFactoryDefault(), 50.0f);
    EXPECT_EQ (p.getDefaultPlainValue(), 100.0f);
    EXPECT_EQ (p.getPlainValue(), 100.0f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), tk27::toNormalised (tk27::Feedback, 100.0f));

    p.setDefaultPlainValue (50.0f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.5f);
}

TEST (XQVAudioParameter, IdentifierMustBeAParameterIndex)
{
    // The whole text must be a number from 0 to 70. One past the end fails, and so do a minus
    // sign, an empty text, trailing letters and a number too large for an int.
    for (const char* id : { "71", "abc", "-1", "", "2x", "99999999999" })
        EXPECT_THROW (XQVAudioParameter (tk27Product(), id, 0, "x", 0.0f, 0.0f), std::out_of_range) << id;

    EXPECT_NO_THROW (XQVAudioParameter (tk27Product(), "70", 0, "x", 0.0f, 0.0f));
}

TEST (XQVAudioParameter, SetValueRoundsToTheFineStepAndClamps)
{
    XQVAudioParameter p (tk27Product(), tk27::FilterFreq, 500.0f);

    // 4321 lies between two steps: the step at this frequency is 10, so the plain value becomes
    // 4320 while the written value is kept for the host.
    const auto written = tk27::toNormalised (tk27::FilterFreq, 4321.0f);
    p.setValue (written);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 4320.0f);
    EXPECT_FLOAT_EQ (p.getRoundedValue(), tk27::toNormalised (tk27::FilterFreq, 4320.0f));
    // The host reads back what it wrote.
    EXPECT_EQ (p.getValue(), written);
    // The previous value is in plain units here, unlike the one takeChangedValue hands out, which
    // is normalised.
    EXPECT_FLOAT_EQ (p.getPreviousValue(), 500.0f);

    // Out-of-range input is clamped before it is stored, so the host reads back 1 and not 1.5.
    p.setValue (1.5f);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 20000.0f);
    EXPECT_EQ (p.getValue(), 1.0f);
    // NaN is stored as the bottom of the range. Kept as NaN it would compare unequal even to
    // itself and spoil later comparisons.
    p.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.getPlainValue(), 20.0f);
    EXPECT_EQ (p.getValue(), 0.0f);
}

TEST (XQVAudioParameter, AValueOffTheStepsReadsBackAsWrittenWhileThePlainValueIsRounded)
{
    struct Case { unsigned index; float written; float plain; };
    const Case cases[] = {
        { tk27::MasterOnOff, 0.67f, 1.0f },   // a switch between its two states
        { tk27::MasterOnOff, 0.358f, 0.0f },
        { tk27::FilterFreq, 0.123456f, tk27::fromNormalisedRounded (tk27::FilterFreq, 0.123456f) },
        { tk27::ATime, 0.999999f, tk27::fromNormalisedRounded (tk27::ATime, 0.999999f) },
    };
    for (const auto& c : cases)
    {
        XQVAudioParameter p (tk27Product(), c.index, tk27Product().definition (c.index).defaultValue);
        p.setValue (c.written);
        // The exact comparison is intended: a host that reads back a slightly different number
        // could take it for a new change.
        EXPECT_EQ (p.getValue(), c.written) << c.index;
        EXPECT_EQ (p.getPlainValue(), c.plain) << c.index;
        EXPECT_FLOAT_EQ (p.getRoundedValue(), tk27::toNormalised (c.index, c.plain)) << c.index;
        // currentNormalisedValue follows the rounded plain value, not the number the host wrote;
        // for the switch written as 0.67 the two are clearly apart.
        EXPECT_EQ (p.currentNormalisedValue(), p.getRoundedValue()) << c.index;
    }
}

TEST (XQVAudioParameter, AValueAtTheMinimumReadsWithinTheNormalisedRange)
{
    // The trim curve gives a hair below 0 at its bottom end.
    const auto& product = rsqasoftruve::product();
    const auto index = (unsigned) rsqasoftruve::EmphasisTrim;
    const auto bottom = product.parameterMinimum (index);
    // The test proves something only while the curve really dips below 0 at the minimum, so that
    // is asserted first.
    ASSERT_LT (product.toNormalised (index, bottom), 0.0f);

    XQVAudioParameter p (product, index, bottom);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getRoundedValue(), 0.0f);
    // Moving away first makes the next write a real change, so the clamp is tested in setValue as
    // well as in the constructor.
    p.setValue (0.5f);
    p.setValue (product.toNormalised (index, bottom));
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getPlainValue(), bottom);
}

TEST (XQVAudioParameter, DefaultValueIsNormalisedAndClamped)
{
    EXPECT_FLOAT_EQ (XQVAudioParameter (tk27Product(), tk27::BTime, 500.0f).getDefaultValue(), 0.5f);

    XQVAudioParameter p (tk27Product(), tk27::ATime, 900.0f);
    p.setDefaultPlainValue (50.0f); // below the range: the curve gives NaN
    EXPECT_EQ (p.getDefaultValue(), 0.0f);
    // Above the range the result is held at 1, just as the NaN from below the range is turned into
    // 0.
    p.setDefaultPlainValue (2000.0f);
    EXPECT_EQ (p.getDefaultValue(), 1.0f);
}

// One row of the text table: a parameter, a plain value and the text the host should show for it.
struct TextCase
{
    unsigned index;
    float plain;
    const char* text;
};

TEST (XQVAudioParameter, HostTexts)
{
    // Units change with size: 1000 and above reads in seconds for times and in kHz for the filter.
    // Some values read as words, such as -96 dB as -Inf and the shortest glide as Min. The two
    // input modes label 0 differently, Left for A and Right for B.
    const TextCase cases[] = {
        { tk27::MasterOnOff, 1.0f, "On" },
        { tk27::MasterOnOff, 0.0f, "Off" },
        { tk27::ATime, 900.0f, "900.0" },
        { tk27::AQuantization, 100.0f, "100 %" },
        { tk27::PingPong, 2.0f, "A+B" },
        { tk27::TempoMode, 2.0f, "MS" },
        { tk27::BInputMode, 0.0f, "Right" },
        { tk27::AInputMode, 0.0f, "Left" },
        { tk27::TempoBPM, 120.0f, "120.0" },
        { tk27::TempoMS, 500.0f, "500 ms" },
        { tk27::TempoMS, 1500.0f, "1.500 s" },
        { tk27::TempoMultiplierDiscrete, 2.0f, "1" },
        { tk27::TempoMultiplierContinuous, 1.0f, "1.00 x" },
        { tk27::TempoMultiplierContinuous, 0.25f, "0.25 x" },
        { tk27::Feedback, 50.0f, "50 %" },
        { tk27::Feedback, 7.0f, "7.0 %" },
        { tk27::Mix, 7.3f, "7.3 %" },
        { tk27::Mix, 73.0f, "73 %" },
        { tk27::OutputGain, 0.0f, "0.0 dB" },
        { tk27::OutputGain, -36.0f, "-36.0 dB" },
        { tk27::FilterAmount, 0.0f, "Off" },
        { tk27::FilterAmount, 25.0f, "25 %" },
        { tk27::FilterFreq, 500.0f, "500 Hz" },
        { tk27::FilterFreq, 1000.0f, "1.00 kHz" },
        { tk27::FilterFreq, 12500.0f, "12.5 kHz" },
        { tk27::DryPan, -100.0f, "-100 %" },
        { tk27::DryPan, 0.0f, "0 %" },
        { tk27::AOutputGain, -96.0f, "-Inf" },
        { tk27::AOutputGain, 0.0f, "0.0 dB" },
        { tk27::GlideTime, 10.0f, "Min" },
        { tk27::GlideTime, 500.0f, "500 ms" },
        { tk27::GlideTime, 1000.0f, "1.000 s" },
        { tk27::PreprocessInputGain, 3.0f, "+3.0" },
        { tk27::PreprocessInputGain, 0.0f, "0.0" },
        { tk27::PostprocessOutputGain, -3.0f, "-3.0" },
    };

    for (const auto& c : cases)
    {
        XQVAudioParameter p (tk27Product(), c.index, tk27::parameterDefault (c.index));
        // The plain value is normalised first because getText takes what a host passes, so each
        // row also tests the way back through the curve.
        EXPECT_EQ (p.getText (tk27::toNormalised (c.index, c.plain), 64), c.text) << c.index << " at " << c.plain;
    }
}

TEST (XQVAudioParameter, FormatRules)
{
    const auto& product = tk27Product();
    using juce::formatParameterValue;
    using juce::parameterUnitText;

    // Within 0.01 of a special value reads as its label and flags it; further away, the number.
    EXPECT_EQ (formatParameterValue (product, tk27::FilterAmount, 0.009f, false, "en", 1), std::make_pair (juce::String ("Off"), true));
    // Just past the limit of 0.01 the text is a number again, and 0.011 without decimals reads as
    // 0.
    EXPECT_EQ (formatParameterValue (product, tk27::FilterAmount, 0.011f, false, "en", 1).first, "0");
    // A value shown as a label has no unit, even with the flag that keeps the unit for DryPan at
    // 50 below.
    EXPECT_EQ (parameterUnitText (product, tk27::FilterAmount, 0.0f, true), "");

    // Finer text below ten: one more decimal for 7.25 than for 72.5.
    const auto small = formatParameterValue (product, tk27::Mix, 7.25f, false, "en", 1).first;
    // From ten upwards the decimal is dropped, so the text for 72.5 contains no point at all.
    const auto large = formatParameterValue (product, tk27::Mix, 72.5f, false, "en", 1).first;
    EXPECT_EQ (small.fromFirstOccurrenceOf (".", false, false).length(), 1) << small;
    EXPECT_FALSE (large.contains (".")) << large;

    // A value that cannot index a label shows the number.
    EXPECT_EQ (formatParameterValue (product, tk27::PingPong, -1.0f, false, "en", 1).first, "-1");
    EXPECT_EQ (formatParameterValue (product, tk27::PingPong, 1.0f, false, "en", 1).first, "A");

    // Style 10 shows an exact zero as "0" unless asked to keep the format, and keeps
    // the unit only for a one-character text.
    EXPECT_EQ (formatParameterValue (product, tk27::OutputGain, 0.0f, false, "en", 0).first, "0");
    EXPECT_EQ (formatParameterValue (product, tk27::OutputGain, 0.0f, false, "en", 1).first, "0.0");
    // The text here is the single character 0, so the unit stays; 50 has two characters and loses
    // it unless the last argument asks for it.
    EXPECT_EQ (parameterUnitText (product, tk27::DryPan, 0.0f, false), "%");
    EXPECT_EQ (parameterUnitText (product, tk27::DryPan, 50.0f, false), "");
    EXPECT_EQ (parameterUnitText (product, tk27::DryPan, 50.0f, true), "%");

    // Without a unit the text still ends with the blank.
    XQVAudioParameter time (product, tk27::ATime, 900.0f);
    EXPECT_EQ (time.getTextWithUnit (900.0f), "900.0 ");
    // Negative zero must not show its sign, since a control returning to zero can easily arrive
    // there from below.
    EXPECT_EQ (time.getTextWithUnit (-0.0f), "0.0 ");
}

TEST (XQVAudioParameter, LabelsByLanguageSingleLabelsAndRefusedValues)
{
    SmallProduct small;
    const auto& product = small.product;
    using juce::formatParameterValue;

    EXPECT_EQ (formatParameterValue (product, 0, 1.0f, false, "ja", 1).first, "JA-B");
    EXPECT_EQ (formatParameterValue (product, 0, 1.0f, false, "en", 1).first, "B");
    // A value past the last label throws, unlike the -1 in the test above, which falls back to the
    // number.
    EXPECT_THROW (formatParameterValue (product, 0, 3.0f, false, "en", 1), std::out_of_range);

    XQVAudioParameter choice (product, 0u, 0.0f);
    EXPECT_EQ (choice.getText (1.0f, 16), "(B)");
    EXPECT_EQ (choice.getText (2.0f, 16), "C");
    EXPECT_FALSE (choice.isValueAllowed (1.0f));
    EXPECT_TRUE (choice.isValueAllowed (2.0f));
    // 2.5 matches none of the three labels and also lies above the maximum of 2.
    EXPECT_FALSE (choice.isValueAllowed (2.5f));
    // The excluded set belongs to this parameter and adds to the flags of the definition: 2 was
    // allowed until it was inserted here.
    choice.getExcludedValues().insert (2.0f);
    EXPECT_FALSE (choice.isValueAllowed (2.0f));

    // One label on a two-state control reads On/Off, the label itself when asked.
    auto single = small.definitions;
    single[0].valueLabels = { "Bypass" };
    single[0].controlKind = ParameterDefinition::controlTwoState;
    // The Japanese list still has three entries, so it is removed to leave the single label as the
    // only one.
    single[0].localizedValueLabels.clear();
    auto singleProduct = product;
    // The changed definitions go into a copy of the product, so the choice parameter above keeps
    // its three labels.
    singleProduct.parameterDefinitions = single;
    EXPECT_EQ (formatParameterValue (singleProduct, 0, 1.0f, false, "en", 1).first, "On");
    EXPECT_EQ (formatParameterValue (singleProduct, 0, 0.0f, false, "en", 1).first, "Off");
    // The fourth argument asks for the label itself instead of On or Off.
    EXPECT_EQ (formatParameterValue (singleProduct, 0, 1.0f, true, "en", 1).first, "Bypass");
}

TEST (XQVAudioParameter, TextToValueIsClampedToTheRange)
{
    XQVAudioParameter time (tk27Product(), tk27::ATime, 900.0f);
    EXPECT_EQ (time.getValueForText ("0"), 0.0f);
    EXPECT_FLOAT_EQ (time.getValueForText ("500"), 0.5f);
    EXPECT_EQ (time.getValueForText ("5000"), 1.0f);
    // Text without a number counts as 0, which lies below this range and ends at its bottom.
    EXPECT_EQ (time.getValueForText ("garbage"), 0.0f);

    XQVAudioParameter gain (tk27Product(), tk27::OutputGain, 0.0f);
    // Both results lie on a straight line of 60 dB that starts at -36: (0 + 36) / 60 = 0.6 and
    // (-12 + 36) / 60 = 0.4. The unit after the number does no harm.
    EXPECT_FLOAT_EQ (gain.getValueForText ("0"), 0.6f);
    EXPECT_FLOAT_EQ (gain.getValueForText ("-12 dB"), 0.4f);
}

TEST (XQVAudioParameter, OverlappingGesturesReachTheHostOnce)
{
    XQVAudioParameter p (tk27Product(), tk27::Mix, 50.0f);
    GestureCounter host;
    p.addListener (&host);

    p.endGesture (XQVAudioParameter::gestureKeys); // nothing open: nothing happens
    EXPECT_EQ (host.ends, 0);

    p.beginGesture (XQVAudioParameter::gestureMouse);
    // Each source has its own count, and the keys open two gestures here. The host hears only of
    // the first gesture overall, so begins stays at 1.
    p.beginGesture (XQVAudioParameter::gestureKeys);
    p.beginGesture (XQVAudioParameter::gestureKeys);
    EXPECT_EQ (host.begins, 1);

    p.endGesture (XQVAudioParameter::gestureMouse);
    p.endGesture (XQVAudioParameter::gestureLinked); // not open: its count stays 0
    EXPECT_EQ (p.getGestureCount (XQVAudioParameter::gestureLinked), 0);
    // The mouse is done, but the keys go from two to one, so the gesture is still open for the
    // host.
    p.endGesture (XQVAudioParameter::gestureKeys);
    EXPECT_TRUE (p.hasOpenGesture());
    EXPECT_EQ (host.ends, 0);

    // This closes the last open count, and only now is the host told that the gesture has ended.
    p.endGesture (XQVAudioParameter::gestureKeys);
    EXPECT_FALSE (p.hasOpenGesture());
    EXPECT_EQ (host.ends, 1);

    // A surplus end must not push the count below 0, or the next begin would bring it back to 0
    // and the gesture would not count as open.
    p.endGesture (XQVAudioParameter::gestureKeys);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (p.getGestureCount (XQVAudioParameter::gestureKeys), 0);

    // The listener is declared after the parameter and is destroyed first, so it has to be removed
    // while both still exist.
    p.removeListener (&host);
}

TEST (XQVAudioParameter, NotAutomatableKeepsGesturesFromTheHost)
{
    SmallProduct small;
    XQVAudioParameter p (small.product, 1u, 0.0f);
    GestureCounter host;
    p.addListener (&host);

    EXPECT_FALSE (p.isAutomatable());
    // The definition says 0 steps, and the host is given 1 instead.
    EXPECT_EQ (p.getNumSteps(), 1);
    p.beginGesture (XQVAudioParameter::gestureMouse);
    // The parameter still tracks the gesture itself, so the plug-in can tell that a control is
    // being held.
    EXPECT_TRUE (p.hasOpenGesture());
    p.endGesture (XQVAudioParameter::gestureMouse);
    EXPECT_EQ (host.begins + host.ends, 0);

    p.removeListener (&host);
}

TEST (XQVAudioParameter, ValueFromSourceIsOneGestureAndNotifies)
{
    XQVAudioParameter p (tk27Product(), tk27::Mix, 50.0f);
    GestureCounter host;
    p.addListener (&host);

    // The call brackets the write with its own begin and end, so a host records it as one complete
    // change.
    p.setValueFromSource (0.25f, true);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 25.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.valueChanges, 1);
    EXPECT_FALSE (p.hasOpenGesture());

    p.setValueFromSource (0.5f, false);
    // With false the value is set without a message, so the count stays at the one from the first
    // call.
    EXPECT_EQ (host.valueChanges, 1);

    p.removeListener (&host);
}

TEST (XQVAudioParameter, DisabledParameterIgnoresWrites)
{
    XQVAudioParameter p (tk27Product(), tk27::Mix, 50.0f);
    // The -1 start values show whether a failed take leaves its output arguments alone.
    float current = -1.0f, previous = -1.0f;

    p.setEnabled (false);
    p.setValue (0.1f);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 50.0f);
    // A refused write also leaves no change behind for the controls to pick up.
    EXPECT_FALSE (p.takeChangedValue (current, previous));
    EXPECT_EQ (current, -1.0f);

    p.setEnabled (true);
    p.setValue (0.1f);
    EXPECT_TRUE (p.takeChangedValue (current, previous));
    EXPECT_FLOAT_EQ (current, 0.1f);
    EXPECT_FLOAT_EQ (previous, 0.5f);
    // Taking the change clears it, so a control that polls again sees nothing until the next
    // write.
    EXPECT_FALSE (p.takeChangedValue (current, previous));

    // A write of the same value still counts as a change for the controls.
    p.setValue (0.1f);
    EXPECT_TRUE (p.takeChangedValue (current, previous));
    EXPECT_FLOAT_EQ (current, 0.1f);
    EXPECT_FLOAT_EQ (previous, 0.1f);
}

TEST (XQVAudioParameter, FirstPollReportsAValueInsideTheRange)
{
    XQVAudioParameter p (tk27Product(), tk27::ATime, 900.0f);
    float current = 0.0f, previous = 0.0f;
    p.setValue (p.getValue());
    ASSERT_TRUE (p.takeChangedValue (current, previous));
    EXPECT_FLOAT_EQ (previous, tk27::toNormalised (tk27::ATime, 900.0f));
    // The curve of ATime gives NaN below its range, so a previous value that was not set from the
    // start value could show up here as NaN.
    EXPECT_FALSE (std::isnan (previous));
}

TEST (XQVAudioParameter, ConvertPlainForms)
{
    XQVAudioParameter p (tk27Product(), tk27::FilterFreq, 500.0f);
    for (int repeat = 0; repeat < 2; ++repeat) // the second pass reads the caches
    {
        // The same input is converted in two forms in turn, so a cached result must not be handed
        // out for the other form.
        EXPECT_FLOAT_EQ (p.convertPlain (4321.0f, XQVAudioParameter::convertRound), 4320.0f);
        EXPECT_FLOAT_EQ (p.convertPlain (4321.0f, XQVAudioParameter::convertNone), 4321.0f);
        EXPECT_FLOAT_EQ (p.convertPlain (20000.0f, XQVAudioParameter::convertNormalise), 1.0f);
    }
    // A new input after the cached 4321 must be worked out afresh and not answered with 4320.
    EXPECT_FLOAT_EQ (p.convertPlain (500.0f, XQVAudioParameter::convertRound), 500.0f);
}

TEST (XQVAudioParameter, MidiAndLayoutFlags)
{
    XQVAudioParameter p (tk27Product(), tk27::Mix, 50.0f);
    EXPECT_FALSE (p.takeMidiChanged());
    p.markMidiChanged();
    // Taking the flag clears it, so one mark is reported once.
    EXPECT_TRUE (p.takeMidiChanged());
    EXPECT_FALSE (p.takeMidiChanged());

    EXPECT_FALSE (p.isLayoutLocked());
    p.setLayoutLocked (true);
    EXPECT_TRUE (p.isLayoutLocked());
}

//==============================================================================
TEST (XQVAudioParameter, PanLinkMakesLineBFollowLineA)
{
    TK27Parameters params;
    auto& link = params[tk27::PanLinkAB];
    auto& aMode = params[tk27::AInputMode];
    auto& bMode = params[tk27::BInputMode];
    auto& aPan = params[tk27::APanner];
    auto& bPan = params[tk27::BPanner];
    auto& aGain = params[tk27::AOutputGain];
    auto& bGain = params[tk27::BOutputGain];

    EXPECT_EQ (link.getLinkMode(), XQVMetaParameter::linkSwitch);
    EXPECT_EQ (aMode.getLinkMode(), XQVMetaParameter::linkMaster);
    // JUCE uses this to tell the host that changing a parameter may move others. It holds for the
    // switch and for A's panner, but not for B's panner, which only follows.
    EXPECT_TRUE (link.isMetaParameter());
    EXPECT_TRUE (aPan.isMetaParameter());
    EXPECT_FALSE (bPan.isMetaParameter());
    EXPECT_FALSE (bMode.isActive()); // the link is on by default
    EXPECT_TRUE (aMode.isActive());

    aMode.setValue (1.0f);
    // The mode is carried over without inversion, because the labels are mirrored already: 0 reads
    // Left for A and Right for B.
    EXPECT_FLOAT_EQ (bMode.getPlainValue(), 2.0f);
    aPan.setValue (tk27::toNormalised (tk27::APanner, -50.0f));
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), 50.0f); // inverted
    aGain.setValue (tk27::toNormalised (tk27::AOutputGain, -12.0f));
    // The tolerance is just over half of 0.1, which leaves room for rounding to a tenth after the
    // trip through the curve.
    EXPECT_NEAR (bGain.getPlainValue(), -12.0f, 0.051f);

    // While linked, B refuses its own writes.
    bPan.setValue (0.5f);
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), 50.0f);

    // Link off: B becomes its own again, keeping what it tracked.
    GestureCounter host;
    bPan.addListener (&host);
    link.setValue (0.0f);
    EXPECT_TRUE (bPan.isActive());
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), 50.0f);
    // Switching the link off sends B's value to the host once, since the host has not heard of the
    // moves B made while it followed.
    EXPECT_EQ (host.valueChanges, 1);
    aPan.setValue (tk27::toNormalised (tk27::APanner, 20.0f));
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), 50.0f);
    bPan.setValue (tk27::toNormalised (tk27::BPanner, 0.0f));
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), 0.0f);

    // Link on again: B jumps to follow A.
    link.setValue (1.0f);
    EXPECT_FALSE (bPan.isActive());
    // A was moved to 20 while the link was off, and B takes the inverse of that, not the 50 it had
    // followed before.
    EXPECT_FLOAT_EQ (bPan.getPlainValue(), -20.0f);
    bPan.removeListener (&host);
}

TEST (XQVAudioParameter, TheHostIsOwedTheValuesThePlugInHoldsForItself)
{
    // Counts how often a parameter signals that the host has something to fetch; the value itself
    // is collected separately with takeValueForHost.
    struct CountingNotifier : XQVAudioParameter::HostNotifier
    {
        void hostValuesChanged() noexcept override { ++calls; }
        std::atomic<int> calls { 0 };
    };

    struct Case
    {
        const char* what;
        std::function<void (TK27Parameters&)> act;
        unsigned index;
        // True when the value the parameter holds differs from the one the host last wrote, read
        // or was told.
        bool owed;
    };
    // A debt comes from a difference, not from the write alone. A disabled parameter written with
    // its own value owes nothing, but a refused 0.3 does, because the host believes it was
    // accepted. Switching the link off leaves no debt, as the followers report to the host
    // directly at that moment.
    const Case cases[] = {
        { "an accepted write", [] (TK27Parameters& p) { p[tk27::Feedback].setValue (0.3f); }, tk27::Feedback, false },
        { "a write while disabled", [] (TK27Parameters& p) { p[tk27::Feedback].setEnabled (false); p[tk27::Feedback].setValue (0.3f); },
          tk27::Feedback, true },
        { "a disabled parameter written its own value", [] (TK27Parameters& p)
          { auto& f = p[tk27::Feedback]; f.setEnabled (false); f.setValue (f.getValue()); }, tk27::Feedback, false },
        { "a follower moved by its master", [] (TK27Parameters& p) { p[tk27::APanner].setValue (0.2f); }, tk27::BPanner, true },
        { "a follower's own write while linked", [] (TK27Parameters& p) { p[tk27::BPanner].setValue (0.9f); }, tk27::BPanner, true },
        { "the link switched off", [] (TK27Parameters& p) { p[tk27::PanLinkAB].setValue (0.0f); }, tk27::BPanner, false },
        { "the link switched off after the master moved", [] (TK27Parameters& p)
          { p[tk27::APanner].setValue (0.2f); p.owedTo (tk27::BPanner); p[tk27::PanLinkAB].setValue (0.0f); }, tk27::BPanner, false },
        { "a value of the plug-in's own", [] (TK27Parameters& p) { p[tk27::Mix].writeFromPlugIn (0.25f); }, tk27::Mix, true },
        { "the plug-in's own value the host holds", [] (TK27Parameters& p)
          { auto& m = p[tk27::Mix]; m.setValue (0.25f); m.writeFromPlugIn (0.25f); }, tk27::Mix, false },
        { "a state load after a refused write", [] (TK27Parameters& p)
          { p[tk27::BPanner].setValue (0.9f); p[tk27::BPanner].hostReadsValue(); }, tk27::BPanner, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TK27Parameters params;
        CountingNotifier notifier;
        for (auto* p : params.raw)
        {
            p->setHostNotifier (&notifier);
            // Marking the values as known to the host clears whatever construction and linking
            // left behind, so a debt found later comes from the action alone.
            p->hostReadsValue();
        }
        c.act (params);
        float told = -1.0f;
        EXPECT_EQ (params[c.index].takeValueForHost (told), c.owed);
        if (c.owed)
        {
            // What the host is told must equal what it would read, or the two would drift apart
            // again.
            EXPECT_EQ (told, params[c.index].getValue());
            EXPECT_GT (notifier.calls.load(), 0);
        }
        // Once told, nothing more is owed.
        EXPECT_FALSE (params[c.index].takeValueForHost (told));
    }
}

TEST (XQVAudioParameter, LinkingBringsFollowersInLine)
{
    // Build with A's panner away from its default before linking.
    std::vector<std::unique_ptr<XQVAudioParameter>> owned;
    std::vector<XQVAudioParameter*> raw;
    for (unsigned i = 0; i < tk27::numParameters; ++i)
    {
        // A starts at 30 instead of its default, so B can reach -30 only if linking itself applies
        // the link.
        const auto value = i == tk27::APanner ? 30.0f : tk27::parameterDefault (i);
        owned.push_back (std::make_unique<XQVAudioParameter> (tk27Product(), i, value));
        raw.push_back (owned.back().get());
    }
    XQVAudioParameter::linkParameters (raw);
    EXPECT_FLOAT_EQ (raw[tk27::BPanner]->getPlainValue(), -30.0f);
}

// Stands in for the DSP and notes the index pair of each report, the target first and the source
// second.
struct RecordingReporter : XQVMetaParameter::OutputParameterReporter
{
    std::vector<std::pair<int, int>> calls;
    void reportOutputParameter (XQVMetaParameter& target, XQVMetaParameter& source) override
    {
        calls.emplace_back (target.getMetaIndex(), source.getMetaIndex());
    }
};

TEST (XQVAudioParameter, DspLinkedSourceReportsToTheDsp)
{
    SmallProduct small;
    XQVAudioParameter source (small.product, 0u, 0.0f);
    XQVAudioParameter target (small.product, 1u, 0.0f);
    XQVAudioParameter* both[] = { &source, &target };
    // The order in the array matters: the position must match the index, with the source at 0 and
    // its target at 1.
    XQVAudioParameter::linkParameters (both);
    EXPECT_EQ (source.getLinkMode(), XQVMetaParameter::linkDspSource);

    source.setValue (1.0f); // no DSP yet: nothing to tell

    auto reporter = std::make_shared<RecordingReporter>();
    // The reporter is attached to the target, yet the write that triggers it goes to the source;
    // the report therefore names both.
    target.setDspReference (reporter);
    source.setValue (2.0f);
    // Only the write after the reporter was attached is counted; the earlier write of 1 is not
    // delivered late.
    ASSERT_EQ (reporter->calls.size(), 1u);
    EXPECT_EQ (reporter->calls[0], std::make_pair (1, 0));

    // This releases the test's own reference, and the write that follows must get by without a
    // reporter to call.
    reporter.reset(); // the DSP went away
    source.setValue (1.0f);
}
} // namespace

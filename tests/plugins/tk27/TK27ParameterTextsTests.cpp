/*
 * Turns 51 evenly spaced normalised values of each parameter into text through XQVAudioParameter,
 * then parses the plainly numeric texts back and compares them with the rounded value.
 */
#include "framework/core/XQVAudioParameter.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using juce::XQVAudioParameter;

TEST (TK27ParameterTexts, EveryRowHasATextAcrossItsRangeThatReadsBack)
{
    for (unsigned i = 0; i < tk27::numParameters; ++i)
    {
        const auto& d = tk27::parameterDefinitions[i];
        XQVAudioParameter p (tk27::product(), i, d.defaultValue);
        SCOPED_TRACE (d.identifier);

        for (int k = 0; k <= 50; ++k)
        {
            const auto normalised = (float) k / 50.0f;
            // Rounded to the parameter's grid, so that the parsed text is compared with a value
            // the parameter can take.
            const auto plain = tk27::fromNormalisedRounded (i, normalised);
            const auto text = p.getText (normalised, 64);
            ASSERT_TRUE (text.isNotEmpty()) << normalised;

            // Labels and scaled units (kHz, s) do not read back as numbers; plain numbers do.
            const bool numeric = d.valueLabels.empty() && d.specialValueLabels.empty()
                              && ! text.endsWith (" kHz") && ! text.endsWith (" s");
            if (! numeric)
                continue;

            const auto back = tk27::fromNormalisedRounded (i, p.getValueForText (text));
            // The tolerance is half a step plus 0.001, so a step of 0.1 allows 0.051 and a
            // neighbouring step fails.
            const auto step = (float) tk27::stepSizeFor (i, plain, 0).value();
            EXPECT_NEAR (back, plain, step * 0.5f + 1.0e-3f) << text;
        }
    }
}
} // namespace

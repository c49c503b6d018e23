// RSQA Soft Ruve's panel artwork as the editor shows it: the compiled-in drawing description
// and the built translation table, drawn headless for the main panel and for the advanced
// pane on each of its two pages, both themes, English, Arabic and Japanese. Each picture is
// written as test output (1x and 2x) and compared, reduced to a quarter, with a committed
// reference, so a broken generator or reader fails. CORVANE_UPDATE_REFERENCES=1 rewrites
// the references.

#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/editor/XQVLanguage.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include "support/PanelPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace juce;

namespace
{
constexpr int mainWidth = 486, fullWidth = 870, panelHeight = 436;
/** The container code of the controls that sit on an advanced page and slide with it. */
constexpr int32_t pageContainer = 4;

/** Soft Ruve's artwork with its built translation table installed. */
class RSQASoftRuveArtwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (corvane::test::installBuiltTranslations (rsqasoftruve::translationFilePath));
        ASSERT_FALSE (product.drawingDescription.empty());
        XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), rsqasoftruve::translationFilePath });
        data = XQDrawingData::get();
    }

    const XQVProduct& product = rsqasoftruve::product();
    std::shared_ptr<XQDrawingData> data;
};

class RSQASoftRuvePanelArtwork : public RSQASoftRuveArtwork, public ::testing::WithParamInterface<corvane::test::PanelCase>
{
};

TEST_P (RSQASoftRuvePanelArtwork, MatchesTheReference)
{
    const auto c = GetParam();
    const auto name = corvane::test::panelPictureName ("rsqa-soft-ruve-panel", c);
    const auto result = corvane::test::checkPanelPicture (c.page < 0 ? mainWidth : fullWidth, panelHeight, [&] (SkCanvas& canvas)
                                                          { corvane::test::drawPanelArtwork (canvas, *data, product, c.page, c.theme, c.language); },
                                                          name, File (CORVANE_SOURCE_DIR).getChildFile ("tests/plugins/rsqa-soft-ruve/reference"));
    if (result.rewritten)
        GTEST_SKIP() << "reference rewritten: " << name;
    EXPECT_TRUE (result.matches()) << name << ": " << result.problem << " mean difference " << result.difference.mean
                                   << ", share over the threshold " << result.difference.overThreshold;
}

INSTANTIATE_TEST_SUITE_P (Panels, RSQASoftRuvePanelArtwork, ::testing::ValuesIn (corvane::test::panelCases (2)),
                          [] (const auto& info) { return corvane::test::panelCaseName (info.param); });

/** Whether a text of the layer captions a control from outside it: centred over it within
    45 units above, or beside it on its row. */
bool captioned (const ParameterDefinition& d, const XQDrawingGroup& labels)
{
    const auto& r = d.bounds;
    for (const auto& e : labels.elements)
    {
        const auto& b = e.bounds;
        const bool above = std::abs (b.getCentreX() - r.getCentreX()) < 6.0f && b.getBottom() <= r.getY() && b.getBottom() >= r.getY() - 45.0f;
        const bool beside = std::abs (b.getCentreY() - r.getCentreY()) < 4.0f
                            && (std::abs (b.getRight() - r.getX()) < 8.0f || std::abs (b.getX() - r.getRight()) < 8.0f);
        if (above || beside)
            return true;
    }
    return false;
}

TEST_F (RSQASoftRuveArtwork, EveryControlHasItsArtworkInEveryOfferedLanguage)
{
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        // The panel sketch draws and labels the emphasis filter's controls.
        if (d.controlKind == ParameterDefinition::controlSketch)
        {
            EXPECT_TRUE (data->paramBackgrounds ((int) i, 0).empty()) << d.identifier;
            continue;
        }
        EXPECT_FALSE (data->paramBackgrounds ((int) i, 0).empty()) << d.identifier;
        // Too short for its name, Emphasis Tilt is labelled on the page beside it. The VU
        // meter's reference shows under its output mode alone, as wide as its value with
        // its unit (dBFS): no label fits beside it that would not stand alone in the other modes.
        if (i == rsqasoftruve::EmphasisTilt || i == rsqasoftruve::VUMeterRefLevel)
            continue;
        for (int language : product.productLanguages)
        {
            const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) language);
            const bool labelled = ! data->paramLabels ((int) i, language, 0).empty()
                                  || captioned (d, data->readClumpLabels (language, 0, d.groupCode == pageContainer, {}));
            bool choicesLabelled = ! d.valueBounds.empty();
            for (size_t k = 0; k < d.valueBounds.size() && k < d.valueLabels.size(); ++k)
            {
                const bool refused = ! d.choiceFlags.empty() && d.choiceFlags[k];
                const bool drawn = ! data->paramStringTranslations ((int) i, (int) k, language, 0).empty();
                // A refused choice is never shown, so it has nothing to draw.
                if (refused)
                    EXPECT_FALSE (drawn) << d.identifier << " choice " << k << " in " << code;
                else
                    choicesLabelled = choicesLabelled && drawn;
            }
            EXPECT_TRUE (labelled || choicesLabelled) << d.identifier << " in " << code;
        }
    }
}

// A language-shifted control moves by its label's width: the label before it ends short of
// where the control lands in every language the table gives an offset for.
TEST_F (RSQASoftRuveArtwork, LabelsBeforeShiftedControlsEndBeforeThem)
{
    int shifted = 0;
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        for (const auto& [code, offset] : d.languageOffsets)
        {
            ++shifted;
            const auto language = XQVLanguage::languageFromCode (code);
            // Page controls and page labels share the page layer's coordinates.
            const auto labels = data->readClumpLabels (language, 0, d.groupCode == pageContainer, {});
            const auto row = d.bounds;
            bool found = false;
            for (const auto& e : labels.elements)
            {
                const auto& b = e.bounds;
                const bool inRow = b.getCentreY() > row.getY() && b.getCentreY() < row.getBottom();
                if (inRow && b.getRight() <= row.getX() + offset.second + 0.5f && b.getX() >= row.getX() - 0.5f)
                    found = true;
            }
            EXPECT_TRUE (found) << d.identifier << " in " << code;
        }
    }
    EXPECT_GT (shifted, 0) << "Gain Comp, In/Out Link and Emphasis Listen move with their labels";
}
}

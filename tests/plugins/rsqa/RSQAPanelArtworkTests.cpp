// RSQA's panel artwork as the editor shows it: the compiled-in drawing description and the
// built translation table, drawn headless for the main panel and for the advanced pane on
// each of its three pages, both themes, English, Arabic and Japanese. Each picture is
// written as test output (1x and 2x) and compared, reduced to a quarter, with a committed
// reference, so a broken generator or reader fails. CORVANE_UPDATE_REFERENCES=1 rewrites
// the references.

#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/editor/XQVLanguage.h"
#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAProduct.h"

#include "platform/skia/SkPaint.h"
#include "support/PanelPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace juce;

namespace
{
constexpr int mainWidth = 562, fullWidth = 946, panelHeight = 436;
/** The container code of the controls that sit on an advanced page and slide with it. */
constexpr int32_t pageContainer = 4;

void useRSQAArtwork()
{
    const auto& product = rsqa::product();
    ASSERT_FALSE (product.drawingDescription.empty());
    XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), rsqa::translationFilePath });
}

/** What the gain-reduction history paints under its trace: its colour over the height of
    its control strip, then the colour darkened (lightened in the dark theme) and faint. */
void drawHistoryBackground (SkCanvas& c, int theme)
{
    const auto& history = rsqa::sketchDefinitions.at (0);
    const auto strip = rsqa::sketchDefinitions.at (1).bounds.getHeight();
    const auto& b = history.bounds;
    const auto colour = Colour::fromFloatRGBA (history.colour.red, history.colour.green, history.colour.blue, 1.0f);
    const auto tint = colour.interpolatedWith (theme == 1 ? Colours::white : Colours::black, 0.7f).withAlpha (theme == 1 ? 0.14f : 0.12f);
    SkPaint band, below;
    band.setColor (colour.getARGB());
    below.setColor (tint.getARGB());
    c.drawRect (SkRect::MakeXYWH (b.getX(), b.getY(), b.getWidth(), strip), band);
    c.drawRect (SkRect::MakeXYWH (b.getX(), b.getY() + strip, b.getWidth(), b.getHeight() - strip), below);
}

/** RSQA's artwork with its built translation table installed. */
class RSQAArtwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (corvane::test::installBuiltTranslations (rsqa::translationFilePath));
        useRSQAArtwork();
        data = XQDrawingData::get();
    }

    std::shared_ptr<XQDrawingData> data;
    const XQVProduct& product = rsqa::product();
};

class RSQAPanelArtwork : public RSQAArtwork, public ::testing::WithParamInterface<corvane::test::PanelCase>
{
};

TEST_P (RSQAPanelArtwork, MatchesTheReference)
{
    const auto c = GetParam();
    const auto name = corvane::test::panelPictureName ("rsqa-panel", c);
    const auto result = corvane::test::checkPanelPicture (c.page < 0 ? mainWidth : fullWidth, panelHeight, [&] (SkCanvas& canvas)
                                                          {
                                                              corvane::test::drawPanelArtwork (canvas, *data, product, c.page, c.theme, c.language,
                                                                                               [&] (SkCanvas& on) { drawHistoryBackground (on, c.theme); });
                                                          },
                                                          name, File (CORVANE_SOURCE_DIR).getChildFile ("tests/plugins/rsqa/reference"));
    if (result.rewritten)
        GTEST_SKIP() << "reference rewritten: " << name;
    EXPECT_TRUE (result.matches()) << name << ": " << result.problem << " mean difference " << result.difference.mean
                                   << ", share over the threshold " << result.difference.overThreshold;
}

INSTANTIATE_TEST_SUITE_P (Panels, RSQAPanelArtwork, ::testing::ValuesIn (corvane::test::panelCases (3)),
                          [] (const auto& info) { return corvane::test::panelCaseName (info.param); });

TEST_F (RSQAArtwork, EveryControlHasItsArtworkInEveryOfferedLanguage)
{
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        // The sketches draw and label the controls that are areas of them.
        if (d.controlKind == ParameterDefinition::controlSketch)
        {
            EXPECT_TRUE (data->paramBackgrounds ((int) i, 0).empty()) << d.identifier;
            continue;
        }
        EXPECT_FALSE (data->paramBackgrounds ((int) i, 0).empty()) << d.identifier;
        // Too short for its name, Sidechain Tilt is labelled on the page beside it.
        if (i == rsqa::SidechainTilt)
            continue;
        for (int language : product.productLanguages)
        {
            const bool labelled = ! data->paramLabels ((int) i, language, 0).empty();
            bool choicesLabelled = ! d.valueBounds.empty();
            for (size_t k = 0; k < d.valueBounds.size() && k < d.valueLabels.size(); ++k)
                if (d.choiceFlags.empty() || ! d.choiceFlags[k])
                    choicesLabelled = choicesLabelled && ! data->paramStringTranslations ((int) i, (int) k, language, 0).empty();
            EXPECT_TRUE (labelled || choicesLabelled) << d.identifier << " in " << XQVLanguage::languageCode ((XQVLanguage::Language) language);
        }
    }
}

// A language-shifted control moves by its label's width: the label before it ends short of
// where the control lands in every language the table gives an offset for.
TEST_F (RSQAArtwork, LabelsBeforeShiftedControlsEndBeforeThem)
{
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        for (const auto& [code, offset] : d.languageOffsets)
        {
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
}
}

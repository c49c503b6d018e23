// TK27's panel artwork as the editor shows it: the compiled-in drawing description and
// the built translation table, drawn headless for the main panel and the advanced pane,
// both themes, English, Arabic and Japanese. Each picture is written as test output
// (1x and 2x) and compared, reduced to a quarter, with a committed reference, so a
// broken generator or reader fails. CORVANE_UPDATE_REFERENCES=1 rewrites the references.

#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/editor/XQVLanguage.h"
#include "plugins/tk27/TK27Product.h"

#include "support/PanelPictures.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <cstdlib>

using namespace juce;

namespace
{
constexpr int panelWidth = 902, panelHeight = 360, mainWidth = 562;

bool inAdvancedPane (const ParameterDefinition& d) { return d.bounds.getX() >= (float) mainWidth; }

/** The panel as the editor layers it: what the sketches show under the display
    openings, the layout artwork, then each control's background, label and current
    choice label in the control's own coordinates. */
void drawPanel (SkCanvas& c, XQDrawingData& data, bool advanced, int theme, int language)
{
    SkPaint screen;
    screen.setColor (theme == 1 ? 0xff0b0a0d : 0xff2a2530);
    for (const auto& [id, sketch] : *tk27::product().sketchDefinitions)
        if (! sketch.inAdvancedPane || advanced)
            c.drawRect (SkRect::MakeXYWH (sketch.bounds.getX(), sketch.bounds.getY(), sketch.bounds.getWidth(), sketch.bounds.getHeight()), screen);

    // The two layout components the editor lays under the controls.
    XQVLayoutComponent mainPanel (language, theme, false);
    mainPanel.drawOnCanvas (&c);
    if (advanced)
    {
        XQVLayoutComponent pane (language, theme, true);
        pane.drawOnCanvas (&c);
    }

    // Controls hidden by a choice at its default (Tempo MS under BPM, one multiplier of two).
    const auto& product = tk27::product();
    const auto hidden = corvane::test::hiddenAtDefaults (product);
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        if ((! inAdvancedPane (d) || advanced) && hidden.count ((int32_t) i) == 0)
            corvane::test::drawControlArtwork (c, data, d, theme, language);
    }
}

struct Case
{
    bool advanced;
    int theme;
    XQVLanguage::Language language;
};

class TK27PanelArtwork : public ::testing::TestWithParam<Case>
{
};

TEST_P (TK27PanelArtwork, MatchesTheReference)
{
    ASSERT_TRUE (corvane::test::installBuiltTranslations (tk27::translationFilePath));
    const auto& product = tk27::product();
    ASSERT_FALSE (product.drawingDescription.empty());
    XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), tk27::translationFilePath });
    auto data = XQDrawingData::get();

    const auto [advanced, theme, language] = GetParam();
    const int width = advanced ? panelWidth : mainWidth;
    const auto name = String ("tk27-panel-") + (advanced ? "advanced" : "main") + "-" + (theme == 1 ? "dark" : "default") + "-"
                      + XQVLanguage::languageCode (language);
    const auto result = corvane::test::checkPanelPicture (width, panelHeight, [&] (SkCanvas& c)
                                                          { drawPanel (c, *data, advanced, theme, language); },
                                                          name, File (CORVANE_SOURCE_DIR).getChildFile ("tests/plugins/tk27/reference"));

    // Labels are there: the language's label of A Time differs from no label at all.
    EXPECT_FALSE (data->paramLabels (tk27::ATime, language, theme).empty());
    EXPECT_FALSE (data->readClumpLabels (language, theme, false, {}).empty());

    if (result.rewritten)
        GTEST_SKIP() << "reference rewritten: " << name;
    EXPECT_TRUE (result.matches()) << name << ": " << result.problem << " mean difference " << result.difference.mean
                                   << ", share over the threshold " << result.difference.overThreshold;
}

INSTANTIATE_TEST_SUITE_P (Panels, TK27PanelArtwork,
                          ::testing::Values (Case { false, 0, XQVLanguage::English }, Case { false, 1, XQVLanguage::English },
                                             Case { true, 0, XQVLanguage::English }, Case { true, 1, XQVLanguage::English },
                                             Case { false, 0, XQVLanguage::Arabic }, Case { true, 1, XQVLanguage::Arabic },
                                             Case { true, 0, XQVLanguage::Arabic }, Case { false, 1, XQVLanguage::Arabic },
                                             Case { false, 0, XQVLanguage::Japanese }, Case { true, 1, XQVLanguage::Japanese },
                                             Case { true, 0, XQVLanguage::Japanese }, Case { false, 1, XQVLanguage::Japanese }),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return std::string (c.advanced ? "Advanced" : "Main") + (c.theme == 1 ? "Dark" : "Default")
                                     + XQVLanguage::languageName (c.language);
                          });

TEST (TK27Artwork, EveryControlHasItsBackgroundAndLabelsInEveryOfferedLanguage)
{
    ASSERT_TRUE (corvane::test::installBuiltTranslations (tk27::translationFilePath));
    const auto& product = tk27::product();
    XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), tk27::translationFilePath });
    auto data = XQDrawingData::get();
    // The two trim read-outs are too small for a label beside their figures: the pane's
    // "Trim In/Out" heading in front of them names both.
    const std::set<unsigned> labelledByTheirHeading { tk27::PreprocessInputGain, tk27::PostprocessOutputGain };
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        EXPECT_FALSE (data->paramBackgrounds ((int) i, 0).empty()) << d.identifier;
        if (labelledByTheirHeading.count (i) != 0)
        {
            EXPECT_TRUE (data->paramLabels ((int) i, XQVLanguage::English, 0).empty()) << d.identifier << " keeps its figures clear";
            continue;
        }
        for (int language : product.productLanguages)
        {
            const bool labelled = ! data->paramLabels ((int) i, language, 0).empty();
            const bool choiceLabelled = ! d.valueBounds.empty() && ! data->paramStringTranslations ((int) i, 0, language, 0).empty();
            EXPECT_TRUE (labelled || choiceLabelled) << d.identifier << " in " << XQVLanguage::languageCode ((XQVLanguage::Language) language);
        }
    }
}
}

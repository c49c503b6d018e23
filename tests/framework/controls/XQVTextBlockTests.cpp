#include "WidgetHarness.h"

#include "framework/controls/XQVClickableLink.h"
#include "framework/controls/XQVComponentWithLabel.h"
#include "framework/controls/XQVGenericForm.h"
#include "framework/controls/XQVTextBlock.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/controls/XQVTextEditorWithLabel.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
std::string lines (const XQVParagraph& p)
{
    std::string all;
    for (size_t i = 0; i < p.paragraph->lineNumber(); ++i)
        all += p.paragraph->lineText (i) + "|";
    return all;
}
}

TEST (XQVTextBlock, LaysOutAndSizesToItsText)
{
    installTestFonts();
    XQVTextBlock block;
    block.setBounds (1, 2, 3, 4);
    block.layoutAndSetBounds (0, 0, 200, 10, 10); // nothing added
    EXPECT_EQ (block.getBounds(), Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (block.getPainter()->paragraph.load(), nullptr);

    block.setTextStyle (XQVTextStyle (0, 14, 0xffffffff, 0));
    block.addText ("Save the current settings ");
    block.setTextStyle (XQVTextStyle (2, 14, 0xffffffff, 2));
    block.addText ("as a new user preset in the section you choose.");
    block.layoutAndSetBounds (10.7f, 20.2f, 160.9f, 16, 6.5f);
    const auto p = block.getPainter()->paragraph.load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getJustification(), 2) << "the last run's style aligns";
    EXPECT_GT (p->paragraph->lineNumber(), 1u) << "wrapped";
    EXPECT_LE (p->paragraph->getLongestLine(), 160.9f - 16);
    EXPECT_FLOAT_EQ (p->getLaidOutWidth(), 160.9f - 16);
    // Every value truncated: the height is the text's plus the margin.
    EXPECT_EQ (block.getBounds(), Rectangle<int> (10, 20, 160, (int) (p->paragraph->getHeight() + 6.5f)));

    // The next text starts a new paragraph; the shown one stays until then.
    block.addLines ({ "a", "b" });
    EXPECT_EQ (block.getPainter()->paragraph.load(), p);
    block.layoutAndSetBounds (0, 0, 300, 0, 0);
    const auto q = block.getPainter()->paragraph.load();
    EXPECT_NE (q, p);
    EXPECT_EQ (lines (*q), "a b|");
    EXPECT_EQ (block.getHeight(), (int) q->paragraph->getHeight());

    block.addLines ({ "One\n", "two", "" });
    block.layoutAndSetBounds (0, 0, 300, 0, 0);
    EXPECT_EQ (lines (*block.getPainter()->paragraph.load()), "One|two|") << "the break kept";

    // Each line followed by a space unless it ends with a line feed; an empty line too.
    EXPECT_EQ (XQVTextBlock::joinLines ({ "a", "b" }), "a b ");
    EXPECT_EQ (XQVTextBlock::joinLines ({ "One\n", "two", "" }), "One\ntwo  ");
    EXPECT_EQ (XQVTextBlock::joinLines ({}), "");
}

TEST (XQVClickableLink, OpensItsAddressThroughTheLauncher)
{
    WidgetEditor window (200, 80);
    auto link = std::make_shared<XQVClickableLink>();
    window.add (link, { 20, 20, 40, 30 });
    std::vector<String> opened;
    link->launcher = [&] (const URL& url)
    {
        opened.push_back (url.toString (true));
        return true;
    };

    // No address yet: a click does nothing, the hand shows all the same.
    window.mouseMoveTo ({ 40, 35 });
    window.clickAt ({ 40, 35 });
    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (link->getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));

    link->setLink ("?", "https://example.invalid/tk27/manual/3.13#presets");
    EXPECT_TRUE (link->getPainter()->textChanged.load());
    window.clickAt ({ 40, 35 }, {}, true); // any button
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://example.invalid/tk27/manual/3.13#presets");

    // The render thread shapes the new text once.
    window.render (1.0f);
    EXPECT_FALSE (link->getPainter()->textChanged.load());
    EXPECT_EQ (link->getPainter()->shaped.text, "?");
}

TEST (XQVComponentWithLabel, GeometryAndTheOptionalMark)
{
    installTestFonts();
    // The preset forms' text field: 192 x 26, label 96 wide, spacing 8 x 4.
    XQVTextEditorWithLabel field (192, 26, "Preset Name", 96, 8, 4, true);
    EXPECT_EQ (field.getWidth(), 96 + 8 + 192);
    EXPECT_EQ (field.getHeight(), 4 + 26 + 4);
    EXPECT_EQ (field.editor->getBounds(), Rectangle<int> (104, 4, 192, 26));
    EXPECT_EQ (field.editor, field.getComponent());
    EXPECT_EQ (field.getPainter()->labelArea, Rectangle<int> (0, 4, 96, 26));
    EXPECT_TRUE (field.getPainter()->optional);

    // The labelled check box of one form: spacing 12 x 4, not optional.
    XQVComponentWithLabel<XQVTextButton> box (std::make_shared<XQVTextButton> (0, 2), 192, 26, "Favourite", 96, 12, 4, false);
    EXPECT_EQ (box.getBounds().getWidth(), 300);
    EXPECT_EQ (box.getComponent()->getParentComponent(), &box);
    EXPECT_TRUE (box.getComponent()->isVisible());

    // The frame update is the widget's: a new button asks for its first frame.
    box.getComponent()->getScaffold()->redrawRequested = false;
    EXPECT_TRUE (box.updateFrame (false));
    EXPECT_TRUE (box.getComponent()->getScaffold()->redrawRequested.load());

    // "Optional" is right-aligned in the label area, which ends 8 pixels before the field.
    Image image (Image::ARGB, field.getWidth(), field.getHeight(), true);
    {
        Image::BitmapData bits (image, Image::BitmapData::readWrite);
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (image.getWidth(), image.getHeight(), kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                    bits.data, (size_t) bits.lineStride);
        field.getPainter()->paint (surface->getCanvas());
    }
    int rightmost = -1;
    for (int x = 0; x < 104; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                rightmost = std::max (rightmost, x);
    EXPECT_GE (rightmost, 90);
    EXPECT_LE (rightmost, 96); // antialiasing may touch the boundary pixel
}

TEST (XQVGenericForm, FieldTextById)
{
    XQVGenericForm form;
    form.fieldTextGetters[2] = [] { return String::fromUTF8 ("Caf\xc3\xa9"); };
    EXPECT_EQ (form.getFieldText (2), std::optional<std::string> ("Caf\xc3\xa9"));
    EXPECT_EQ (form.getFieldText (3), std::nullopt);
}

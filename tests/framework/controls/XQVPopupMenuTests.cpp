#include "../drawing/TextFontInstall.h"

#include "framework/controls/XQVDrawableCustomComponent.h"
#include "framework/controls/XQVPopupMenu.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
XQDrawingGroup boxDrawing (Rectangle<float> box, uint32_t colour)
{
    XQDrawingGroup g;
    XQDrawingElement e;
    e.bounds = box;
    e.graphics.path.addRect (SkRect::MakeXYWH (box.getX(), box.getY(), box.getWidth(), box.getHeight()));
    e.fillColour = colour;
    g.elements.push_back (e);
    return g;
}
}

TEST (XQVPopupMenu, HeaderIsAnUnselectableItemMeasuredByTheLookAndFeel)
{
    installTestFonts();
    const auto laf = XQVLookAndFeelWrapper::get();
    PopupMenu menu;
    XQVPopupMenu::addHeader (menu, "Factory");
    PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto& item = it.getItem();
    EXPECT_EQ (item.itemID, -1);
    EXPECT_EQ (item.subMenu, nullptr);
    auto* header = dynamic_cast<XQVPopupMenu::Header*> (item.customComponent.get());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getName(), "Factory");

    int w = 0, h = 0, wantW = 0, wantH = 0;
    header->getIdealSize (w, h);
    laf->measurePopupMenuItem ("Factory", false, wantW, wantH, {}, true);
    EXPECT_EQ (w, wantW);
    EXPECT_EQ (h, wantH);
    EXPECT_GT (w, 0);

    // Painted through the canvas without a fault.
    header->setSize (w, h);
    Image image (Image::ARGB, w, h, true);
    Graphics g (image);
    header->paint (g);
}

TEST (XQVPopupMenu, CustomItemTakesItsContentsSize)
{
    auto content = std::make_unique<Component>();
    content->setSize (220, 64);
    auto* raw = content.get();
    XQVPopupMenu::CustomComponent item (std::move (content));
    EXPECT_EQ (item.getContent(), raw);
    EXPECT_TRUE (raw->isVisible());
    EXPECT_EQ (raw->getParentComponent(), &item);
    EXPECT_EQ (item.dismissDelayMs, 850);
    int w = 0, h = 0;
    item.getIdealSize (w, h);
    EXPECT_EQ (w, 220);
    EXPECT_EQ (h, 64);
}

TEST (XQVDrawableCustomComponent, IdealSizeAndHighlight)
{
    installTestFonts();
    const auto laf = XQVLookAndFeelWrapper::get();
    PopupMenu::Item item;
    item.itemID = 4;
    // Bounds (0, 0, 40.2, 12.5), enlarged to a 17.3 px box (x 1.384): 56 wide, a tick
    // column either side and 4 px after the tick, in a row of the menus' 22 px.
    XQVDrawableCustomComponent c (item, boxDrawing ({ 0, 0, 40.2f, 12.5f }, 0xff00ff00));
    int w = 0, h = 0;
    c.getIdealSize (w, h);
    EXPECT_EQ (w, 56 + 36);
    EXPECT_EQ (h, 22);
    EXPECT_EQ (c.item.itemID, 4);

    // A box 5 high grows 3.46 times; its offset from the origin is not kept.
    XQVDrawableCustomComponent offset (item, boxDrawing ({ 3, 2, 10, 5 }, 0xff00ff00));
    offset.getIdealSize (w, h);
    EXPECT_EQ (w, 35 + 36);
    EXPECT_EQ (h, 22);

    // Artwork already as large as menu text is not enlarged further, nor shrunk.
    XQVDrawableCustomComponent large (item, boxDrawing ({ 0, 0, 50, 30 }, 0xff00ff00));
    EXPECT_FLOAT_EQ (large.drawingScale(), 1.0f);

    // The artwork sits past the tick column.
    c.setSize (60, 14);
    Image image (Image::ARGB, 60, 14, true);
    {
        Graphics g (image);
        c.paint (g);
    }
    EXPECT_GT (image.getPixelAt (16 + 20, 6).getGreen(), 200);
    EXPECT_LT (image.getPixelAt (8, 6).getGreen(), 100);
}

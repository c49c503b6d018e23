/*
 * Supplies two kinds of custom row for JUCE popup menus. One hosts a given component and paints a
 * highlight behind it; the other is a heading measured and drawn by XQVLookAndFeel. A press on a
 * hosting row can start a delayed close of all active menus, governed by dismissDelayMs, where 0
 * turns it off.
 */
#include "framework/controls/XQVPopupMenu.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

namespace juce
{
namespace
{
    struct OneShot final : Timer
    {
        void timerCallback() override
        {
            // JUCE timers repeat until stopped, so this makes it fire once per start.
            stopTimer();
            PopupMenu::dismissAllActiveMenus();
        }
    };
}

// Passing false tells JUCE not to trigger the item automatically when it is clicked.
XQVPopupMenu::CustomComponent::CustomComponent (std::unique_ptr<Component> c)
    : PopupMenu::CustomComponent (false), content (std::move (c))
{
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        // The size is read once here, so resizing the content later does not change what
        // getIdealSize reports.
        idealWidth = content->getWidth();
        idealHeight = content->getHeight();
    }
    startTimer (1000);
}

XQVPopupMenu::CustomComponent::~CustomComponent()
{
    stopTimer();
    dismissTimer.reset();
    content.reset();
}

void XQVPopupMenu::CustomComponent::getIdealSize (int& w, int& h)
{
    w = idealWidth;
    h = idealHeight;
}

void XQVPopupMenu::CustomComponent::paint (Graphics& g)
{
    if (! isItemHighlighted())
        return;
    const uint32_t colour = getLookAndFeel().findColour (PopupMenu::highlightedBackgroundColourId).getARGB();
    const float w = (float) getWidth(), h = (float) getHeight();
    // The highlight stays one pixel inside each edge: a row of 100 by 20 gets a rectangle of 98 by
    // 18.
    makeCanvasImage (g, { 0.0f, 0.0f, w, h }, [colour, w, h] (SkCanvas* canvas)
    {
        SkPaint fill;
        fill.setColor (colour);
        canvas->drawRect (SkRect::MakeLTRB (1.0f, 1.0f, w - 1.0f, h - 1.0f), fill);
    });
}

void XQVPopupMenu::CustomComponent::mouseDown (const MouseEvent&)
{
    if (dismissDelayMs == 0)
        return;
    if (dismissTimer == nullptr)
        dismissTimer = std::make_unique<OneShot>();
    // Starting a running timer restarts its countdown, so another press postpones the closing.
    dismissTimer->startTimer (dismissDelayMs);
}

void XQVPopupMenu::CustomComponent::timerCallback()
{
    repaint();
}

//==============================================================================
XQVPopupMenu::Header::Header (const String& text) : PopupMenu::CustomComponent (false)
{
    // The component's name doubles as the heading text, read back for measuring and painting.
    setName (text);
}

XQVPopupMenu::Header::~Header() = default;

void XQVPopupMenu::Header::getIdealSize (int& w, int& h)
{
    // Under another look and feel w and h keep the caller's values, and paint draws nothing.
    if (auto* laf = dynamic_cast<XQVLookAndFeel*> (&getLookAndFeel()))
        laf->measurePopupMenuItem (getName(), false, w, h, {}, true);
}

void XQVPopupMenu::Header::paint (Graphics& g)
{
    auto* laf = dynamic_cast<XQVLookAndFeel*> (&getLookAndFeel());
    if (laf == nullptr)
        return;
    PopupMenu::Item item (getName());
    const Rectangle<int> area (0, 0, getWidth(), getHeight());
    makeCanvasImage (g, area.toFloat(), [laf, &item, area] (SkCanvas* canvas)
    {
        laf->drawPopupMenuItemOnCanvas (canvas, area, false, item, {}, true);
    });
}

void XQVPopupMenu::addHeader (PopupMenu& menu, const String& text)
{
    // JUCE returns 0 for a menu closed without a choice, so the heading carries a non-zero ID.
    menu.addCustomItem (-1, std::make_unique<Header> (text), nullptr);
}
}

/*
 * Hands the link's text from setLink to the painter through an atomic pointer and a flag, so that
 * paint reshapes it only after a change, while the address stays in the component for clicks.
 */
#include "framework/controls/XQVClickableLink.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

namespace juce
{
namespace
{
    constexpr uint32_t underlineColour = 0x55ffffff;
}

XQVClickableLink::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVClickableLink::Painter::~Painter() = default;

void XQVClickableLink::Painter::paint (SkCanvas* canvas)
{
    // The flag is cleared before the load, so a text stored later raises it again and is shaped
    // next time.
    if (textChanged.exchange (false))
        if (const auto t = text.load())
            shaped.setText (*t, XQVTextStyle (2, 20.0f, 0xffffffff, 1, 0xff111111), { 0, 0 });
    if (shaped.text.empty())
        return;

    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();
    const auto& b = shaped.bounds;
    const float l = b.fLeft, t = b.fTop, r = b.fRight, bottom = b.fBottom;
    const int j = shaped.style.justification;
    // Subtracting l puts the ink, not the origin, in place: centred with W = 200, l = 3, r = 63, x
    // is 67 and the ink spans 70 to 130.
    const float x = j == 0 ? -l : (j == 2 ? W - l - (r - l) : W / 2 - l - (r - l) / 2);
    const float y = H / 2 - t - (bottom - t) / 2 - 2;

    SkPaint line;
    line.setAntiAlias (true);
    line.setStyle (SkPaint::kStroke_Style);
    line.setStrokeWidth (2.0f);
    line.setColor (underlineColour);
    canvas->drawLine (x + l, y + bottom + 3, x + r, y + bottom + 3, line);
    shaped.draw (canvas, { x, y }, SkRect::MakeEmpty());
}

//==============================================================================
XQVClickableLink::XQVClickableLink() : painter (std::make_shared<Painter> (getScaffold().get()))
{
    setPainter (painter);
}

XQVClickableLink::~XQVClickableLink() = default;

void XQVClickableLink::setLink (const std::string& text, const std::string& url)
{
    address = URL (String::fromUTF8 (url.c_str()));
    // The text must be stored before the flag, or paint could clear the flag and keep the old
    // text.
    painter->text.store (std::make_shared<std::string> (text));
    painter->textChanged = true;
    markNeedsRedraw();
}

void XQVClickableLink::mouseMove (const MouseEvent&)
{
    setMouseCursor (MouseCursor::PointingHandCursor);
}

void XQVClickableLink::mouseDown (const MouseEvent&)
{
    // Calling an empty std::function would throw, hence the launcher test.
    if (! address.isEmpty() && launcher)
        launcher (address);
}
}

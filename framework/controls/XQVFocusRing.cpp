/*
 * Fills a widget's focus-ring record and compares records, which is how a changed ring is noticed.
 * The record is held by shared pointer, so whoever draws it can keep it alive after the widget has
 * gone.
 */
#include "framework/controls/XQVFocusRing.h"

namespace juce
{
XQVFocusRing::TransformField& XQVFocusRing::TransformField::operator= (const AffineTransform& t) noexcept
{
    m[0] = t.mat00;
    m[1] = t.mat01;
    m[2] = t.mat02;
    m[3] = t.mat10;
    m[4] = t.mat11;
    m[5] = t.mat12;
    return *this;
}

AffineTransform XQVFocusRing::TransformField::get() const noexcept
{
    return { m[0], m[1], m[2], m[3], m[4], m[5] };
}

// Floats are compared without tolerance, so the smallest move counts as a change, and a NaN makes
// a record differ even from itself.
bool XQVFocusRing::Data::operator== (const Data& o) const noexcept
{
    for (int i = 0; i < 4; ++i)
        if (colour[i].get() != o.colour[i].get())
            return false;

    return id.get() == o.id.get() && dashLength.get() == o.dashLength.get() && gapLength.get() == o.gapLength.get()
           && outset.get() == o.outset.get() && visible.get() == o.visible.get() && x.get() == o.x.get() && y.get() == o.y.get()
           && cornerRadius.get() == o.cornerRadius.get() && width.get() == o.width.get() && height.get() == o.height.get()
           && strokeWidth.get() == o.strokeWidth.get() && style.get() == o.style.get() && transform.get() == o.transform.get();
}

XQVFocusRing::XQVFocusRing (int id) : ringData (std::make_shared<Data> (id))
{
}

// Sets place, corner radius, colour and visibility; dashes, outset, stroke width, style and
// transform keep what the record holds. The style must therefore be set beforehand, as it decides
// the vertical shift.
void XQVFocusRing::setFocusRing (Rectangle<float> area, float cornerRadius, uint32_t argb) noexcept
{
    auto& ring = *ringData;
    const int style = ring.style;
    ring.x = area.getX();
    ring.y = (style == 0 || style == 2) ? area.getY() : area.getY() - 1.0f;
    ring.width = area.getWidth();
    ring.height = area.getHeight();
    ring.cornerRadius = cornerRadius;
    const Colour c (argb);
    ring.colour[0] = c.getFloatRed();
    ring.colour[1] = c.getFloatGreen();
    ring.colour[2] = c.getFloatBlue();
    ring.colour[3] = c.getFloatAlpha();
    ring.visible = true;
}
}

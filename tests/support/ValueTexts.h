#pragma once

// Where the editor's controls print their values and where the artwork puts its texts,
// for the checks that no value text meets a label or a scale figure at any value. Read
// from the controls' painters and the drawing data, not from pixels.

#include "framework/controls/XQVControl.h"
#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/editor/XQVLanguage.h"

#include <algorithm>
#include <vector>

namespace corvane::test
{
/** The rectangle a line drawn in an area at a scale covers, in the area's coordinates. */
inline juce::Rectangle<float> placedLine (const juce::XQVStyledText& line, juce::XQVStyledText::Area area, float scale)
{
    const auto b = line.bounds();
    const auto r = line.placementIn (area, scale).mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
    return { r.x(), r.y(), r.width(), r.height() };
}

/** Where a control prints its value text now, in editor coordinates (the page layer's for
    a control on an advanced page); empty where it prints none: the vertical sliders that
    carry their value beside the thumb (style 11) and the number fields of text only
    (style 9). Call after the editor published the value (a timer tick). */
inline juce::Rectangle<float> valueTextArea (const juce::XQVControl& control)
{
    const auto& d = control.getDefinition();
    const auto& text = control.getPainter()->data.staging.text;
    if (text == nullptr || text->lines[0].runs.empty())
        return {};
    const auto& line = text->lines[0];
    const auto origin = d.bounds.getTopLeft();

    if (const auto* slider = dynamic_cast<const juce::XQVSlider*> (&control); slider != nullptr && d.controlStyle == 11)
    {
        const auto thumb = slider->getThumbRect();
        const juce::XQVStyledText::Area area { thumb.getX(), thumb.getY(), std::max (0.0f, d.contentBounds.getRight()), thumb.getHeight() };
        const auto placed = placedLine (line, area, 1.0f);
        const auto transform = juce::XQVSlider::thumbTransform (thumb, d.bounds.getHeight(), slider->getGeometry(), true);
        return placed.transformedBy (transform) + origin;
    }
    if (dynamic_cast<const juce::XQVNumberControl*> (&control) != nullptr && d.controlStyle == 9)
    {
        const auto& r = d.contentBounds;
        // As the field draws it: a value too wide for its box is drawn smaller.
        const float room = r.getWidth() - 6.0f, w = line.bounds().width;
        const float scale = w > room && w > 0.0f && room > 0.0f ? room / w : 1.0f;
        return placedLine (line, { r.getX() + 2.0f, r.getY(), r.getWidth() - 4.0f, r.getHeight() }, scale) + origin;
    }
    return {};
}

/** The boxes of the texts of a group, moved by an offset: its elements no taller than a
    label (the wells, beds, rulers and tracks of the artwork are taller or joined over a
    whole control; its figures and labels are one line each). */
inline std::vector<juce::Rectangle<float>> textBoxes (const juce::XQDrawingGroup& group, juce::Point<float> offset = {})
{
    std::vector<juce::Rectangle<float>> boxes;
    for (const auto& e : group.elements)
        if (e.bounds.getWidth() > 0.0f && e.bounds.getHeight() > 0.0f && e.bounds.getHeight() <= 12.0f && e.bounds.getWidth() > 3.0f)
            boxes.push_back (e.bounds + offset);
    return boxes;
}
}

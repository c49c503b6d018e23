#pragma once

// Where the editor's controls print their values and where the artwork puts its texts,
// for the checks that no value text meets a label or a scale figure at any value. Read
// from the controls' painters and the drawing data, not from pixels.

#include "framework/controls/XQVControl.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/editor/XQVLanguage.h"

#include <vector>

namespace corvane::test
{
/** Where a control prints its value text now, in editor coordinates (the page layer's for
    a control on an advanced page), as its painter places it when it draws; empty where it
    prints none. Call after the editor published the value (a timer tick). */
inline juce::Rectangle<float> valueTextArea (const juce::XQVControl& control)
{
    const auto& painter = *control.getPainter();
    const auto local = painter.valueTextBounds (painter.data.staging);
    return local.isEmpty() ? local : local + control.getDefinition().bounds.getTopLeft();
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

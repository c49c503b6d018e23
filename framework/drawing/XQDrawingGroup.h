#pragma once

#include "framework/drawing/XQDrawingElement.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

class SkCanvas;

namespace juce
{
/** A list of artwork elements drawn together with one opacity: a panel background,
    the labels of one language, the label of one choice value. Users keep their own
    groups and replace them whole. */
struct XQDrawingGroup
{
    std::vector<XQDrawingElement> elements;
    float opacity = 1.0f;

    /** Every element in order, inside one transparency layer when the opacity is not 1. */
    void draw (SkCanvas* canvas) const;
    /** The union of the element boxes that have an area; 0, 0, 0, 0 for none. */
    Rectangle<float> bounds() const;
    bool empty() const noexcept { return elements.empty(); }
};

/** Reads the elements of one node of the drawing description (an array, or an
    object's values in key order; anything else gives none) in the theme's paint
    ("dark", "default"; elements without it use "default"). An element listing
    parameters in "hideIfParametersVisible" is taken only while all of them are in
    hiddenParameters.

    Throws the JSON library's type errors for members of the wrong type and
    std::out_of_range for points, "shake" or "blur" with too few numbers. */
XQDrawingGroup readDrawingGroup (const nlohmann::json& node, const std::string& themeKey,
                                 const std::set<int>& hiddenParameters);
}

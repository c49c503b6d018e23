#pragma once

// Where the editor's controls print their values and where the artwork puts its texts,
// for the checks that no value text meets a label or a scale figure at any value. Read
// from the controls' painters and the drawing data, not from pixels.

#include "framework/controls/XQVControl.h"
#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/core/XQVParameterText.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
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

/** A control's value text as its painter draws it now, in the frame of the box it
    belongs in: the laid-out line's box joined with its glyphs' outlines, both as placed
    (so a glyph that reaches past its advance counts), the box and the lane marker. */
struct PlacedValueText
{
    juce::Rectangle<float> box, text, marker;
};

inline std::optional<PlacedValueText> placedValueText (const juce::XQVControl& control)
{
    const auto& painter = *control.getPainter();
    const auto& d = painter.data.staging;
    const auto place = painter.valueTextPlace (d);
    if (! place || d.text == nullptr)
        return std::nullopt;
    const auto& line = d.text->lines[0];
    const auto b = line.bounds();
    auto drawn = SkRect::MakeXYWH (b.x, b.y, b.width, b.height);
    for (const auto& run : line.runs)
    {
        const auto outline = run.toPath ({ run.bounds.fLeft, run.bounds.fBottom }).getBounds();
        if (! outline.isEmpty())
            drawn.join (outline);
    }
    drawn = place->line.mapRect (drawn);
    return PlacedValueText { place->box, { drawn.left(), drawn.top(), drawn.width(), drawn.height() }, place->marker };
}

/** The plain values at which a parameter's value text is widest in a language, and those
    a user meets first: both ends, the default, the step either side of zero where the
    range crosses it, and from a sweep over the range one value of each form of text
    (sign, count of figures, unit) among the longest. */
inline std::vector<float> widestValues (const juce::XQVProduct& product, unsigned index, const std::string& language)
{
    const float lo = product.parameterMinimum (index), hi = product.parameterMaximum (index);
    std::vector<float> candidates { lo, hi, product.parameterDefault (index) };
    const float step = (hi - lo) / std::max (1.0f, product.definition (index).numSteps - 1.0f);
    if (lo < 0.0f && hi > 0.0f)
        for (const float v : { -step, step })
            candidates.push_back (v);
    for (int k = 0; k <= 400; ++k)
        candidates.push_back (lo + (hi - lo) * (float) k / 400.0f);

    const auto textOf = [&] (float plain)
    {
        return juce::formatParameterValue (product, index, plain, true, language, 0).first
               + juce::parameterUnitText (product, index, plain, false);
    };
    // A text's form: every figure the same, so "-24.0" and "-60.0" are one form.
    const auto formOf = [] (juce::String text)
    {
        for (juce::juce_wchar c = '1'; c <= '9'; ++c)
            text = text.replaceCharacter (c, '0');
        return text;
    };
    int longest = 0;
    for (auto& v : candidates)
    {
        v = product.roundToStep (index, std::clamp (v, lo, hi));
        longest = std::max (longest, textOf (v).length());
    }
    std::vector<float> values (candidates.begin(), candidates.begin() + 3);
    std::map<juce::String, float> forms;
    for (const auto v : candidates)
        if (const auto text = textOf (v); text.length() >= longest - 1)
            forms.emplace (formOf (text), v);
    for (const auto& [form, v] : forms)
        values.push_back (v);
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}

/** Every slider and number box of an editor, at each of its widest values in each language
    the product offers: its value text lies inside its box by side to the left and right and
    by end above and below, and keeps gap away from its lane marker. setPlain sets a parameter as a host does; the
    controls are brought to the value by their own frames, so no display is needed. */
inline void expectValueTextsFitTheirBoxes (juce::XQVAudioProcessorEditor& editor, const juce::XQVProduct& product,
                                           const std::function<void (unsigned, float)>& setPlain, float side, float end, float gap)
{
    const auto describe = [] (juce::Rectangle<float> r)
    {
        std::ostringstream s;
        s << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
        return s.str();
    };
    int checked = 0;
    const int shownLanguage = editor.currentLanguage();
    for (const int language : product.productLanguages)
    {
        editor.applyLanguagePreference (language);
        const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) language);
        for (const auto& c : editor.getControls())
        {
            if (dynamic_cast<const juce::XQVSlider*> (c.get()) == nullptr && dynamic_cast<const juce::XQVNumberControl*> (c.get()) == nullptr)
                continue;
            const auto& d = c->getDefinition();
            const auto i = (unsigned) d.index;
            for (const float plain : widestValues (product, i, code))
            {
                setPlain (i, plain);
                editor.timerCallback();
                // The thumb eases over frames: run them until it rests.
                auto& press = c->getPainter()->animations[0];
                for (int frame = 0; frame < 600; ++frame)
                {
                    c->updateFrame (true);
                    if (! press.active.load())
                        break;
                    press.advance();
                }
                c->updateFrame (true);
                const auto placed = placedValueText (*c);
                if (! placed)
                    continue;
                ++checked;
                const auto& line = c->getPainter()->data.staging.text->lines[0];
                std::string shown;
                for (const auto& run : line.runs)
                    shown += run.text;
                const auto where = std::string (d.identifier) + " showing \"" + shown + "\" (" + std::to_string (plain) + ") in " + code;
                EXPECT_TRUE (placed->box.reduced (side, end).contains (placed->text))
                    << where << ": the text " << describe (placed->text) << " is not inside its box " << describe (placed->box)
                    << " by " << side << " and " << end;
                if (! placed->marker.isEmpty())
                {
                    EXPECT_FALSE (placed->marker.intersects (placed->text.expanded (gap)))
                        << where << ": the text " << describe (placed->text) << " comes within " << gap << " of its lane marker "
                        << describe (placed->marker);
                }
            }
            setPlain (i, product.parameterDefault (i));
        }
    }
    editor.applyLanguagePreference (shownLanguage);
    EXPECT_GT (checked, 0) << "the sliders and number boxes print values";
}
}

/*
 * Draws a faint rounded panel and runs one button per layout entry, with buttons, layout.buttons
 * and rememberedValues all sharing the entry's index. A click travels from the button's signal to
 * onButtonClicked, which turns the state into a plain value, normalises it and emits valueSignal.
 * parameterChanged works the other way, from a plain value to a button state and tooltip. The two
 * meet in rememberedValues: parameterChanged stores the latest ordinary value and onButtonClicked
 * reads it back.
 */
#include "framework/controls/XQVHUDControl.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

namespace juce
{
XQVHUDControl::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0) {}

XQVHUDControl::Painter::~Painter() = default;

void XQVHUDControl::Painter::paint (SkCanvas* canvas)
{
    const float w = (float) scaffold->bounds.getWidth(), h = (float) scaffold->bounds.getHeight();
    const auto panel = SkRRect::MakeRectXY (SkRect::MakeWH (w, h), 2.0f, 2.0f);
    canvas->save();
    // The edge stroke straddles the panel's outline, so this clip leaves just its inner half and
    // keeps the blur from spreading past the rounded corners.
    canvas->clipRRect (panel, true);
    SkPaint fill;
    fill.setAntiAlias (true);
    fill.setColor (Colours::black.withAlpha ((uint8_t) 13).getARGB());
    canvas->drawRRect (panel, fill);
    SkPaint edge;
    edge.setAntiAlias (true);
    edge.setStyle (SkPaint::kStroke_Style);
    edge.setStrokeWidth (1.0f);
    edge.setColor (Colours::black.withAlpha ((uint8_t) 43).getARGB());
    edge.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (1.0f)));
    canvas->drawRRect (panel, edge);
    canvas->restore();
}

//==============================================================================
XQVHUDControl::XQVHUDControl (const XQVProduct& p, const HUDLayout& l)
    : product (p), layout (l), rememberedValues (l.buttons.size(), 0.0f), drawing (XQDrawingData::get())
{
    const auto origin = layout.rectangle.getPosition();
    for (size_t i = 0; i < layout.buttons.size(); ++i)
    {
        // Entry rectangles share the coordinate space of layout.rectangle, so its origin is
        // subtracted to get local bounds: an entry at x 110 in a panel at x 100 lands at 10.
        const auto& entry = layout.buttons[i];
        // The index doubles as the button's id, which onButtonClicked looks up. An entry without
        // states still gets a button with one state.
        auto button = std::make_unique<XQVTextButton> ((int) i, (unsigned) std::max<size_t> (entry.states.size(), 1));
        button->cyclesOnClick = true;
        button->setShape (XQVTextButton::roundedRectangle);
        button->setDropShadow (true);
        button->getScaffold()->setColour (2, Colours::transparentBlack.getARGB());
        button->getScaffold()->setColour (3, Colours::transparentBlack.getARGB());
        button->needsRedraw = true;
        button->setBounds ((int) entry.rect.getX() - (int) origin.x, (int) entry.rect.getY() - (int) origin.y,
                           (int) entry.rect.getWidth(), (int) entry.rect.getHeight());
        addAndMakeVisible (*button);
        // Starting from state 0's value makes the restore test in onButtonClicked fail until
        // parameterChanged has stored something else.
        if (entry.remembers && ! entry.states.empty())
            rememberedValues[i] = entry.states[0].value;
        buttons.push_back (std::move (button));
    }

    for (auto& b : buttons)
        b->clickedSignal.connect (this, [this] (unsigned state, unsigned id) { onButtonClicked (state, id); });

    painter = std::make_shared<Painter> (getScaffold().get());
    setPainter (painter);
}

XQVHUDControl::~XQVHUDControl() = default;

void XQVHUDControl::onButtonClicked (unsigned state, unsigned id)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i]->getId() != id)
            continue;

        const auto& entry = layout.buttons[i];
        // Ends clicks on a button whose entry lists no states: there is no value to emit.
        if (state >= entry.states.size())
            return;
        // With state values 1 and 5 and a remembered 3, a click to state 1 emits 5 and a click
        // back to state 0 emits 3, not 1.
        auto v = entry.states[state].value;
        // Leaving the special state brings back what the parameter had before it.
        if (entry.remembers && entry.states.size() > 1 && v != entry.states[1].value && rememberedValues[i] != entry.states[0].value)
            v = rememberedValues[i];

        const auto n = product.toNormalised ((unsigned) entry.parameterIndex, v);
        updateButtonTooltip (state, (unsigned) i);
        valueSignal.emit ((unsigned) entry.parameterIndex, n);
        return;
    }
}

void XQVHUDControl::updateButtonTooltip (unsigned state, unsigned button)
{
    // at() throws on a bad index, which also covers the unchecked buttons[button] below.
    const auto& entry = layout.buttons.at (button);
    auto text = String::fromUTF8 (product.definition ((unsigned) entry.parameterIndex).displayName);
    const auto label = state < entry.states.size() ? String::fromUTF8 (entry.states[state].label) : String();
    if (label.isNotEmpty())
        text << " " << String::charToString ((juce_wchar) 0x2014) << " " << label;
    buttons[button]->setTooltipText (text);
}

void XQVHUDControl::setLanguage (int language)
{
    if (drawing == nullptr)
        return;
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = 0; j < layout.buttons[i].states.size(); ++j)
            buttons[i]->setStateDrawing ((unsigned) j, drawing->hudControls ((int) i, (int) j, language));
}

void XQVHUDControl::parameterChanged (unsigned index, float plain)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& entry = layout.buttons[i];
        if ((unsigned) entry.parameterIndex != index)
            continue;

        unsigned state = 0;
        if (entry.remembers)
        {
            // Every value but state 1's shows as state 0 and becomes the value to go back to.
            if (entry.states.size() > 1 && plain == entry.states[1].value)
                state = 1;
            else
                rememberedValues[i] = plain;
        }
        else
        {
            // The plain value itself is the state number, cut to a whole number: 2.7 gives state
            // 2, while zero, negatives and NaN give 0.
            state = plain > 0.0f ? (unsigned) plain : 0u;
        }
        buttons[i]->setState (state, false);
        updateButtonTooltip (state, (unsigned) i);
        // The search ends at the first button listed for the parameter.
        return;
    }
}

bool XQVHUDControl::updateFrame (bool force)
{
    for (auto& b : buttons)
        b->updateFrame (force);
    return false;
}
}

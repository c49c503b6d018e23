/*
 * Runs a push button that keeps one content record per state and paints the current one on the
 * render thread. Setters and input handlers edit the painter's data record or swap its atomic
 * content pointer and set needsRedraw; updateFrame turns that flag, or a running animation, into a
 * repaint. Clicks and Return meet in click, which changes the state before it emits. The painter
 * draws the background, then the content, and moves the animations on once per painted frame.
 */
#include "framework/controls/XQVTextButton.h"

#include "framework/core/XQVHelpers.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVPainterHelpers.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    constexpr float stateChangeMs = 125.0f;
    constexpr float flashMs = 500.0f;
    constexpr float cornerRadius = 2.0f;

    // The toolkit colours a check box borrows.
    constexpr int outlineColourId = 0x1000205;        // TextEditor::outlineColourId
    constexpr int focusedOutlineColourId = 0x1000206; // TextEditor::focusedOutlineColourId
    constexpr int tickColourId = 0x1006502;           // ToggleButton::tickColourId

    constexpr uint32_t shadowColour = 0x2b000000; // black at alpha 43

    // Justification 0 becomes placement 1, 1 becomes 0 and 2 stays 2; other values also give 0.
    int placementFor (int justification) noexcept
    {
        return justification == 0 ? 1 : (justification == 2 ? 2 : 0);
    }

    // Builds a new record on each call instead of editing one, because the painter may be drawing
    // the old record at that moment.
    std::shared_ptr<XQVTextButton::ButtonData> makeTextData (const String& text, const XQVTextStyle& style)
    {
        auto data = std::make_shared<XQVTextButton::ButtonData>();
        data->text = std::make_unique<XQVStyledText>();
        data->text->append (text.toStdString(), style);
        data->text->placement = placementFor (style.justification);
        data->text->visible = true;
        return data;
    }

    SkRect rectOf (float x, float y, float w, float h) { return SkRect::MakeXYWH (x, y, w, h); }
}

//==============================================================================
XQVTextButton::Painter::Painter (Scaffold* owner) : PainterBase (owner, 2)
{
}

XQVTextButton::Painter::~Painter() = default;

// Two nested sines: 0 at level 0, 1 at level 1/3, where the inner sine reaches 0.5, and about 0
// again at level 1. The bump rises fast and settles slowly.
float XQVTextButton::Painter::bumpAt (float level) noexcept
{
    const float pi = MathConstants<float>::pi;
    return std::sin (std::sin (level * pi * 0.5f) * pi);
}

void XQVTextButton::Painter::paint (SkCanvas* canvas)
{
    const auto [record, status] = data.read();
    if (record == nullptr)
        return;
    const auto& d = *record;

    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();
    auto& change = animations[0];
    const bool changing = change.active.load();
    const float level = change.level.load();

    const float u = 1.0f + d.bumpScale * (changing ? bumpAt (level) : 0.0f);

    const float target = d.on ? 1.0f : 0.0f;
    // Each frame keeps frameFactor of the remaining distance: with a factor of 0.8, turning on
    // goes 0, 0.2, 0.36 and so on. At rest the blend lands exactly on the target, which the easing
    // alone would only approach.
    if (changing && level != 1.0f)
        onBlend = (onBlend - target) * change.frameFactor.load() + target;
    else
        onBlend = target;
    const float m = std::clamp (onBlend, 0.0f, 1.0f);

    auto slot = [this] (int i) { return Colour (scaffold->findColour (i)); };
    auto fill = slot (0).interpolatedWith (slot (2), m);
    auto outline = slot (1).interpolatedWith (slot (3), m);
    const int focusState = scaffold->focusState;
    // Hover and focus share one pair of overlays, which is applied once even when both hold.
    if (d.hovered || focusState == 1)
    {
        fill = fill.overlaidWith (slot (4));
        outline = outline.overlaidWith (slot (5));
    }

    SkPaint fillPaint;
    fillPaint.setAntiAlias (true);
    fillPaint.setColor (fill.getARGB());
    SkPaint stroke;
    stroke.setAntiAlias (true);
    stroke.setStyle (SkPaint::kStroke_Style);
    stroke.setStrokeWidth (1.0f);
    stroke.setColor (outline.getARGB());

    switch (d.shape)
    {
        case circle:
        {
            // The width sets the diameter; the height only centres the circle.
            canvas->drawCircle (W / 2, H / 2, W / 2, fillPaint);
            if (d.outlined)
            {
                const float r = std::max (W - 0.5f, 0.0f) / 2;
                canvas->drawCircle (r + 0.25f, std::max (H - 0.5f, 0.0f) / 2 + 0.25f, r, stroke);
            }
            break;
        }
        case rectangle:
            canvas->drawRect (rectOf (0, 0, W, H), fillPaint);
            break;
        case roundedRectangle:
        {
            const auto rr = SkRRect::MakeRectXY (rectOf (0, 0, W, H), cornerRadius, cornerRadius);
            canvas->drawRRect (rr, fillPaint);
            if (d.outlined)
            {
                SkRRect inner;
                // Half a pixel in, so that the one-pixel stroke stays within the filled shape.
                rr.inset (0.5f, 0.5f, &inner);
                canvas->drawRRect (inner, stroke);
            }
            break;
        }
        // A shape value without a case of its own also lands here. No background is filled, and
        // box and tick take toolkit colours instead of the palette slots.
        default: // check box
        {
            // The box grows with the height up to a limit: H = 16 gives 13.2, and from H = 20 on
            // it stays at 16.5.
            const float s = 1.1f * std::min (15.0f, 0.75f * H);
            const float v = (H - s) / 2;
            if (d.outlined)
            {
                SkPaint box (stroke);
                const bool focused = focusState == 1;
                box.setColor (scaffold->findColour (focused ? focusedOutlineColourId : outlineColourId));
                box.setStrokeWidth (focused ? 2.0f : 1.0f);
                canvas->drawRRect (SkRRect::MakeRectXY (SkRect::MakeLTRB (0.5f, v, s + 0.5f, v + s), cornerRadius, cornerRadius), box);
            }
            if (d.on && scaffold->lookAndFeel != nullptr)
            {
                auto tick = scaffold->lookAndFeel->getTickShape (0.75f);
                // For H = 24 the tick gets 8.5 × 6.5. Once s is down to 10, at a height of about
                // 12, the clamped area is empty and no tick is drawn.
                const Rectangle<float> area (4.5f, v + 5.0f, std::max (s - 8.0f, 0.0f), std::max (s - 10.0f, 0.0f));
                if (! area.isEmpty() && ! tick.getBounds().isEmpty())
                {
                    // Stretched to the area without keeping its proportions. That divides by the
                    // tick's own size, hence the check for empty bounds.
                    tick.applyTransform (tick.getTransformToScaleToFit (area, false, Justification::centred));
                    SkPaint tickPaint;
                    tickPaint.setAntiAlias (true);
                    tickPaint.setColor (scaffold->findColour (tickColourId));
                    canvas->drawPath (makeShapePath (tick), tickPaint);
                }
            }
            break;
        }
    }

    // The local pointer keeps this content alive for the whole draw, even if the message thread
    // swaps in another.
    if (const auto shown = content.load())
    {
        const int saved = canvas->save();
        // Dimming and shadow treat the content as one picture, so it goes through a layer, which
        // is skipped when neither applies. A flashAlpha of 0.35 becomes a layer alpha of 89.
        if (d.flashAlpha != 1.0f || d.dropShadow)
        {
            SkPaint layer;
            layer.setAlpha ((U8CPU) std::lround (std::clamp (d.flashAlpha, 0.0f, 1.0f) * 255.0f));
            if (d.dropShadow)
            {
                const float sigma = SkBlurMask::ConvertRadiusToSigma (1.0f);
                layer.setImageFilter (SkImageFilters::DropShadow (0, 0, sigma, sigma, shadowColour, nullptr));
            }
            canvas->saveLayer (nullptr, &layer);
        }

        if (shown->text != nullptr)
        {
            shown->text->draw (canvas, { 0, 0, W, H }, u);
        }
        else if (shown->drawing != nullptr)
        {
            const auto b = shown->drawing->bounds();
            canvas->translate (W / 2, H / 2);
            canvas->scale (u, u);
            // Centres the stretch from the drawing's origin to its right and bottom edges, not its
            // bounds: with bounds from 4 to 20, x = 10 lands in the middle, so a blank left margin
            // counts.
            canvas->translate (-b.getRight() / 2, -b.getBottom() / 2);
            shown->drawing->draw (canvas);
        }
        else if (shown->paragraph != nullptr && shown->paragraph->isLaidOut())
        {
            if (u != 1.0f)
            {
                canvas->translate (W / 2, H / 2);
                canvas->scale (u, u);
                canvas->translate (-W / 2, -H / 2);
            }
            shown->paragraph->paint (canvas, rectOf (0, 0, W, H));
        }
        // Closes the layer, if one was opened, and undoes the scaling in one go.
        canvas->restoreToCount (saved);
    }

    // Advanced last, so the whole frame is drawn from the levels read at its start.
    for (auto& a : animations)
        a.advance();
}

//==============================================================================
XQVTextButton::XQVTextButton (int buttonId, unsigned count)
    : id ((unsigned) buttonId), numStates (std::max (count, 1u)), contents (numStates)
{
    setMouseClickGrabsKeyboardFocus (false);
    painter = std::make_shared<Painter> (getScaffold().get());

    auto& change = painter->stateAnimation();
    change.setDecayTime (stateChangeMs);
    // Level 1 is the rest position, so the button first appears without a bump and with its blend
    // on target.
    change.level = 1.0f;
    change.active = true; // ends at the first drawn frame

    auto& flash = painter->flashAnimation();
    flash.setDecayTime (flashMs);
    flash.jumpNext = false;
    flash.changed.connect (this, [this] { flashFinishedSignal.emit (id); });

    {
        auto d = editData();
        d->flashAlpha = 1.0f;
    }
    setPainter (painter);

    // With several states the on look starts as 40% black (0x66 of 0xff) with a 25% outline; a
    // one-state button starts with transparent on colours.
    const bool multi = numStates >= 2;
    auto& scaffold = *getScaffold();
    scaffold.setColour (0, 0x00000000);
    scaffold.setColour (1, 0x00000000);
    scaffold.setColour (2, multi ? 0x66000000 : 0x00000000);
    scaffold.setColour (3, multi ? 0x40000000 : 0x00000000);
    scaffold.setColour (4, 0x1a000000);
    scaffold.setColour (5, 0x00000000);
    needsRedraw = true;
}

XQVTextButton::~XQVTextButton()
{
    // The painter is shared and may outlive the button, so it is detached first.
    setPainter (nullptr);
}

// Expects a state below numStates; callers check it or pass currentState, which stays in range. A
// state without content publishes null, and the painter then draws just the background.
void XQVTextButton::showContent (unsigned state)
{
    painter->content.store (contents[state]);
}

void XQVTextButton::setText (const String& text, const XQVTextStyle& style)
{
    const auto data = makeTextData (text, style);
    // All states share one record here; replacing one state's entry later leaves the others on it.
    std::fill (contents.begin(), contents.end(), data);
    showContent (currentState);
    needsRedraw = true;
}

void XQVTextButton::setStateText (unsigned state, const String& text, const XQVTextStyle& style)
{
    if (state >= numStates)
        return;
    contents[state] = makeTextData (text, style);
    // Content for a state that is not current waits in contents until setState shows it.
    if (state == currentState)
        showContent (state);
    needsRedraw = true;
}

String XQVTextButton::getStateText (unsigned state) const
{
    if (state >= contents.size() || contents[state] == nullptr || contents[state]->text == nullptr)
        return {};
    std::string joined;
    for (const auto& run : contents[state]->text->runs)
        joined += run.text;
    return String::fromUTF8 (joined.c_str());
}

void XQVTextButton::setStateDrawing (unsigned state, const XQDrawingGroup& drawing)
{
    if (state >= numStates)
        return;
    auto data = std::make_shared<ButtonData>();
    // A copy, so the caller's drawing may change or go away afterwards.
    data->drawing = std::make_unique<XQDrawingGroup> (drawing);
    contents[state] = data;
    if (state == currentState)
        showContent (state);
    needsRedraw = true;
}

// Takes ownership. The painter skips a paragraph that is not laid out, so its layout must come
// before this call.
void XQVTextButton::setParagraph (std::unique_ptr<XQVParagraph> paragraph, bool restart)
{
    auto data = std::make_shared<ButtonData>();
    data->paragraph = std::move (paragraph);
    std::fill (contents.begin(), contents.end(), data);
    showContent (currentState);
    if (restart)
        restartAnimatedValue (painter->animations, 0);
    needsRedraw = true;
}

void XQVTextButton::setShape (int shape)
{
    // Not range-checked: a value outside the enum paints as a check box.
    editData()->shape = shape;
    needsRedraw = true;
}

void XQVTextButton::setOutlined (bool outlined)
{
    editData()->outlined = outlined;
    needsRedraw = true;
}

void XQVTextButton::setDropShadow (bool dropShadow)
{
    editData()->dropShadow = dropShadow;
    needsRedraw = true;
}

void XQVTextButton::setState (unsigned state, bool restart)
{
    if (state >= numStates)
        return;
    // Comes before the same-state test, so that a one-state button, or one that does not cycle,
    // still bumps when clicked.
    if (restart)
        restartAnimatedValue (painter->animations, 0);
    if (state == currentState)
        return;
    currentState = state;
    showContent (state);
    // States above 0 share the same on colours; states 1 and 2 differ in content alone.
    editData()->on = state != 0;
    applyClickThrough();
    needsRedraw = true;
}

// Has to run after a change of currentState or passiveStates. An owner that edits the public
// vector directly gets the effect at the next state change.
void XQVTextButton::applyClickThrough()
{
    const bool passive = std::find (passiveStates.begin(), passiveStates.end(), (int) currentState) != passiveStates.end();
    setInterceptsMouseClicks (! passive, ! passive);
}

void XQVTextButton::setFirstStatePassive()
{
    if (std::find (passiveStates.begin(), passiveStates.end(), 0) == passiveStates.end())
        passiveStates.push_back (0);
    applyClickThrough();
}

void XQVTextButton::resetHighlights()
{
    // Inactive at level 1 is what the painter takes as rest: the blend snaps to its target, and
    // updateFrame restores full opacity if a flash was cut short.
    for (auto& a : painter->animations)
    {
        a.active = false;
        a.level = 1.0f;
    }
    editData()->hovered = false;
    needsRedraw = true;
}

void XQVTextButton::mouseEnter (const MouseEvent&)
{
    editData()->hovered = true;
    if (pointingHandCursor)
        setMouseCursor (MouseCursor::PointingHandCursor);
    hovered = true;
    if (tooltipsEnabled)
        showTooltip();
    needsRedraw = true;
}

void XQVTextButton::mouseExit (const MouseEvent&)
{
    cancelInteraction();
}

void XQVTextButton::cancelInteraction()
{
    hideTooltip();
    editData()->hovered = false;
    setMouseCursor (MouseCursor::NormalCursor);
    needsRedraw = true;
}

// Two states go 0, 1, 0; with one state the modulo keeps 0. The signal follows the change, so
// listeners find the new state in place, and it is emitted even when the state stayed the same.
void XQVTextButton::click()
{
    setState (cyclesOnClick ? (currentState + 1) % numStates : currentState, true);
    clickedSignal.emit (currentState, id);
}

void XQVTextButton::mouseDown (const MouseEvent& e)
{
    if (! getWantsKeyboardFocus() || ! isEnabled())
        releaseEditorFocus (this);
    hideTooltip();

    // A right click goes to the parent and neither changes the state nor emits a signal here.
    if (e.mods.isRightButtonDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (e);
        return;
    }

    // Compared exactly: Alt alone or Ctrl alone emits its own signal and leaves the state as it
    // is, while Shift or Ctrl+Alt counts as a plain click.
    const auto mods = e.mods.withoutMouseButtons();
    if (mods == ModifierKeys (ModifierKeys::altModifier))
        altClickedSignal.emit (id);
    else if (mods == ModifierKeys (ModifierKeys::ctrlModifier))
        ctrlClickedSignal.emit (id);
    else
        click();
}

bool XQVTextButton::keyPressed (const KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == KeyPress::returnKey)
    {
        auto* parent = getParentComponent();
        // Returning false lets the key travel on to the parent.
        if (! isEnabled() || (parent != nullptr && ! parent->isEnabled()))
            return false;
        click();
        return true;
    }
    if (code == KeyPress::tabKey)
    {
        // Shift alone reverses the direction; any other modifier still moves forward.
        moveKeyboardFocusToSibling (key.getModifiers() != ModifierKeys (ModifierKeys::shiftModifier));
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling (false);
        return true;
    }
    return false;
}

void XQVTextButton::focusGained (FocusChangeType)
{
    needsRedraw = true;
}

void XQVTextButton::focusLost (FocusChangeType)
{
    needsRedraw = true;
}

void XQVTextButton::resized()
{
    // The scale falls as the button grows, which keeps the bump near 5 pixels: 100 × 25 gives sqrt
    // (2500) = 50 and 5 / 50 = 0.1. A zero area gets no bump, as it would divide by zero.
    const float area = (float) getWidth() * (float) getHeight();
    editData()->bumpScale = area > 0.0f ? 5.0f / std::sqrt (area) : 0.0f;
}

bool XQVTextButton::updateFrame (bool force)
{
    // The exchange stands first so that the flag is cleared even when force is set.
    bool redraw = std::exchange (needsRedraw, false) || force;
    // A running animation has to keep asking for frames, since the painter moves it on as it
    // paints.
    for (const auto& a : painter->animations)
        redraw = redraw || a.active.load();

    auto& flash = painter->flashAnimation();
    if (flash.active.load())
    {
        // The opacity dips once per flash: 1 at level 0, 0.35 at level 0.5 and 1 again at level 1.
        const float c = std::cos (MathConstants<float>::pi * flash.level.load());
        editData()->flashAlpha = 0.35f + 0.65f * c * c;
        flashing = true;
        redraw = true;
    }
    else if (std::exchange (flashing, false))
    {
        // A flash stopped part-way must not leave the content dimmed.
        editData()->flashAlpha = 1.0f;
        redraw = true;
    }

    for (auto& a : painter->animations)
        acknowledgeAnimatedValue (a);

    if (redraw)
        markNeedsRedraw();
    return redraw;
}
}

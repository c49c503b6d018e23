/*
 * Turns presses, keys and menu picks into changes of one parameter's choice and paints the result.
 * A press runs through mouseDown and handlePress to stepByMouse or showChoiceMenu; a menu answers
 * later in onChoiceMenuResult, which writes the picked id minus one. A gesture opened by a mouse
 * or key step stays open until the matching release, so a momentary parameter's return to its
 * default falls inside it. Control and painter share the animations, slot 2 for the step pulse and
 * slot 4 for the arrow hover, and the atomic hoveredZone, which the control sets and the painter
 * reads.
 */
#include "framework/controls/XQVIndexedControl.h"

#include "framework/controls/XQVControlClock.h"
#include "framework/controls/XQVDrawableCustomComponent.h"
#include "framework/controls/XQVTypedEntry.h"
#include "framework/core/XQVParameterText.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "framework/editor/XQVLanguage.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
    constexpr int twoState = ParameterDefinition::controlTwoState, choiceButton = ParameterDefinition::controlIndexed,
                  dropDown = ParameterDefinition::controlIndexedAlt, arrowsAndMenu = ParameterDefinition::controlIndexedButtons;
    constexpr int shiftKey = ModifierKeys::shiftModifier, ctrlKey = ModifierKeys::ctrlModifier;
    // A hold longer than this gets a second pulse at the release, on top of the one its step
    // started. With the mouse this applies to momentary parameters, with the keyboard to any key
    // gesture.
    constexpr int64 pulseAfterMs = 250;
    // How soon after the last press a menu's dismissal can still count as the second half of a
    // double click.
    constexpr int64 resetWithinMs = 500;

    bool hasArrowZones (int kind) noexcept { return kind == dropDown || kind == arrowsAndMenu; }

    SkRect toSk (Rectangle<float> r) noexcept { return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

    uint8_t alphaOf (float a) noexcept
    {
        // Written as a negated comparison so that NaN also ends up as 0. In between, the value is
        // rounded: 0.5 gives 127.5 and so 128.
        if (! (a > 0.0f))
            return 0;
        if (a >= 1.0f)
            return 255;
        return (uint8_t) std::lround (a * 255.0f);
    }

    /** Every colour of the artwork in one colour, gradients dropped. */
    void recolour (XQDrawingGroup& group, uint32_t colour)
    {
        for (auto& e : group.elements)
        {
            // This test has to come before the shader is cleared: an element filled by a gradient
            // alone has fillColour 0 and would otherwise lose its fill. Elements with neither stay
            // unfilled.
            if (e.fillColour != 0 || e.graphics.fillShader != nullptr)
                e.fillColour = colour;
            e.graphics.fillShader = nullptr;
            if (e.stroke.present)
                e.stroke.colour = colour;
            if (e.shadow.present)
                e.shadow.colour = colour;
        }
    }
}

//==============================================================================
XQVIndexedControl::ControlPainter::ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue,
                                                   Rectangle<float> area)
    : Painter (owner, numAnimations, product, index, initialValue), valueRect (area)
{
    // The slot numbers are a contract with the handlers below, which restart slot 2 on a step and
    // slot 4 when the hovered arrow changes.
    animations[0].setDecayTime (250.0f);
    animations[2].setDecayTime (125.0f);
    animations[4].setDecayTime (250.0f);
}

XQVIndexedControl::ControlPainter::~ControlPainter() = default;

void XQVIndexedControl::ControlPainter::drawArrows (SkCanvas* canvas, Colour c)
{
    const int kind = definition.controlKind;
    const float x = valueRect.getX(), w = valueRect.getWidth();
    // Entry 0 is a filler so that zone numbers 1 and 2 index the arrays directly. A drop-down has
    // its arrows outside the value box, the other kind inside: for a box from x 20 to 80 they
    // start at 10 and 86, or at 24 and 72.
    const float boxes[3] = { 0.0f, kind == dropDown ? x - 10.0f : x + 4.0f, kind == dropDown ? x + w + 6.0f : x + w - 8.0f };
    static const char* glyphs[3] = { "", "\xee\xa0\x8c", "\xee\xa0\x8d" }; // U+E80C, U+E80D

    const auto& hover = animations[4];
    const bool running = hover.active.load() && hover.level.load() < 1.0f;
    const int hovered = hoveredZone.load();
    for (int zone : { 1, 2 })
    {
        const float target = hovered == zone ? 1.0f : 0.0f;
        auto& level = zoneLevels[zone];
        // Each frame shrinks the distance to the target by frameFactor: from 0 towards 1 with a
        // factor of 0.8, the level goes to 0.2, then 0.36. Once the animation has ended, the level
        // snaps to its target, so no remainder is left.
        level = running ? (level - target) * hover.frameFactor.load() + target : target;
        // An idle arrow keeps an alpha of 0.25 and a fully hovered one reaches 1.
        const auto colour = c.withAlpha (std::clamp (level * 0.75f + 0.25f, 0.0f, 1.0f));
        symbolPath (canvas, SkRect::MakeXYWH (boxes[zone], valueRect.getY(), 4.0f, valueRect.getHeight()), glyphs[zone], 18.0f,
                    colour.getARGB(), 1.0f + level * 0.5f);
    }
}

void XQVIndexedControl::ControlPainter::drawLabel (SkCanvas* canvas, int choice, Colour c)
{
    const auto& labels = definition.valueLabels;
    if (choice < 0 || (size_t) choice >= labels.size())
        return; // a product table without a label for the value: nothing to show

    // The layout is kept between frames and redone just when the choice or colour differs or no
    // layout exists, so a running pulse does not lay the text out again.
    if (choice != labelChoice || c.getARGB() != labelColour || ! labelText.isLaidOut())
    {
        labelChoice = choice;
        labelColour = c.getARGB();
        labelText.reset (true);
        labelText.setText (labels[(size_t) choice], XQVTextStyle (XQVTextRegular, 14.0f, labelColour, 1, 0xff111111));
        labelText.layout (valueRect.getWidth());
    }
    labelText.paint (canvas, toSk (valueRect));
}

void XQVIndexedControl::ControlPainter::paintControl (SkCanvas* canvas, const Data& d)
{
    const auto v = product.fromNormalised ((unsigned) definition.index, d.value);
    const int k = (int) product.roundToStep ((unsigned) definition.index, v, 0);
    // The exchange consumes the request, so the artwork is fetched once per redraw request and
    // reused by the frames between. The flag is cleared even when there is no drawing data.
    if (redraw.exchange (false) && drawing != nullptr)
        valueArtwork = drawing->paramStringTranslations (definition.index, k, d.language, d.theme);

    const auto c = parameterColour (definition, d.theme);
    const int kind = definition.controlKind;
    if (hasArrowZones (kind))
        drawArrows (canvas, c);

    // At rest e is 1 and f is 0. During a pulse f follows half a sine wave, so the box and artwork
    // swell and come back to their own size: at e = 0.5, f is 1 and the box grows by 3 on each
    // side.
    float e = 1.0f, f = 0.0f;
    const auto& pulse = animations[2];
    if (pulse.active.load())
    {
        e = pulse.level.load();
        f = std::sin (e * MathConstants<float>::pi);
    }

    const bool momentary = definition.momentary == 1;
    // g is how far the button looks switched on. Ordinary parameters jump between 0 and 1; a
    // momentary one fades with the pulse, so at e = 0.25 it stands at 0.5 on the way in and at
    // about 0.87 on the way out.
    float g = k != 0 ? 1.0f : 0.0f;
    if (momentary)
        g = k != 0 ? std::sqrt (e) : std::sqrt (1.0f - e);

    const auto grown = valueRect.expanded (3.0f * f);
    const auto box = SkRRect::MakeRectXY (SkRect::MakeXYWH (grown.getX(), grown.getY(), std::max (grown.getWidth(), 0.0f),
                                                            std::max (grown.getHeight(), 0.0f)),
                                          definition.cornerRadius, definition.cornerRadius);
    SkPaint fill;
    fill.setAntiAlias (true);
    SkPaint outline;
    outline.setAntiAlias (true);
    outline.setStyle (SkPaint::kStroke_Style);
    outline.setStrokeWidth (1.0f);
    const auto fillWith = [&] (Colour colour) { fill.setColor (colour.getARGB()); canvas->drawRRect (box, fill); };
    const auto outlineWith = [&] (Colour colour) { outline.setColor (colour.getARGB()); canvas->drawRRect (box, outline); };

    // Styles without a case draw no box, which leaves the arrows and the artwork or label.
    switch (definition.controlStyle)
    {
        case 1:
            if (momentary)
            {
                outlineWith (c.withAlpha ((uint8_t) 128));
                fillWith (c.withAlpha (alphaOf (0.3f * g)));
            }
            else if (kind == twoState)
            {
                fillWith (c.withAlpha (alphaOf (g)));
                // In this branch the parameter is not momentary, so g is exactly 0 or 1 and the
                // comparison is exact. The outline stands in for the fill while the button is off.
                if (g == 0.0f)
                    outlineWith (c.withAlpha ((uint8_t) 38));
            }
            else
            {
                outlineWith (c.withAlpha ((uint8_t) 128));
            }
            break;
        case 2:
            if (kind == twoState)
            {
                // Outline and fill cross-fade: at g = 0.5 the outline has an alpha of 0.25 and the
                // fill 0.5.
                outlineWith (c.withAlpha (alphaOf ((1.0f - g) * 0.5f)));
                fillWith (c.withAlpha (alphaOf (g)));
            }
            else
            {
                fillWith (c);
            }
            break;
        case 3:
        {
            fillWith (c);
            outline.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (0.5f)));
            outlineWith (Colours::black.withAlpha ((uint8_t) 43));
            break;
        }
        case 4:
            if (kind == twoState && g != 0.0f)
                fillWith (c.withAlpha (alphaOf (g)));
            break;
        case 8:
            if (kind == twoState)
                fillWith (g == 0.0f ? c : c.darker (0.4f));
            break;
        case 11:
            if (momentary)
            {
                outlineWith (c.withAlpha ((uint8_t) 64));
                fillWith (c.withAlpha (alphaOf (0.3f * g)));
            }
            break;
        default:
            break;
    }

    if (! valueArtwork.empty())
    {
        const auto b = valueArtwork.bounds();
        const float scale = 1.0f + 0.15f * f;
        const auto centre = valueRect.getCentre();
        const int saved = canvas->save();
        // Canvas transforms apply to the drawing in reverse order, so the artwork is first placed
        // in the middle of the box and then scaled about the box's centre. With the centre at 50
        // and a scale of 1.15, a point at 60 moves to 61.5.
        canvas->translate (centre.x, centre.y);
        canvas->scale (scale, scale);
        canvas->translate (-centre.x, -centre.y);
        canvas->translate (valueRect.getX() + (valueRect.getWidth() - b.getWidth()) / 2,
                           valueRect.getY() + (valueRect.getHeight() - b.getHeight()) / 2);
        // A full inactiveAlpha dims the artwork to 0.75, so it stays readable.
        valueArtwork.opacity = 1.0f - 0.25f * d.inactiveAlpha;
        valueArtwork.draw (canvas);
        canvas->restoreToCount (saved);
    }
    else
    {
        drawLabel (canvas, k, c);
    }
}

//==============================================================================
ControlOptions XQVIndexedControl::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    // This runs while the base class's constructor arguments are being made, before the definition
    // member exists, so the definition is looked up from the parameter and index.
    const auto& d = definitionFor (parameter, index);
    ControlOptions o;
    o.entryKind = d.momentary == 1 ? XQVTypedEntry::none : XQVTypedEntry::digits;
    o.wrapAround = true;
    o.gestureOnPress = false;
    o.invertWheel = true;
    o.ignoreKeyRepeat = true;
    addTapTempo (o, d, false);
    return o;
}

XQVIndexedControl::XQVIndexedControl (XQVAudioParameter* p, unsigned i)
    : XQVControl (p, i, optionsFor (p, i)),
      valueRect (definition.contentBounds)
{
    const auto& active = definition.contentBounds;
    // The anchor is never made visible; it supplies the screen area the menu is placed against. It
    // reaches 6 pixels beyond the box above and below, so a box at y 20 with height 18 gives an
    // anchor at 14 with height 30.
    menuAnchor.setBounds ((int) active.getX(), (int) active.getY() - 6, std::max ((int) active.getWidth(), 0), (int) active.getHeight() + 12);
    menuAnchor.setInterceptsMouseClicks (false, false);
    addChildComponent (menuAnchor);

    const float e = definition.controlKind == arrowsAndMenu ? 22.0f : 12.0f;
    const float height = definition.bounds.getHeight();
    // Both zones reach e pixels into the value box over the control's full height. With a box from
    // x 20 to 80 and e = 12, the left zone ends at 32 and the right one starts at 68.
    leftZone = { 0.0f, 0.0f, active.getX() + e, height };
    rightZone = { active.getRight() - e, 0.0f, active.getX() + e, height };

    // The first matching case wins. The last one draws the ring in closer when the control is less
    // than 10 pixels taller than its box; if none applies, the outset stays as it was.
    if (definition.controlStyle == 5)
        ringData->outset = 0.0f;
    else if (definition.controlStyle == 0 && definition.displayKind == ParameterDefinition::displayOnOff)
        ringData->outset = 1.0f;
    else if (definition.bounds.getHeight() - active.getHeight() < 10.0f)
        ringData->outset = 2.0f;

    presentMenu = [this] (const PopupMenu& menu, const PopupMenu::Options& options)
    {
        // forComponent holds the control through a safe pointer, so an answer arriving after its
        // deletion comes with a null pointer, which onChoiceMenuResult checks for.
        PopupMenu (menu).showMenuAsync (options, ModalCallbackFunction::forComponent (&XQVIndexedControl::onChoiceMenuResult, this));
    };

    indexedPainter = std::make_shared<ControlPainter> (getScaffold().get(), product, index, normalisedValue, valueRect);
    installPainter (indexedPainter);
    setFocusRing (valueRect, definition.cornerRadius, Painter::parameterColour (definition, painter->data.staging.theme).getARGB());

    finishConstruction();
}

XQVIndexedControl::~XQVIndexedControl() = default;

//==============================================================================
void XQVIndexedControl::stepUp (int request)
{
    // Mouse and key steps both pass through this override, so the pulse is started here once for
    // both. A menu pick is written directly and does not come this way.
    XQVControl::stepUp (request);
    restartAnimatedValue (painter->animations, 2);
}

void XQVIndexedControl::stepDown (int request)
{
    XQVControl::stepDown (request);
    restartAnimatedValue (painter->animations, 2);
}

void XQVIndexedControl::writeDefault()
{
    writePlain (product.parameterDefault (index));
}

void XQVIndexedControl::stepByMouse (bool up, const MouseEvent& e)
{
    // The gesture has to be open before the step writes the value; mouseUp closes it.
    beginMouseGesture();
    if (up)
        stepUp (keyboardModifiers (e.mods));
    else
        stepDown (keyboardModifiers (e.mods));
}

void XQVIndexedControl::mouseDown (const MouseEvent& e)
{
    // Whatever the press does, Shift or Ctrl held also hands it to the editor, which
    // copies the value across the control's link group.
    struct LinkGroupForward
    {
        XQVIndexedControl& c;
        const MouseEvent& event;
        // Runs as mouseDown returns, after handlePress, so the editor is called once the press has
        // done its work, whichever branch handled it.
        ~LinkGroupForward()
        {
            const auto& group = c.definition.noteDivision;
            // A definition with all three numbers at zero belongs to no link group, and its
            // presses are not forwarded.
            const bool linked = group.feel != 0 || group.line != 0 || group.column != 0;
            const auto held = ModifierKeys::currentModifiers;
            if (linked && ! c.isMomentary() && (held.isShiftDown() || held.isCtrlDown()))
                if (auto* parent = c.getParentComponent())
                    parent->mouseDown (event);
        }
    } forward { *this, e };

    handlePress (e);
}

void XQVIndexedControl::handlePress (const MouseEvent& e)
{
    // A press taken by beginDrag is not offered to handleModifierClick, and one taken by either
    // neither steps the value nor opens the menu.
    if (beginDrag (e) || handleModifierClick (e))
        return;

    const auto p = e.position;
    const int kind = definition.controlKind;

    if (kind == choiceButton && definition.controlStyle == 0)
    {
        stepByMouse (true, e);
        return;
    }

    if (kind == choiceButton)
    {
        // The hit test follows the rounded outline, so a press in a cut-off corner does not count
        // as inside and falls through to the left or right half test below.
        Path shape;
        shape.addRoundedRectangle (valueRect, definition.cornerRadius);
        if (shape.contains (p, 1.0f))
        {
            stepByMouse (true, e);
            return;
        }
    }

    if (kind == twoState || kind == choiceButton)
    {
        // The middle is cut to a whole pixel: a box at x 10 with width 45 has its middle at 32.5,
        // taken as 32. A press at 32.4 steps up, one at exactly 32 steps down.
        stepByMouse ((float) (int) (valueRect.getX() + valueRect.getWidth() / 2.0f) < p.x, e);
        return;
    }

    if (hasArrowZones (kind))
    {
        // The right zone is tested first here and in mouseMove, so where the zones overlap on a
        // narrow box, the highlighted arrow and the step taken agree.
        if (rightZone.contains (p))
            stepByMouse (true, e);
        else if (leftZone.contains (p))
            stepByMouse (false, e);
        else
        {
            // A press outside both zones can still find an old highlight set; it is cleared before
            // the menu opens, and the fade starts just when there was one.
            if (indexedPainter->hoveredZone.exchange (0) != 0)
                restartAnimatedValue (painter->animations, 4);
            showChoiceMenu();
        }
    }
}

void XQVIndexedControl::mouseUp (const MouseEvent& e)
{
    if (dragging && isMomentary() && ! e.mods.isShiftDown())
    {
        if (e.eventTime.toMilliseconds() - lastPressTime > pulseAfterMs)
            restartAnimatedValue (painter->animations, 2);
        // Written before endMouseGesture, so that the press and the return to the default form one
        // gesture.
        writeDefault();
    }
    endMouseGesture();
    XQVControl::mouseUp (e);
}

//==============================================================================
bool XQVIndexedControl::keyDown (const HeldKey& k)
{
    const int kind = definition.controlKind;
    // Return is taken here just while no typed text is waiting; otherwise it goes to the base
    // class along with the other keys.
    if (k.key.getKeyCode() == KeyPress::returnKey && entryText.isEmpty()
        && (options.entryKind == XQVTypedEntry::none || options.entryKind == XQVTypedEntry::digits))
    {
        // With two choices and no arrow zones a single step does what a menu would, so Return
        // steps at once. The gesture it opens is closed in keyUp.
        if (! hasArrowZones (kind) && definition.numSteps == 2.0f)
        {
            beginKeyGesture();
            stepUp (0);
            return true;
        }
        // With a menu already open, Return goes on to the base class instead of opening another.
        if (openMenuCount < 1)
        {
            showChoiceMenu();
            return true;
        }
    }
    return XQVControl::keyDown (k);
}

void XQVIndexedControl::keyStep (const HeldKey& k)
{
    // Auto-repeat sends many key-downs but one key-up, so just the first opens a gesture;
    // otherwise keyUp's single endKeyGesture would leave some open.
    if (! k.repeat)
        beginKeyGesture();
    const int code = k.key.getKeyCode();
    const int request = keyboardModifiers (k.key.getModifiers());
    // Up means the previous choice, matching a menu that lists choice 0 at the top: from choice 3,
    // Up leads to 2 and Down to 4.
    if (code == KeyPress::leftKey || code == KeyPress::upKey)
        stepDown (request);
    else
        stepUp (request);
}

bool XQVIndexedControl::keyUp (const HeldKey& k)
{
    // Without an open key gesture there is nothing to finish here: no default to restore and no
    // pulse to show.
    if (openKeyGestures <= 0)
        return XQVControl::keyUp (k);

    if (isMomentary() && ! k.key.getModifiers().isShiftDown())
        writeDefault();
    endKeyGesture();
    if (k.eventTime - k.pressTime > pulseAfterMs)
        restartAnimatedValue (painter->animations, 2);
    return true;
}

//==============================================================================
void XQVIndexedControl::setHoveredItem (float x)
{
    const auto& labels = definition.fullValueLabels;
    if (labels.empty())
        return;
    // The range is checked before the cast to an index, so negative values, NaN and values past
    // the last label fall back to the parameter's name.
    if (itemHovered && x >= 0.0f && x < (float) labels.size())
        setTooltipText (String::fromUTF8 (labels[(size_t) x]));
    else
        setTooltipText (String::fromUTF8 (definition.displayName));
}

void XQVIndexedControl::refreshSelection()
{
    setHoveredItem (product.fromNormalisedRounded (index, normalisedValue));
    // An open menu is replaced by a new one, so that its tick follows the changed value.
    if (openMenuCount > 0)
        showChoiceMenu();
}

void XQVIndexedControl::mouseMove (const MouseEvent& e)
{
    const auto p = e.position;
    if (hasArrowZones (definition.controlKind))
    {
        const int zone = rightZone.contains (p) ? 2 : (leftZone.contains (p) ? 1 : 0);
        // The exchange reports the previous zone, so the fade restarts on a change of zone and not
        // on every move inside one.
        if (indexedPainter->hoveredZone.exchange (zone) != zone)
            restartAnimatedValue (painter->animations, 4);
    }

    if (valueRect.contains (p))
    {
        if (! itemHovered)
        {
            // Has to be set before the call below, because setHoveredItem reads it to choose
            // between the choice's label and the parameter's name.
            itemHovered = true;
            setHoveredItem (product.fromNormalisedRounded (index, normalisedValue));
        }
    }
    else if (itemHovered)
    {
        itemHovered = false;
        setTooltipText (String::fromUTF8 (definition.displayName));
    }

    XQVControl::mouseMove (e);
}

void XQVIndexedControl::mouseExit (const MouseEvent& e)
{
    if (itemHovered)
    {
        itemHovered = false;
        setTooltipText (String::fromUTF8 (definition.displayName));
    }
    if (indexedPainter->hoveredZone.exchange (0) != 0)
        restartAnimatedValue (painter->animations, 4);
    XQVControl::mouseExit (e);
}

//==============================================================================
PopupMenu XQVIndexedControl::buildChoiceMenu()
{
    PopupMenu menu;
    // Ids are shifted by one because a menu result of 0 means dismissed: choice 0 has id 1.
    const int current = (int) product.fromNormalisedRounded (index, normalisedValue) + 1;
    const auto& d = painter->data.staging;
    const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) d.language);
    const auto& refused = definition.choiceFlags;
    const uint32_t artColour = findColour (foregroundColourId);

    const int last = (int) product.parameterMaximum (index);
    for (int i = 0; i <= last; ++i)
    {
        // The flag list may be shorter than the list of choices; a choice past its end counts as
        // not refused.
        if ((size_t) i < refused.size() && refused[(size_t) i])
            continue;

        const bool enabled = parameter->isValueAllowed ((float) i);
        auto art = drawing != nullptr ? drawing->paramStringTranslations ((int) index, i, d.language, d.theme) : XQDrawingGroup {};
        if (! art.empty() && definition.menuUsesPaletteColour)
        {
            recolour (art, artColour);
            PopupMenu::Item item;
            item.itemID = i + 1;
            item.isEnabled = enabled;
            item.isTicked = i + 1 == current;
            // The item's customComponent is a reference-counted pointer, so it takes ownership of
            // the new component.
            item.customComponent = new XQVDrawableCustomComponent (item, art);
            menu.addItem (std::move (item));
        }
        else
        {
            menu.addItem (i + 1, formatParameterValue (product, index, (float) i, true, code, 0).first, enabled, i + 1 == current);
        }
    }
    return menu;
}

void XQVIndexedControl::showChoiceMenu()
{
    auto menu = buildChoiceMenu();
    const int current = (int) product.fromNormalisedRounded (index, normalisedValue) + 1;
    const auto area = menuAnchor.getScreenBounds();

    PopupMenu::dismissAllActiveMenus();
    // These two times are the state before the menu; onChoiceMenuResult compares against them to
    // tell whether a later press closed the menu and whether this control received it.
    mouseDownWhenMenuOpened = Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
    pressTimeWhenMenuOpened = lastPressTime;
    menuOpen = true;
    menuOpenSignal.emit (true);

    // Counted before presentMenu runs, so that a replacement that answers at once still finds its
    // menu in the count.
    ++openMenuCount;
    presentMenu (menu, PopupMenu::Options()
                           .withTargetComponent (this)
                           .withTargetScreenArea (area)
                           .withMinimumWidth ((int) definition.contentBounds.getWidth())
                           .withMaximumNumColumns (1)
                           .withStandardItemHeight (22)
                           .withInitiallySelectedItem (current));
    textDirty = true;
}

bool XQVIndexedControl::menuDismissedByClickHere() const
{
    const auto& mouse = Desktop::getInstance().getMainMouseSource();
    // A press time other than the one saved at opening means the mouse has been pressed since; the
    // position then tells whether that was over this control.
    return mouse.getLastMouseDownTime() != mouseDownWhenMenuOpened
        && getScreenBounds().toFloat().contains (mouse.getLastMouseDownPosition());
}

void XQVIndexedControl::onChoiceMenuResult (int result, XQVIndexedControl* c)
{
    if (c == nullptr)
        return;
    if (result > 0)
    {
        // The pick is written inside a mouse gesture of its own. Id 1 writes choice 0.
        c->parameter->beginGesture (XQVAudioParameter::gestureMouse);
        XQVAudioParameter::GestureGuard guard (*c->parameter, XQVAudioParameter::gestureMouse);
        c->writePlain ((float) (result - 1));
    }
    else if (result == 0 && c->keyboardFocusMode == 0 && c->lastPressTime == c->pressTimeWhenMenuOpened
             && XQVControlClock::wallMilliseconds() - c->lastPressTime < resetWithinMs && c->menuDismissedByClickHere())
    {
        // A quick second click on the control that closes its menu is a double-click
        // reset; Escape, or a click elsewhere, changes nothing. A click that the control
        // itself received has done its own work (the double-click reset, a new menu).
        c->resetToDefault();
    }

    // The check keeps an answer without a counted menu from taking the count below zero.
    if (c->openMenuCount > 0)
        --c->openMenuCount;
    // Replacing an open menu raises the count from 1 to 2, and the old menu's dismissal brings it
    // back to 1 without a signal. Listeners hear false when the last menu has answered.
    if (c->openMenuCount == 0)
    {
        c->menuOpen = false;
        c->menuOpenSignal.emit (false);
    }
    c->textDirty = true;
}
}

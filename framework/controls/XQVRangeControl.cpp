/*
 * Joins two sliders on one track into a single range control and draws the bar between their
 * thumbs. Slider signals, presses and language changes set the atomic needsRedraw flag; the next
 * updateFrame clears it, updates both sliders and writes the thumb centres, bar and colours into
 * the painter's data mover. Painter::paint works from that published record and the low slider's
 * painter, not from the sliders themselves. Arrow keys step both sliders together, while Tab moves
 * the focus into one of them.
 */
#include "framework/controls/XQVRangeControl.h"

#include "framework/core/XQVHelpers.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    /** While the range control holds the focus, Tab walks its two sliders. */
    class SliderTraverser final : public ComponentTraverser
    {
    public:
        SliderTraverser (Component& l, Component& h) : low (l), high (h) {}

        Component* getDefaultComponent (Component*) override { return usable (low); }
        // Tab from the range control lands on the high slider, Shift+Tab or a backtick on the low
        // one. The argument can be ignored because this traverser is handed out only while the
        // range control itself has the focus.
        Component* getNextComponent (Component*) override { return usable (high); }
        Component* getPreviousComponent (Component*) override { return usable (low); }

        std::vector<Component*> getAllComponents (Component*) override
        {
            std::vector<Component*> all;
            for (auto* c : { &low, &high })
                if (usable (*c) != nullptr)
                    all.push_back (c);
            return all;
        }

    private:
        // A slider that is disabled or does not want the keyboard focus comes back as null, and
        // getAllComponents leaves it out.
        static Component* usable (Component& c) { return c.getWantsKeyboardFocus() && c.isEnabled() ? &c : nullptr; }

        Component& low;
        Component& high;
    };

    uint32_t withAlpha (Colour c, uint8_t alpha) { return c.withAlpha (alpha).getARGB(); }
}

//==============================================================================
XQVRangeControl::Painter::Painter (Scaffold* owner, std::shared_ptr<XQVControl::Painter> low)
    : PainterBase (owner, 0), lowPainter (std::move (low))
{
    data.commit();
}

XQVRangeControl::Painter::~Painter() = default;

void XQVRangeControl::Painter::paint (SkCanvas* canvas)
{
    const auto [record, status] = data.read();
    if (record == nullptr)
        return;
    const auto& d = *record;

    if (lowPainter != nullptr)
    {
        // Only the language, theme and hover markers are filled in, as updateFrame copied them
        // from the low slider; the other fields keep their defaults.
        XQVControl::Painter::Data artwork;
        artwork.language = d.language;
        artwork.theme = d.theme;
        artwork.hoverMarkers = d.hoverMarkers;
        lowPainter->drawText (canvas, artwork);
    }

    const auto colour = Colour (d.colour);
    const auto& bar = d.bar; // left, top, right, bottom in x, y, width, height
    const float left = bar.getX(), top = bar.getY(), right = bar.getWidth(), bottom = bar.getHeight();

    SkPaint fill;
    fill.setAntiAlias (true);
    fill.setColor (withAlpha (colour.overlaidWith (Colours::white.withAlpha ((uint8_t) 128)), 64));
    canvas->drawRect (SkRect::MakeLTRB (left, top, right, bottom), fill);

    SkPaint edge;
    edge.setAntiAlias (true);
    edge.setStyle (SkPaint::kStroke_Style);
    // Skia draws a zero stroke width as a hairline, one device pixel wide at any canvas scale.
    edge.setStrokeWidth (0.0f);
    edge.setColor (withAlpha (colour.overlaidWith (Colours::white.withAlpha ((uint8_t) 64)), 89));
    canvas->drawLine (left, top, right, top, edge);
    canvas->drawLine (left, bottom, right, bottom, edge);

    SkPaint connector;
    connector.setAntiAlias (true);
    connector.setStyle (SkPaint::kStroke_Style);
    connector.setStrokeWidth (2.0f);
    connector.setColor (colour.overlaidWith (Colour (0xff808080).withAlpha ((uint8_t) 89)).getARGB());
    // The bar's left and right are the thumbs' own x positions, so both connectors are vertical.
    // The low one starts half a unit past the bottom edge and the high one half a unit past the
    // top edge, each crossing the bar to its thumb.
    canvas->drawLine (left, bottom + 0.5f, d.lowCentre.x, d.lowCentre.y, connector);
    canvas->drawLine (right, top - 0.5f, d.highCentre.x, d.highCentre.y, connector);
}

//==============================================================================
XQVRangeControl::XQVRangeControl (XQVAudioParameter* first, unsigned i, XQVAudioParameter* second, unsigned j)
    : XQVFocusRing ((int) i),
      XQVKeyHandler (static_cast<Component&> (*this))
{
    // This check has to come before the sliders are made, since both parameters are dereferenced
    // there for their content sizes.
    if (first == nullptr || second == nullptr)
        throw std::invalid_argument ("XQVControl: no parameter to bind");
    lowSlider = std::make_shared<XQVSlider> (first, i, 1, first->getProduct().definition (i).contentSize);
    highSlider = std::make_shared<XQVSlider> (second, j, 2, second->getProduct().definition (j).contentSize);

    addKeyListener (this);
    ignoreKeyRepeat = lowSlider->getOptions().ignoreKeyRepeat;
    ringData->outset = 2.5f;

    addAndMakeVisible (*lowSlider);
    addAndMakeVisible (*highSlider);

    for (auto* s : { lowSlider.get(), highSlider.get() })
    {
        s->positionChangedSignal.connect (this, [this] { needsRedraw = true; });
        s->enablementSignal.connect (this, [this] { updateClickInterception(); });
    }
    updateClickInterception();

    // Presses on the bar reach both sliders, which then drag together.
    addMouseListener (lowSlider.get(), false);
    addMouseListener (highSlider.get(), false);

    setWantsKeyboardFocus (true);

    // Needs the low slider's painter, so the sliders come first; updateFrame writes into this
    // painter's data, so the forced first frame comes last.
    painter = std::make_shared<Painter> (getScaffold().get(), lowSlider->getPainter());
    setPainter (painter);
    updateFrame (true);
}

XQVRangeControl::~XQVRangeControl()
{
    // The members are destroyed only after this body, so both sliders still exist while their raw
    // pointers are taken off the listener list.
    removeKeyListener (this);
    removeMouseListener (lowSlider.get());
    removeMouseListener (highSlider.get());
}

void XQVRangeControl::updateClickInterception()
{
    const auto enabledWithParents = [] (Component& c) { return c.isEnabled() && (c.getParentComponent() == nullptr || c.getParentComponent()->isEnabled()); };
    // One disabled slider, or a disabled range control as their parent, turns clicks off for the
    // bar and for both sliders, so they pass to what lies beneath.
    const bool both = enabledWithParents (*lowSlider) && enabledWithParents (*highSlider);
    setInterceptsMouseClicks (both, both);
}

void XQVRangeControl::resized()
{
    const auto& track = lowSlider->getGeometry().trackRect;
    // The track's middle splits the height: with a track at y 10, 6 high, m is 13, so in a control
    // 30 high the low slider covers 0 to 13 and the high one 13 to 30. The max calls keep a height
    // from going negative.
    const int m = (int) (track.getY() + track.getHeight() / 2.0f);
    lowSlider->setBounds (0, 0, getWidth(), std::max (m, 0));
    highSlider->setBounds (0, m, getWidth(), std::max (getHeight() - m, 0));
}

void XQVRangeControl::setLanguage (const XQVControl::LanguageSettings& settings)
{
    lowSlider->setLanguage (settings);
    highSlider->setLanguage (settings);
    needsRedraw = true;
}

void XQVRangeControl::mouseDown (const MouseEvent& e)
{
    // A right press belongs to the parent and leaves the pressed flag as it was.
    if (e.mods.isRightButtonDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (e);
        return;
    }
    if (! pressed.exchange (true))
        needsRedraw = true;
}

void XQVRangeControl::mouseUp (const MouseEvent&)
{
    if (pressed.exchange (false))
        needsRedraw = true;
}

bool XQVRangeControl::keyDown (const HeldKey& k)
{
    const int code = k.key.getKeyCode();
    if (code == KeyPress::escapeKey)
    {
        releaseEditorFocus (this);
        return true;
    }
    if (code == KeyPress::leftKey || code == KeyPress::upKey || code == KeyPress::rightKey || code == KeyPress::downKey)
    {
        lowSlider->keyStep (k);
        highSlider->keyStep (k);
        return true;
    }
    if (code == KeyPress::tabKey)
    {
        moveKeyboardFocusToSibling (! k.key.getModifiers().isShiftDown());
        return true;
    }
    if (k.key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling (false);
        return true;
    }
    return false;
}

bool XQVRangeControl::keyUp (const HeldKey& k)
{
    // Both releases are stored before they are combined; calling them inside the || would skip the
    // high slider whenever the low one returned true.
    const bool low = lowSlider->keyUp (k);
    const bool high = highSlider->keyUp (k);
    return low || high;
}

std::unique_ptr<ComponentTraverser> XQVRangeControl::createKeyboardFocusTraverser()
{
    if (hasKeyboardFocus (false))
        return std::make_unique<SliderTraverser> (*lowSlider, *highSlider);
    return Component::createKeyboardFocusTraverser();
}

void XQVRangeControl::focusGained (FocusChangeType cause)
{
    // A focus that comes from a direct grab, not from a click or Tab, is answered with the same
    // release as Escape.
    if (cause == focusChangedDirectly)
        releaseEditorFocus (this);
}

void XQVRangeControl::focusLost (FocusChangeType)
{
    // Arrows held while the focus goes leave no gesture open on either parameter.
    clearHeldKeys();
    lowSlider->endAllKeyGestures();
    highSlider->endAllKeyGestures();
    needsRedraw = true;
}

bool XQVRangeControl::updateFrame (bool force)
{
    const bool f = force || hasKeyboardFocus (false);
    // The flag is cleared before the sliders update, so a position change they signal meanwhile
    // stays set for the next frame. Holding the focus forces a redraw on each call.
    bool redraw = needsRedraw.exchange (false) || f;
    const bool low = lowSlider->updateFrame (f);
    const bool high = highSlider->updateFrame (f);
    redraw = redraw || low || high;

    const auto& lowData = lowSlider->getPainter()->data.staging;
    if (redraw)
    {
        const auto a = lowSlider->thumbCentre(), b = highSlider->thumbCentre();
        const auto& track = lowSlider->getGeometry().trackRect;
        const float c = track.getY() + track.getHeight() / 2.0f;
        const float h = lowSlider->getGeometry().barHeight;
        const auto colour = XQVControl::Painter::parameterColour (lowSlider->getDefinition(), lowData.theme);
        {
            auto d = editPainterData (painter->data);
            d->lowCentre = a;
            d->highCentre = b;
            // Stored as edges, not as a size: thumbs at x 20 and 80 with c = 13 and h = 4 give 20,
            // 11, 80, 15. The focus ring below takes a real width, here 60, and is hidden when the
            // thumbs meet or cross.
            d->bar = { a.x, c - h / 2.0f, b.x, c + h / 2.0f };
            d->colour = colour.getARGB();
            d->language = lowData.language;
            d->theme = lowData.theme;
            d->hoverMarkers = lowData.hoverMarkers;
        }
        if (b.x - a.x > 0.0f)
            setFocusRing ({ a.x, c - h / 2.0f, b.x - a.x, h }, 0.0f, colour.getARGB());
        else
            ringData->visible = false;
    }

    // Rounded down to a 255th, the step in which a Component keeps its alpha, so the comparison
    // can match and setAlpha is not repeated. An inactiveAlpha of 0.5 gives 0.7, then 178 / 255.
    const auto alpha = (float) std::clamp ((int) ((1.0f - 0.6f * lowData.inactiveAlpha) * 255.0f), 0, 255) / 255.0f;
    if (getAlpha() != alpha)
        setAlpha (alpha);

    if (redraw)
        markNeedsRedraw();
    return redraw;
}
}

#include "framework/presets/XQVHeaderElement.h"

#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    constexpr float lineWidth = 3.0f;
    constexpr uint32_t secondColour = 0xff111111;

    uint32_t brightened (const XQVSkiaComponent::Scaffold& s, uint32_t colour, float amount)
    {
        return s.lookAndFeel != nullptr ? s.lookAndFeel->adjustBrightness (colour, amount) : colour;
    }
}

//==============================================================================
XQVHeaderElement::DraggableElement::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVHeaderElement::DraggableElement::Painter::~Painter() = default;

void XQVHeaderElement::DraggableElement::Painter::paint (SkCanvas* canvas)
{
    if (! visible.load())
        return;
    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();
    // The whole stroke stays inside the layer, also at its top and bottom edges.
    const float half = lineWidth / 2;
    const float y = H >= lineWidth ? std::clamp ((float) linePosition.load(), half, H - half) : (float) linePosition.load();
    SkPaint line;
    line.setAntiAlias (true);
    line.setStyle (SkPaint::kStroke_Style);
    line.setStrokeWidth (lineWidth);
    line.setColor (scaffold->findColour (accentColourId));
    canvas->drawLine (0, y, W, y, line);
}

XQVHeaderElement::DraggableElement::DraggableElement (std::vector<std::shared_ptr<XQVPresetElement>> r)
    : rows (std::move (r)), painter (std::make_shared<Painter> (getScaffold().get()))
{
    setPainter (painter);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

XQVHeaderElement::DraggableElement::~DraggableElement() = default;

void XQVHeaderElement::DraggableElement::startDrag (unsigned row)
{
    if (row >= rows.size() || rows.size() < 2)
        return;
    dragRow = row;
    dragging = true;
    setVisible (true);
}

std::optional<unsigned> XQVHeaderElement::DraggableElement::findDropIndex() const
{
    if (dragRow >= rows.size())
        return std::nullopt;
    const int d = dragOffset.y;
    const int probe = rows[dragRow]->getY() + d;
    for (unsigned i = 0; i < rows.size(); ++i)
    {
        const int mid = rows[i]->getY() + rows[i]->getHeight() / 2;
        if (probe > mid)
            continue;
        const unsigned candidate = d >= 0 ? i + 1 : i;
        if (candidate < dragRow)
            return candidate;
        if (candidate == dragRow || candidate == dragRow + 1)
            return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

void XQVHeaderElement::DraggableElement::updateDropIndicator()
{
    if (const auto p = findDropIndex())
    {
        painter->linePosition = *p < rows.size() ? rows[*p]->getY() - getY() : getHeight();
        painter->visible = true;
    }
    else
    {
        painter->visible = false;
    }
    markNeedsRedraw();
}

void XQVHeaderElement::DraggableElement::reset()
{
    setVisible (false);
    dragging = false;
    dragRow = 0;
    dragOffset = {};
    painter->visible = false;
    markNeedsRedraw();
}

//==============================================================================
XQVHeaderElement::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVHeaderElement::Painter::~Painter() = default;

void XQVHeaderElement::Painter::paint (SkCanvas* canvas)
{
    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();
    const auto base = scaffold->findColour (panelColourId);
    const auto c1 = brightened (*scaffold, base, 0.1f), c2 = brightened (*scaffold, base, 0.15f),
               c3 = brightened (*scaffold, base, 0.25f);

    const SkPoint ends[2] = { { 0, 0 }, { 0, (float) bandHeight } };
    const SkColor colours[2] = { c1, c2 };
    SkPaint band;
    band.setShader (SkGradientShader::MakeLinear (ends, colours, nullptr, 2, SkTileMode::kClamp));
    canvas->drawRect (SkRect::MakeWH (W, (float) bandHeight), band);

    SkPaint line;
    line.setColor (c3);
    if (! last.load())
        canvas->drawRect (SkRect::MakeLTRB (0, H - 1, W, H), line);
    if (expanded.load())
        canvas->drawRect (SkRect::MakeLTRB (0, (float) bandHeight, W, (float) bandHeight + 1), line);

    if (! name.text.empty())
    {
        const auto area = SkRect::MakeXYWH (20, 0, W + 20, (float) bandHeight);
        name.draw (canvas, name.alignedOrigin (area, 1), SkRect::MakeEmpty());
    }
}

//==============================================================================
XQVHeaderElement::XQVHeaderElement (unsigned index, std::shared_ptr<XQVPresetController> c)
    : controller (std::move (c)), sectionIndex (index)
{
    const auto& sections = controller->sections;
    const bool known = index < sections.size();
    factory = known && sections[index].kind == 0;

    painter = std::make_shared<Painter> (getScaffold().get());
    firstPreset = known ? (int) sections[index].firstPreset : 0;

    if (known)
    {
        const auto& section = sections[index];
        for (unsigned k = 0; k < section.numPresets; ++k)
        {
            const auto presetIndex = section.firstPreset + k;
            const auto preset = controller->getPreset (presetIndex);
            if (! preset.isValid())
                break;
            auto row = std::make_shared<XQVPresetElement> ((int) presetIndex, *preset, controller);
            row->mouseSignal.connect (this, &XQVHeaderElement::handleRowMouse);
            rows.push_back (row);
        }
    }
    for (auto& row : rows)
        addChild (row, true);

    dragLayer = std::make_unique<DraggableElement> (rows);

    // Shaped before the painter reaches the render thread.
    painter->name.setText (known ? sections[index].name.toStdString() : std::string(),
                           XQVTextStyle (0, 14.0f, findColour (foregroundColourId), 0, secondColour, 0), { 0, 0 });
    setPainter (painter);

    const auto fg = findColour (foregroundColourId);
    toggle.setStateText (0, String::fromUTF8 (closedGlyph), XQVTextStyle (3, 13.0f, fg, 1, secondColour, 0));
    toggle.setStateText (1, String::fromUTF8 (openGlyph), XQVTextStyle (3, 13.0f, fg, 1, secondColour, 0));
    toggle.setWantsKeyboardFocus (false);
    toggle.cyclesOnClick = false;
    toggle.setBounds (0, 0, bandHeight, bandHeight);
    toggle.getScaffold()->setColour (2, 0x00000000);
    toggle.getScaffold()->setColour (4, 0x00000000);
    toggle.clickedSignal.connect (this, [this] (unsigned, unsigned)
    {
        toggleExpanded();
        // The toggle takes no focus and hands it to the editor: the section keeps it, so
        // the arrow keys go on working in the list.
        if (isShowing())
            grabKeyboardFocus();
    });
    toggle.setVisible (true);
    addChildComponent (toggle);

    setExpanded (known && sections[index].expanded);
    controller->sectionExpanded.connect (this, &XQVHeaderElement::onSectionExpanded);
    painter->last = known && index + 1 == sections.size();

    if (! factory)
        addChildComponent (*dragLayer);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

XQVHeaderElement::~XQVHeaderElement()
{
    removeAllChildren();
}

bool XQVHeaderElement::isExpanded() const
{
    return painter->expanded.load();
}

void XQVHeaderElement::mouseDown (const MouseEvent&)
{
    toggleExpanded();
}

void XQVHeaderElement::toggleExpanded()
{
    auto& sections = controller->sections;
    if (sectionIndex >= sections.size())
    {
        setExpanded (false);
        return;
    }
    sections[sectionIndex].expanded = ! sections[sectionIndex].expanded;
    setExpanded (sections[sectionIndex].expanded);
    markNeedsRedraw();
}

void XQVHeaderElement::onSectionExpanded (unsigned index)
{
    if (index == sectionIndex && index < controller->sections.size())
        setExpanded (controller->sections[index].expanded);
}

void XQVHeaderElement::setExpanded (bool e)
{
    for (auto& row : rows)
        row->setVisible (e);
    const int height = e && ! rows.empty() ? rows.back()->getBottom() : bandHeight;
    setSize (getWidth(), height);
    toggle.setState (e ? 1u : 0u, false);
    painter->expanded = e;
    markNeedsRedraw();
    sizeChangedSignal();
}

void XQVHeaderElement::resized()
{
    int y = bandHeight + 1;
    for (auto& row : rows)
    {
        row->setTopLeftPosition (0, y);
        y += row->getHeight();
    }
    dragLayer->setBounds (0, bandHeight, getWidth(), std::max (0, getHeight() - bandHeight));
}

bool XQVHeaderElement::updateFrame (bool force)
{
    const bool a = XQVMetaComponent::updateFrame (force);
    const bool b = toggle.updateFrame (force);
    return a || b;
}

void XQVHeaderElement::handleRowMouse (std::string uuid, const MouseEvent& e, bool isMouseUp)
{
    if (isMouseUp)
    {
        if (! factory && dragLayer->isDragging())
            drop();
        dragLayer->reset();
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        menuRequestSignal (uuid);
        return;
    }

    try
    {
        controller->selectPresetByUuid (uuid);
    }
    catch (const std::exception&)
    {
        // A click between a reload and the list's rebuild may name a preset that is gone.
        return;
    }

    if (factory || ! e.mouseWasDraggedSinceMouseDown())
        return;

    if (! dragLayer->isDragging())
    {
        for (unsigned i = 0; i < rows.size(); ++i)
            if (rows[i]->getPreset().uuid.toStdString() == uuid)
                dragLayer->startDrag (i);
        if (! dragLayer->isDragging())
            return;
    }
    dragLayer->setDragOffset ({ 0, roundToInt (e.position.y - e.mouseDownPosition.y) });
    dragLayer->updateDropIndicator();
}

void XQVHeaderElement::drop()
{
    const auto p = dragLayer->findDropIndex();
    const auto row = dragLayer->getDragRow();
    if (! p.has_value() || row >= rows.size())
        return;

    // By neighbour: the rows shown may skip presets of the file (those made for other
    // channel layouts), so a position among them is not one in the file.
    const auto uuid = rows[row]->getPreset().uuid;
    const auto before = *p < rows.size() ? rows[*p]->getPreset().uuid : String();
    try
    {
        controller->moveUserPresetBefore (uuid, before);
    }
    catch (const std::exception& failure)
    {
        failureSignal (String::fromUTF8 (failure.what()));
    }
}
}

/*
 * Runs the message-thread half of a widget that is drawn by a painter instead of JUCE's paint.
 * Painters and redraw requests are published through atomics in a shared scaffold, so the thread
 * that draws takes no lock to read them. collectRenderItems and makeRenderItem call each other to
 * walk the component tree and copy geometry, focus and opacity into nested render items. Each item
 * shares ownership of its scaffold, which can therefore outlive the widget.
 */
#include "framework/drawing/XQVSkiaComponent.h"

#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace juce
{
XQVSkiaComponent::PainterBase::PainterBase (Scaffold* owner, int numAnimations)
    : animations (makeAnimatedValues (numAnimations)), scaffold (owner)
{
}

XQVSkiaComponent::PainterBase::~PainterBase() = default;

XQVSkiaComponent::XQVSkiaComponent() : scaffold (std::make_shared<Scaffold>())
{
    setOpaque (true);
}

XQVSkiaComponent::~XQVSkiaComponent()
{
    scaffold.reset();
}

void XQVSkiaComponent::visibilityChanged()
{
    markNeedsRedraw();
}

void XQVSkiaComponent::alphaChanged()
{
    // Opacity reaches the screen through the next snapshot, not through JUCE.
    markNeedsRedraw();
}

void XQVSkiaComponent::setPainter (std::shared_ptr<PainterBase> painter)
{
    scaffold->setPainter (std::move (painter));
}

void XQVSkiaComponent::markNeedsRedraw() noexcept
{
    scaffold->redrawRequested.exchange (true);
}

uint32_t XQVSkiaComponent::findColour (int colourId) const
{
    return scaffold->findColour (colourId);
}

//==============================================================================
XQVSkiaComponent::Scaffold::Scaffold() : lookAndFeel (XQVLookAndFeelWrapper::get())
{
}

void XQVSkiaComponent::Scaffold::setPainter (std::shared_ptr<PainterBase> newPainter)
{
    // The painter is swapped before the flag is raised, so a render pass that consumes the request
    // already finds the new one. A pass still painting the old one holds its own reference, so the
    // reset cannot destroy it midway.
    auto previous = painter.exchange (std::move (newPainter));
    redrawRequested.exchange (true);
    previous.reset();
}

uint32_t XQVSkiaComponent::Scaffold::findColour (int id) const
{
    if (const auto own = colours.load())
        if (const auto c = own->find (id))
            return *c;
    if (lookAndFeel != nullptr)
        if (const auto c = lookAndFeel->palette.find (id))
            return *c;
    return 0;
}

void XQVSkiaComponent::Scaffold::setColour (int id, uint32_t colour)
{
    // Serialises writers: copying the entries, adding one and storing the result is not one atomic
    // step, and overlapping calls could lose a colour.
    const std::lock_guard<std::mutex> lock (mutex);
    const auto current = colours.load();
    if (current != nullptr)
    {
        if (const auto held = current->find (id))
        {
            if (*held != colour)
                current->set (id, colour);
            return;
        }
    }

    auto list = current != nullptr ? current->entries() : std::vector<XQVColorPalette::Entry>();
    list.emplace_back (id, colour);
    colours.store (std::make_shared<XQVColorPalette> (list));
}

//==============================================================================
namespace
{
    // Intersects clip, given in the parent's coordinates, with the child's own area. A child 100
    // wide at x = -20 sees a clip from 0 to 200 as 20 to 220, so left is 20 and width 80. No
    // overlap gives a negative size and an empty result.
    Rectangle<float> visiblePart (Component& child, Component& parent, Rectangle<float> clip)
    {
        const auto local = child.getLocalArea (&parent, clip);
        const float left = std::max (local.getX(), 0.0f);
        const float top = std::max (local.getY(), 0.0f);
        const float width = std::min ((float) child.getWidth(), local.getRight()) - left;
        const float height = std::min ((float) child.getHeight(), local.getBottom()) - top;
        if (width < 0.0f || height < 0.0f)
            return {};
        return { left, top, width, height };
    }

    bool hasFocusedDescendant (Component& c)
    {
        auto* focused = Component::getCurrentlyFocusedComponent();
        return focused != nullptr && focused != &c && c.isParentOf (focused);
    }
}

void collectRenderItems (std::vector<XQVSkiaComponent::RenderItem>& out, Component* parent,
                         std::optional<Rectangle<float>>& clip)
{
    if (parent == nullptr)
        return;
    if (! clip.has_value())
        clip = Rectangle<float> (0.0f, 0.0f, (float) parent->getWidth(), (float) parent->getHeight());

    for (auto* child : parent->getChildren())
    {
        const auto area = visiblePart (*child, *parent, *clip);
        if (! child->isVisible() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            continue;

        // A widget starts a nested item that gathers its own descendants; what lies below a plain
        // component goes into the same list, clipped to that component's visible part.
        if (auto* skia = dynamic_cast<XQVSkiaComponent*> (child))
        {
            out.push_back (skia->makeRenderItem (area));
        }
        else
        {
            std::optional<Rectangle<float>> inner = area;
            collectRenderItems (out, child, inner);
        }
    }
}

XQVSkiaComponent::RenderItem XQVSkiaComponent::makeRenderItem (const Rectangle<float>& visibleClip)
{
    RenderItem item;
    item.scaffold = scaffold;
    auto& s = item.snapshot;

    std::optional<Rectangle<float>> childClip = visibleClip;
    collectRenderItems (s.children, this, childClip);

    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    const auto origin = editor != nullptr ? editor->getLocalPoint (this, Point<float>())
                                          : localPointToGlobal (Point<float>());

    // Each transformed ancestor divides k by the root of its area factor: a scale of 2 has
    // determinant 4 and root 2, so k is 0.5 and an origin at 300 becomes 150. A transform
    // collapsed to zero area is skipped to avoid dividing by zero.
    float k = 1.0f;
    for (auto* a = getParentComponent(); a != nullptr; a = a->getParentComponent())
    {
        if (! a->isTransformed())
            continue;
        const auto t = a->getTransform();
        const float det = std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
        if (det > 0.0f)
            k /= det;
    }

    s.position = origin * k;
    auto* focused = Component::getCurrentlyFocusedComponent();
    s.focusState = focused == this ? 1 : (hasFocusedDescendant (*this) ? 2 : 0);
    s.opacity = getAlpha();
    s.visible = isVisible();
    s.bounds = getBounds();
    s.clip = visibleClip;
    return item;
}
}

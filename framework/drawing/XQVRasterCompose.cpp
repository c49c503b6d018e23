/*
 * Draws a render list onto one canvas in two passes: every scaffold first takes its snapshot, then
 * each listed node is drawn with its children by recursion. The canvas save stack carries clip and
 * opacity, and each node leaves it at the depth it found.
 */
#include "framework/drawing/XQVRasterCompose.h"

#include "platform/skia/SkCanvas.h"

namespace juce
{
namespace
{
    void drawNode (SkCanvas* canvas, XQVSkiaComponent::Scaffold& node, float scale)
    {
        // An empty node returns here, so its children are skipped with it.
        if (node.bounds.isEmpty())
            return;

        const bool layered = node.opacity < 1.0f;
        const int outer = canvas->getSaveCount();
        if (layered)
            canvas->saveLayerAlphaf (nullptr, node.opacity);

        canvas->save();
        // The matrix starts afresh for each node, so positions count from the canvas origin and a
        // child does not add its parent's offset.
        canvas->resetMatrix();
        canvas->scale (scale, scale);
        canvas->translate (node.position.x, node.position.y);
        const auto& c = node.clip;
        canvas->clipRect (SkRect::MakeLTRB (c.getX(), c.getY(), c.getRight(), c.getBottom()), SkClipOp::kIntersect, true);
        if (const auto painter = node.painter.load())
        {
            if (painter->needsOwnLayer)
                canvas->saveLayer (nullptr, nullptr);
            painter->paint (canvas);
        }
        // Drops the painter's clip but keeps an opacity layer open, so children escape the
        // parent's clip yet fade with it.
        canvas->restoreToCount (outer + (layered ? 1 : 0));

        for (auto& child : node.children)
            if (child.scaffold != nullptr)
                drawNode (canvas, *child.scaffold, scale);

        canvas->restoreToCount (outer);
    }
}

void drawRenderListOnCanvas (SkCanvas* canvas, const std::vector<XQVSkiaComponent::RenderItem>& list, float scale)
{
    if (canvas == nullptr)
        return;
    for (const auto& item : list)
        if (item.scaffold != nullptr)
            item.scaffold->update (item.snapshot);
    for (const auto& item : list)
        if (item.scaffold != nullptr)
            drawNode (canvas, *item.scaffold, scale);
}
}

/*
 * Draws a blurred frame around the editor and, when a target is set, an outline around one
 * control. The message thread writes the target through a spin lock shared with the painter, then
 * asks for a redraw.
 */
#include "framework/editor/XQVMidiLearnOverlay.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

namespace juce
{
XQVAudioProcessorEditor::MidiLearnOverlay::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0) {}

void XQVAudioProcessorEditor::MidiLearnOverlay::Painter::paint (SkCanvas* canvas)
{
    const auto bounds = scaffold->bounds;
    SkPaint frame;
    frame.setAntiAlias (true);
    frame.setStyle (SkPaint::kStroke_Style);
    frame.setStrokeWidth (strokeWidth);
    frame.setColor (frameColour);
    frame.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (blurRadius), true));
    canvas->drawRect (SkRect::MakeWH ((float) bounds.getWidth(), (float) bounds.getHeight()), frame);

    // Copied once, so the empty test and the drawing see the same rectangle even if setTarget runs
    // meanwhile.
    const auto t = target.get();
    if (t.isEmpty())
        return;
    SkPaint outline;
    outline.setAntiAlias (true);
    outline.setStyle (SkPaint::kStroke_Style);
    outline.setStrokeWidth (targetStrokeWidth);
    outline.setColor (frameColour);
    const auto r = SkRect::MakeXYWH (t.getX(), t.getY(), t.getWidth(), t.getHeight()).makeOutset (targetOutset, targetOutset);
    canvas->drawRRect (SkRRect::MakeRectXY (r, 3.0f, 3.0f), outline);
}

XQVAudioProcessorEditor::MidiLearnOverlay::MidiLearnOverlay() : painter (std::make_shared<Painter> (getScaffold().get()))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setPainter (painter);
}

XQVAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay() = default;

void XQVAudioProcessorEditor::MidiLearnOverlay::setTarget (Rectangle<float> area)
{
    // An unchanged area costs no redraw.
    if (painter->target.get() == area)
        return;
    painter->target.set (area);
    markNeedsRedraw();
}
}

#include "framework/editor/XQVMidiLearnOverlay.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"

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
}

XQVAudioProcessorEditor::MidiLearnOverlay::MidiLearnOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setPainter (std::make_shared<Painter> (getScaffold().get()));
}

XQVAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay() = default;
}

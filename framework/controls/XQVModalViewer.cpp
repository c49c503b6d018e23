/*
 * Shows one form at a time over a translucent backdrop and reports a dismissal through
 * dismissSignal; it does not take the form down itself at that point. applySettings has to come
 * before showContent, with an earlier form already cleared, because showContent reads the
 * dismissable flag and clearContent resets it. A cleared form moves to the retired list, which
 * handleAsyncUpdate empties later.
 */
#include "framework/controls/XQVModalViewer.h"

#include "framework/drawing/XQVColorPalette.h"
#include "platform/skia/SkCanvas.h"

#include <cmath>

namespace juce
{
namespace
{
    constexpr float dismissGlyphSize = 21.0f;
    constexpr uint32_t dismissGlyphStroke = 0xff111111;
}

XQVModalViewer::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
    needsOwnLayer = true;
}

XQVModalViewer::Painter::~Painter() = default;

uint8_t XQVModalViewer::Painter::alphaByte (float opacity) noexcept
{
    // The negated comparison also sends NaN to 0.
    if (! (opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // The default opacity 0.5 gives 127.5, which rounds to the even 128, or 0x80.
    return (uint8_t) std::nearbyint (opacity * 255.0f);
}

void XQVModalViewer::Painter::paint (SkCanvas* canvas)
{
    const uint32_t colour = scaffold->findColour (accentDarkColourId);
    const uint32_t alpha = alphaByte (backdropAlpha.load());
    // The palette colour's own alpha is masked off and replaced. kSrc then overwrites instead of
    // blending, so repeated paints do not build up opacity.
    canvas->drawColor ((colour & 0x00ffffffu) | (alpha << 24), SkBlendMode::kSrc);
}

//==============================================================================
CVNChecked<std::string> XQVModalViewer::ModalSettings::getString (int key) const
{
    const auto it = arguments.find (key);
    if (it == arguments.end())
        return {};
    return it->second.toString().toStdString();
}

bool XQVModalViewer::ModalSettings::operator== (const ModalSettings& other) const
{
    if (dismissable != other.dismissable || arguments.size() != other.arguments.size())
        return false;
    // Only a is tested against its end; the equal sizes checked above keep b in range as well.
    for (auto a = arguments.begin(), b = other.arguments.begin(); a != arguments.end(); ++a, ++b)
        if (a->first != b->first || a->second != b->second)
            return false;
    return true;
}

//==============================================================================
XQVModalViewer::XQVModalViewer()
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    dismissButton = std::make_shared<XQVTextButton> (0, 1);
    dismissButton->needsRedraw = true;
    dismissButton->cyclesOnClick = false;
    dismissButton->setShape (XQVTextButton::roundedRectangle);
    dismissButton->setText (String::fromUTF8 (dismissGlyph),
                            XQVTextStyle (3, dismissGlyphSize, findColour (modalForegroundColourId), 1, dismissGlyphStroke));
    dismissButton->setTooltipText ("Dismiss");
    dismissButton->clickedSignal.connect (this, [this] (unsigned, unsigned) { dismissSignal.emit(); });

    painter = std::make_shared<Painter> (getScaffold().get());
    setPainter (painter);
}

XQVModalViewer::~XQVModalViewer()
{
    // An update still pending must not reach a viewer whose members are being destroyed.
    cancelPendingUpdate();
    removeAllChildren();
}

void XQVModalViewer::showContent (std::shared_ptr<XQVComponent> form)
{
    if (content != nullptr)
        clearContent();
    content = form;
    // The form goes in before the button: resized takes child 0 as the form, and the later child
    // lies on top.
    addChild (form, true);
    // A viewer without a size yet leaves the form's bounds to resized.
    if (form != nullptr && getWidth() > 0 && getHeight() > 0)
        form->setBounds (getLocalBounds());
    if (settings.dismissable)
    {
        dismissButton->resetHighlights();
        dismissButton->setVisible (true);
        addChild (dismissButton, true);
    }
}

void XQVModalViewer::applySettings (const ModalSettings& s)
{
    settings = s;
    dismissButton->setVisible (settings.dismissable);
    repaint();
    markNeedsRedraw();
}

void XQVModalViewer::clearContent()
{
    // This drops the Dismiss button from both lists too, but the dismissButton member keeps it
    // alive for the next form.
    removeAllChildren();
    children.clear();
    settings = {};
    if (content != nullptr)
    {
        // With the children list emptied, this reference is what still holds the form while a
        // callback of its own may be running.
        retired.push_back (std::move (content));
        triggerAsyncUpdate();
    }
    content.reset();
}

void XQVModalViewer::handleAsyncUpdate()
{
    retired.clear();
}

void XQVModalViewer::resized()
{
    if (auto* form = getChildComponent (0))
        form->setBounds (getLocalBounds());
}

bool XQVModalViewer::keyPressed (const KeyPress& key)
{
    // Escape reaches a form that is not dismissable like any other key.
    if (settings.dismissable && key.getKeyCode() == KeyPress::escapeKey)
    {
        dismissSignal.emit();
        return true;
    }
    return content != nullptr && content->keyPressed (key);
}

void XQVModalViewer::setBackdropAlpha (float alpha)
{
    painter->backdropAlpha = alpha;
    markNeedsRedraw();
}
}

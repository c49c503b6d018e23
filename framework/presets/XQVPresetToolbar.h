#pragma once

#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVParagraph.h"
#include "framework/presets/XQVPresetController.h"

#include <atomic>
#include <memory>

namespace juce
{
/** The preset browser's title band: a 24-pixel band over a soft shadow that falls onto
    the top of the list (hence 48 pixels high), titled "Presets". While the browser has
    something to tell (a preset file that did not read, an action the controller
    refused) the band shows that instead, in up to two lines. Takes no clicks. Message
    thread, except the painter. */
class XQVPresetToolbar : public XQVComponent
{
public:
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: shadow, band, then the title or the message. */
        void paint (SkCanvas* canvas) override;

        /** Laid out on the message thread, handed over whole; null: the title shows. */
        std::atomic<std::shared_ptr<XQVParagraph>> message;
    };

    static constexpr int bandHeight = 24;
    /** The message's room: between the left buttons and the close button. */
    static constexpr int messageLeft = 52, messageRight = 26;

    explicit XQVPresetToolbar (std::shared_ptr<XQVPresetController> controller);
    ~XQVPresetToolbar() override;

    /** Shows the text in the band in place of the title; an empty text brings the title back. */
    void setMessage (const String& text);
    const String& getMessage() const noexcept { return messageText; }

    void resized() override;

    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

private:
    void layoutMessage();

    std::shared_ptr<XQVPresetController> controller;
    std::shared_ptr<Painter> painter;
    String messageText;

    JUCE_DECLARE_NON_COPYABLE (XQVPresetToolbar)
};
}

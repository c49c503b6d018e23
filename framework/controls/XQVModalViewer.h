#pragma once

#include "framework/controls/XQVMetaComponentWithBackground.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVSignals.h"
#include "dsp/library/CVNChecked.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
/** The overlay that covers the whole editor while a modal form is shown: a
    translucent backdrop that swallows every click, the form, and for a
    dismissable form a Dismiss button on top that Escape also triggers. Shows
    one form at a time; a form taken down lives on until the next asynchronous
    update, so it may take itself down from inside its own button's click. */
class XQVModalViewer : public XQVMetaComponentWithBackground,
                       public AsyncUpdater,
                       public XQVSignals::Trackable
{
public:
    /** A request to show a form: dismissable forms get the Dismiss button and
        Escape; the keyed arguments are read by the preset forms (0 the form kind,
        1 name, 2 note, 3 preset uuid, 4 make default). Copied by value. */
    struct ModalSettings
    {
        bool dismissable = false;
        std::map<int, var> arguments;

        /** The argument as UTF-8 text; empty when the key is absent. */
        CVNChecked<std::string> getString (int key) const;

        /** Same flag, same keys in order, each pair of values equal as vars. */
        bool operator== (const ModalSettings& other) const;
        bool operator!= (const ModalSettings& other) const { return ! (*this == other); }
    };

    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Replaces every pixel with the backdrop colour 0x3000002 at backdropAlpha. */
        void paint (SkCanvas* canvas) override;

        /** The alpha byte for a backdrop opacity: 0 at or below 0, 255 at or above 1,
            else the nearest integer to opacity × 255, halves to even. */
        static uint8_t alphaByte (float opacity) noexcept;

        std::atomic<float> backdropAlpha { 0.5f };
    };

    /** The symbol-font glyph of the Dismiss button (U+E906). */
    static constexpr const char* dismissGlyph = "\xee\xa4\x86";

    XQVModalViewer();
    ~XQVModalViewer() override;

    /** Takes down a form already shown, then shows this one over the whole viewer. */
    void showContent (std::shared_ptr<XQVComponent> form);
    void applySettings (const ModalSettings& settings);
    /** Takes the form down (released at the next asynchronous update). */
    void clearContent();
    void setBackdropAlpha (float alpha);

    bool keyPressed (const KeyPress& key) override;
    void resized() override;
    void handleAsyncUpdate() override;

    const std::shared_ptr<XQVComponent>& getContent() const noexcept { return content; }
    const std::shared_ptr<XQVTextButton>& getDismissButton() const noexcept { return dismissButton; }
    const ModalSettings& getSettings() const noexcept { return settings; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    size_t getNumRetired() const noexcept { return retired.size(); }

    /** The user dismissed a dismissable form (Dismiss or Escape). */
    XQVSignals::Signal<void()> dismissSignal;

    /** Set by the editor while a form is shown; read by its frame render. */
    std::atomic<bool> shown { false };

private:
    ModalSettings settings;
    std::shared_ptr<XQVTextButton> dismissButton;
    std::shared_ptr<XQVComponent> content;
    std::vector<std::shared_ptr<XQVComponent>> retired;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVModalViewer)
};
}

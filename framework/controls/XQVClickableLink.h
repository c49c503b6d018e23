#pragma once

#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVShapedText.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
/** One underlined line of text that opens a web address in the default browser
    when clicked (the help link beside the preset forms' link field). */
class XQVClickableLink : public XQVComponent
{
public:
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: shapes a new text when one came, then draws it centred
            with its underline. */
        void paint (SkCanvas* canvas) override;

        std::atomic<bool> textChanged { false };
        std::atomic<std::shared_ptr<std::string>> text;
        XQVShapedText shaped;
    };

    /** Opens an address; the default is the system's browser. */
    using Launcher = std::function<bool (const URL&)>;

    XQVClickableLink();
    ~XQVClickableLink() override;

    void setLink (const std::string& text, const std::string& address);
    const URL& getAddress() const noexcept { return address; }

    void mouseMove (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;

    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    /** What a click calls with the address; tests put a recorder here. */
    Launcher launcher = [] (const URL& url) { return url.launchInDefaultBrowser(); };

private:
    std::shared_ptr<Painter> painter;
    URL address;

    JUCE_DECLARE_NON_COPYABLE (XQVClickableLink)
};
}

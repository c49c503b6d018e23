#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
/** Custom items of the editor's popup menus, drawn on the canvas. */
struct XQVPopupMenu
{
    /** An item around a live component (the diagnostics read-outs): highlighted
        with the menu's highlight colour, repainted every second while the menu is
        open, and a click closes every open menu a moment later. */
    class CustomComponent : public PopupMenu::CustomComponent,
                            private Timer
    {
    public:
        /** The item's ideal size is the content's size. */
        explicit CustomComponent (std::unique_ptr<Component> content);
        ~CustomComponent() override;

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void paint (Graphics& g) override;
        void mouseDown (const MouseEvent& e) override;

        Component* getContent() const noexcept { return content.get(); }

        /** After a click, how long before every open menu is dismissed; 0 never. */
        int dismissDelayMs = 850;

    private:
        void timerCallback() override;

        std::unique_ptr<Component> content;
        int idealWidth = 0, idealHeight = 0;
        std::unique_ptr<Timer> dismissTimer;
    };

    /** A section header, not selectable; its text is its component name. */
    class Header : public PopupMenu::CustomComponent
    {
    public:
        explicit Header (const String& text);
        ~Header() override;

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void paint (Graphics& g) override;
    };

    /** Adds a Header with the text (result id -1, no submenu). */
    static void addHeader (PopupMenu& menu, const String& text);
};
}

#pragma once

namespace juce
{
/** The editor's menu-open flag: set while one of its popup menus is shown, when the
    editor lets no mouse input through. Message thread. */
class XQVPopupMenuHandler
{
public:
    virtual ~XQVPopupMenuHandler() = default;

    void setMenuOpen (bool open) noexcept { menuOpen = open; }
    bool isMenuOpen() const noexcept { return menuOpen; }

protected:
    bool menuOpen = false;
};
}

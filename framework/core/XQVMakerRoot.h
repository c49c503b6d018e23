#pragma once

#include <string>

namespace juce
{

/** The folder holding the installed data (translations, font assets, factory presets):
    $CORVANE_ROOT, else /opt/Corvane when it exists, else $XDG_DATA_HOME/Corvane (default
    ~/.local/share/Corvane). Read afresh at every call; any thread. */
std::string makerRootFolder();

} // namespace juce

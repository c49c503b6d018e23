#pragma once

#include "framework/presets/XQVPresetController.h"

#include <exception>

/** The texts the preset browser and its forms show when the controller could not do
    what was asked, or a preset file did not read: said for the user, with the file named
    by its name rather than its whole path. Message thread. */
class XQVPresetMessages
{
public:
    /** A writer's refusal, as the forms' message line and the browser's band show it. */
    static juce::String failure (const std::exception& e, const XQVPresetController& controller);
    static juce::String failure (const juce::String& what, const XQVPresetController& controller);

    /** What went wrong reading the preset files, or empty when both read (or are absent). */
    static juce::String fileProblems (const XQVPresetController& controller);

    /** The JSON library's own tag ("[json.exception.parse_error.101] ") dropped. */
    static juce::String withoutLibraryTag (const juce::String& problem);
};

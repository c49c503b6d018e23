/*
 * Turns the controller's exceptions and the read results of its preset files into sentences for
 * the user. In both cases whole paths are first cut to file names and then leading bracketed tags
 * are dropped. A failure is finished as a sentence of its own, while file problems are set in
 * brackets inside fixed sentences. The controller is only read here, so the texts reflect its file
 * list at the moment of the call.
 */
#include "framework/presets/XQVPresetMessages.h"

namespace
{
    // Trims the text, raises its first letter and adds a full stop unless it already ends in one
    // of the three marks: "disk full" becomes "Disk full.". Blank text stays empty, so a lone full
    // stop is not shown.
    juce::String sentence (juce::String text)
    {
        text = text.trim();
        if (text.isEmpty())
            return text;
        text = text.substring (0, 1).toUpperCase() + text.substring (1);
        if (! text.endsWithChar ('.') && ! text.endsWithChar ('!') && ! text.endsWithChar ('?'))
            text << ".";
        return text;
    }

    /** Every whole path of a registered file replaced by its file name. */
    juce::String withFileNames (juce::String text, const XQVPresetController& c)
    {
        for (const auto& f : c.presetFiles)
            if (f.path.isNotEmpty())
                text = text.replace (f.path, juce::File (f.path).getFileName());
        return text;
    }
}

juce::String XQVPresetMessages::withoutLibraryTag (const juce::String& problem)
{
    auto text = problem.trim();
    // Loops because tags can follow one another: "[a] [b] bad" ends as "bad". A bracket that is
    // not closed ends the loop and stays in the text.
    while (text.startsWithChar ('['))
    {
        const int close = text.indexOfChar (']');
        if (close < 0)
            break;
        text = text.substring (close + 1).trimStart();
    }
    return text;
}

juce::String XQVPresetMessages::failure (const std::exception& e, const XQVPresetController& c)
{
    return failure (juce::String::fromUTF8 (e.what()), c);
}

juce::String XQVPresetMessages::failure (const juce::String& what, const XQVPresetController& c)
{
    auto text = what;
    const juce::String prefix ("XQVPresetController: ");
    // The prefix has to go before the tag is looked for, since tags are only recognised at the
    // very start: "XQVPresetController: [x] bad value" ends as "Bad value.".
    if (text.startsWith (prefix))
        text = text.substring (prefix.length());
    else if (text == "CVNChecked: value not valid")
        text = "that preset is no longer there";
    return sentence (withoutLibraryTag (withFileNames (text, c)));
}

juce::String XQVPresetMessages::fileProblems (const XQVPresetController& c)
{
    using Status = XQVPresetController::ReadStatus;
    juce::StringArray parts;
    for (const auto& f : c.presetFiles)
    {
        const auto name = juce::File (f.path).getFileName();
        const auto why = withoutLibraryTag (withFileNames (f.message, c));
        const auto because = why.isNotEmpty() ? " (" + why + ")" : juce::String();
        // Kind 1 is the user's file; every other kind gets the factory wording.
        const bool user = f.kind == 1;
        switch (f.status)
        {
            case Status::disabled:
                parts.add ("User presets are off: there is no Documents folder to keep them in.");
                break;
            case Status::unreadable:
                parts.add (user ? "Your preset file " + name + " could not be read" + because + "; it is left as it is."
                                : "The factory presets could not be read" + because + ".");
                break;
            case Status::partlyRead:
                parts.add (user ? "Some of your presets could not be read" + because + "."
                                : "Some factory presets could not be read" + because + ".");
                break;
            // These states add nothing, so the result is empty when no file is in one of the three
            // states above.
            case Status::notRead:
            case Status::missing:
            case Status::empty:
            case Status::read:
                break;
        }
    }
    return parts.joinIntoString (" ");
}

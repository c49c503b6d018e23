#pragma once

#include "framework/core/XQVProduct.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace juce
{
class XQVAudioProcessor;

/** The settings URL: the product page, "/", the version and, when any parameter differs
    from its default, "?" with code=value pairs joined by "&". The user copies it to the
    clipboard and pastes it back (into this instance or another); the settings menu, the
    "Settings URL" task button, the diagnostics report and the preset form take it.

    Reading is strict where the text comes from outside: only a URL of this product (or of
    a sibling whose slug the product lists), of any version, is taken, every value it names
    must read as a finite number, and a text that fails any check changes nothing and says
    why. Within a valid URL the reading is tolerant as the format has always been: codes
    it does not know are ignored, a value that is no number reads 0, the later of two
    pairs wins, the alternative form code:value/code:value is read after the "&" form,
    and every parameter the URL does not name returns to its default.

    build, read and formatValue are pure (any thread). The processor functions run on the
    message thread. */
struct XQVSettingsUrl
{
    /** Longer clipboard texts are refused before they are looked at: a URL of every
        parameter of the largest product is some 2 kB. */
    static constexpr size_t maximumLength = 16384;

    /** A plain value in the general notation with six significant digits ("%g" in the C
        locale): 350, 0.35, -12.5, 0.0001, 1e-05, 1.23457e+06. */
    static std::string formatValue (double value);

    /** The URL of these plain values, one per parameter index (as the parameters hold
        them: rounded to their step). Index 0, the master on/off switch, is never written;
        neither is a link follower while its link switch is on, nor a value equal to its
        default. values shorter than the product's table counts as defaults past its end. */
    static std::string build (const XQVProduct& product, std::span<const float> values);

    /** What a text gives. */
    struct Reading
    {
        /** False: the text is not a settings URL this product takes; error says why. */
        bool valid = false;
        String error;
        /** One plain value per parameter index: the value the URL names (neither rounded
            nor clamped) or the definition's default. */
        std::vector<float> values;
        /** Whether the URL named the parameter. */
        std::vector<bool> named;
    };

    /** Reads a text (a whole clipboard). Surrounding white space is ignored. */
    static Reading read (const XQVProduct& product, std::string_view text);

    /** Whether the text is a settings URL the product would take (the paste item's test). */
    static bool isSettingsUrl (const XQVProduct& product, std::string_view text);

    /** The page addresses a URL may begin with: the product's own and, on the same site,
        the pages of the slugs it lists (RSQA and RSQA Soft Ruve take each other's). */
    static std::vector<std::string> acceptedPages (const XQVProduct& product);

    //==============================================================================
    // On a processor (message thread).

    /** Every parameter's current plain value rounded to its step, by index. */
    static std::vector<float> currentValues (const XQVAudioProcessor& processor);
    static std::string currentUrl (const XQVAudioProcessor& processor);

    struct PasteResult
    {
        bool applied = false;
        /** For the user: what was done, or why nothing was. */
        String message;
    };

    /** Applies a text as one undoable change of the whole state: the parameters it names
        take its values, every other one its default. A text read refuses changes nothing
        (and records nothing in the undo history). */
    static PasteResult paste (XQVAudioProcessor& processor, std::string_view text);

    /** The current URL on the system clipboard. */
    static void copyToClipboard (const XQVAudioProcessor& processor);
    /** paste with the system clipboard's text. */
    static PasteResult pasteFromClipboard (XQVAudioProcessor& processor);
    /** Whether the clipboard holds a URL paste would take. */
    static bool canPasteFromClipboard (const XQVAudioProcessor& processor);
};

/** XQVSettingsUrl::build under the name the editor's callers use. */
std::string buildPresetUrl (const XQVProduct& product, std::span<const float> values);
} // namespace juce

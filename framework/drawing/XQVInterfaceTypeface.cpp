/*
 * Builds one JUCE typeface out of several compiled-in fonts. Each font is loaded twice, as a JUCE
 * face that supplies outlines and widths and as a Skia face that tells whether a character is
 * present.
 */
#include "framework/drawing/XQVInterfaceTypeface.h"

#include "framework/drawing/XQVFallbackFontMgr.h"
#include "platform/skia/SkData.h"

#include <XQVFontData.h>

namespace juce
{
XQVInterfaceTypeface::XQVInterfaceTypeface()
{
    const std::pair<const char*, int> fonts[] = {
        { XQVFontData::textv_ttf, XQVFontData::textv_ttfSize },
        { XQVFontData::scripthangul_ttf, XQVFontData::scripthangul_ttfSize },
        { XQVFontData::scripthan_ttf, XQVFontData::scripthan_ttfSize },
        { XQVFontData::scriptarabic_ttf, XQVFontData::scriptarabic_ttfSize },
        { XQVFontData::scripthebrew_ttf, XQVFontData::scripthebrew_ttfSize },
    };
    for (const auto& [data, size] : fonts)
    {
        Face face { Typeface::createSystemTypefaceFor (data, (size_t) size),
                    SkTypeface::MakeFromData (SkData::MakeWithProc (data, (size_t) size, nullptr, nullptr), 0) };
        // Both halves are required, so loadGlyphIfPossible can use either without a null check.
        if (face.juceFace != nullptr && face.coverage != nullptr)
            faces.push_back (std::move (face));
    }
    // The first font that loaded sets the ascent for the whole typeface, or 0.8 if none did.
    const auto& text = faces.empty() ? Typeface::Ptr() : faces.front().juceFace;
    setCharacteristics ("XQV Interface", "Regular", text != nullptr ? text->getAscent() : 0.8f, L' ');
}

Typeface::Ptr XQVInterfaceTypeface::get()
{
    static const Typeface::Ptr instance (new XQVInterfaceTypeface());
    return instance;
}

bool XQVInterfaceTypeface::loadGlyphIfPossible (juce_wchar character)
{
    // Faces are tried in loading order, so a character found in several takes its shape and width
    // from the earliest one.
    for (const auto& face : faces)
    {
        if (face.coverage->unicharToGlyph ((SkUnichar) character) == 0)
            continue;
        // JUCE's FreeType faces number their glyphs by character.
        Path outline;
        face.juceFace->getOutlineForGlyph ((int) character, outline);
        addGlyph (character, outline, face.juceFace->getStringWidth (String::charToString (character)));
        return true;
    }
    return false;
}
}

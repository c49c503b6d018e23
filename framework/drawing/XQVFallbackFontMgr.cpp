/*
 * Answers character lookups from the compiled-in script faces before asking the system's font
 * manager, and forwards family queries straight to that manager. The manager and the face list are
 * each made on first use and shared from then on.
 */
#include "framework/drawing/XQVFallbackFontMgr.h"

#include "platform/skia/SkData.h"

#include <XQVFontData.h>

namespace juce
{
namespace
{
sk_sp<SkTypeface> compiledIn (const char* data, int size)
{
    // The bytes live as long as the process: borrowed, not copied.
    return SkTypeface::MakeFromData (SkData::MakeWithProc (data, (size_t) size, nullptr, nullptr), 0);
}
}

XQVFallbackFontMgr::XQVFallbackFontMgr() : system (SkFontMgr::RefDefault()) {}

sk_sp<SkFontMgr> XQVFallbackFontMgr::get()
{
    // C++ lets one thread initialise a local static while others wait, so simultaneous first calls
    // still get one manager.
    static const sk_sp<SkFontMgr> instance (new XQVFallbackFontMgr());
    return instance;
}

const std::vector<sk_sp<SkTypeface>>& XQVFallbackFontMgr::scriptTypefaces()
{
    static const std::vector<sk_sp<SkTypeface>> faces = []
    {
        std::vector<sk_sp<SkTypeface>> list;
        // Data that yields no typeface is left out, so users of the list can dereference each
        // entry without a check.
        for (auto tf : { compiledIn (XQVFontData::scripthangul_ttf, XQVFontData::scripthangul_ttfSize),
                         compiledIn (XQVFontData::scripthan_ttf, XQVFontData::scripthan_ttfSize),
                         compiledIn (XQVFontData::scriptarabic_ttf, XQVFontData::scriptarabic_ttfSize),
                         compiledIn (XQVFontData::scripthebrew_ttf, XQVFontData::scripthebrew_ttfSize) })
            if (tf != nullptr)
                list.push_back (std::move (tf));
        return list;
    }();
    return faces;
}

int XQVFallbackFontMgr::countFamilies() const
{
    return system->countFamilies();
}

void XQVFallbackFontMgr::getFamilyName (int index, SkString* familyName) const
{
    system->getFamilyName (index, familyName);
}

sk_sp<SkTypeface> XQVFallbackFontMgr::matchFamilyStyle (const char familyName[], const SkFontStyle& style) const
{
    return system->matchFamilyStyle (familyName, style);
}

sk_sp<SkTypeface> XQVFallbackFontMgr::matchFamilyStyleCharacter (const char familyName[], const SkFontStyle& style,
                                                                 const char* bcp47[], int bcp47Count, SkUnichar character) const
{
    // Glyph 0 means the face lacks the character. The first face that has it wins whatever family,
    // style or language was asked for, so a bold request can return a script face as it is; those
    // arguments count only in the system's search.
    for (const auto& tf : scriptTypefaces())
        if (tf->unicharToGlyph (character) != 0)
            return tf;
    return system->matchFamilyStyleCharacter (familyName, style, bcp47, bcp47Count, character);
}

sk_sp<SkTypeface> XQVFallbackFontMgr::legacyMakeTypeface (const char familyName[], SkFontStyle style) const
{
    return system->legacyMakeTypeface (familyName, style);
}
}

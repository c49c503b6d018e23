#pragma once

#include "platform/skia/SkData.h"
#include "platform/skia/SkFontStyle.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkString.h"
#include "platform/skia/SkTypeface.h"

/** Finds typefaces by family name, style and character. RefDefault() is the
    system's manager (fontconfig); typefaces it makes are cached per file, so
    repeated fallback look-ups share one object. Thread-safe. */
class SkFontMgr : public SkRefCnt
{
public:
    static sk_sp<SkFontMgr> RefDefault();

    virtual int countFamilies() const = 0;
    virtual void getFamilyName (int index, SkString* familyName) const = 0;

    /** The face of the family nearest to the style; nullptr when the manager
        has no family of that name. */
    virtual sk_sp<SkTypeface> matchFamilyStyle (const char familyName[], const SkFontStyle& style) const = 0;

    /** A face that has a glyph for the character, preferring the family, the
        style and the languages (BCP 47 tags, most preferred last); nullptr when
        no face has it. */
    virtual sk_sp<SkTypeface> matchFamilyStyleCharacter (const char familyName[], const SkFontStyle& style,
                                                         const char* bcp47[], int bcp47Count,
                                                         SkUnichar character) const = 0;

    /** Like matchFamilyStyle, but falls back to the default family; null familyName asks for it. */
    virtual sk_sp<SkTypeface> legacyMakeTypeface (const char familyName[], SkFontStyle style) const = 0;

    sk_sp<SkTypeface> makeFromData (sk_sp<SkData> data, int ttcIndex = 0) const { return SkTypeface::MakeFromData (std::move (data), ttcIndex); }
    sk_sp<SkTypeface> makeFromFile (const char path[], int ttcIndex = 0) const { return SkTypeface::MakeFromFile (path, ttcIndex); }
};

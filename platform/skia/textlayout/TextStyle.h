/*
 * Holds the text attributes of a stretch of paragraph text as a plain value, so a copy is
 * independent of its source. A new style is usable as it stands: sans-serif, size 14, black, no
 * extra letter spacing. The setters store what they are given, except that the font size is
 * sanitised.
 */
#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkFontStyle.h"
#include "platform/skia/SkString.h"

#include <vector>

namespace skia::textlayout
{
struct FontFeature
{
    SkString fName;
    int fValue = 0;
};

/** The style of a run of paragraph text: families (tried in order), size,
    style, colour and OpenType features. */
class TextStyle
{
public:
    TextStyle() : families { SkString ("sans-serif") } {}

    SkColor getColor() const noexcept { return color; }
    void setColor (SkColor c) { color = c; }

    const std::vector<SkString>& getFontFamilies() const noexcept { return families; }
    void setFontFamilies (std::vector<SkString> f) { families = std::move (f); }

    SkScalar getFontSize() const noexcept { return fontSize; }
    /* Negative, infinite and NaN sizes become 0 (NaN already fails the s >= 0 test), so readers
       can rely on a finite size that is not negative. */
    void setFontSize (SkScalar s) { fontSize = s >= 0 && std::isfinite (s) ? s : 0.0f; }

    SkFontStyle getFontStyle() const noexcept { return fontStyle; }
    void setFontStyle (SkFontStyle s) { fontStyle = s; }

    /* Appends without looking for the name: adding the same feature twice keeps both entries, in
       order. */
    void addFontFeature (const SkString& name, int value) { features.push_back ({ name, value }); }
    const std::vector<FontFeature>& getFontFeatures() const noexcept { return features; }
    void resetFontFeatures() { features.clear(); }

    const SkString& getLocale() const noexcept { return locale; }
    void setLocale (const SkString& l) { locale = l; }

    SkScalar getLetterSpacing() const noexcept { return letterSpacing; }
    void setLetterSpacing (SkScalar s) { letterSpacing = s; }

private:
    SkColor color = 0xFF000000;
    std::vector<SkString> families;
    SkScalar fontSize = 14.0f;
    SkFontStyle fontStyle;
    std::vector<FontFeature> features;
    SkString locale;
    SkScalar letterSpacing = 0;
};
}

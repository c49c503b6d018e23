#pragma once

#include "platform/skia/SkFontMgr.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace skia::textlayout
{
/** A font manager over typefaces registered by the caller under family names
    (asset fonts). Offers no character fallback. */
class TypefaceFontProvider final : public SkFontMgr
{
public:
    /** Registers under the typeface's own family name; returns the number of
        typefaces registered so far. A null typeface is ignored. */
    size_t registerTypeface (sk_sp<SkTypeface> typeface);
    size_t registerTypeface (sk_sp<SkTypeface> typeface, const SkString& alias);

    int countFamilies() const override;
    void getFamilyName (int index, SkString* familyName) const override;
    sk_sp<SkTypeface> matchFamilyStyle (const char familyName[], const SkFontStyle& style) const override;
    sk_sp<SkTypeface> matchFamilyStyleCharacter (const char[], const SkFontStyle&, const char*[], int, SkUnichar) const override
    {
        return nullptr;
    }
    sk_sp<SkTypeface> legacyMakeTypeface (const char familyName[], SkFontStyle style) const override;

private:
    mutable std::mutex lock;
    std::map<std::string, std::vector<sk_sp<SkTypeface>>> families;
    size_t count = 0;
};
}

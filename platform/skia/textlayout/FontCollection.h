#pragma once

#include "platform/skia/SkFontMgr.h"
#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkString.h"

#include <vector>

namespace skia::textlayout
{
/** Where paragraphs find typefaces: the asset, dynamic and test managers by
    family name first, then the default manager, which also serves character
    fallback. Set up once, then shared read-only between threads. */
class FontCollection final : public SkRefCnt
{
public:
    FontCollection() = default;

    void setAssetFontManager (sk_sp<SkFontMgr> mgr) { assetManager = std::move (mgr); }
    void setDynamicFontManager (sk_sp<SkFontMgr> mgr) { dynamicManager = std::move (mgr); }
    void setTestFontManager (sk_sp<SkFontMgr> mgr) { testManager = std::move (mgr); }
    void setDefaultFontManager (sk_sp<SkFontMgr> mgr) { defaultManager = std::move (mgr); }
    sk_sp<SkFontMgr> getFallbackManager() const { return defaultManager; }

    void enableFontFallback() { fallbackEnabled = true; }
    void disableFontFallback() { fallbackEnabled = false; }
    bool fontFallbackEnabled() const { return fallbackEnabled; }

    /** The typefaces of the families, in order; the default family's when none is found. */
    std::vector<sk_sp<SkTypeface>> findTypefaces (const std::vector<SkString>& familyNames, SkFontStyle style) const;
    /** A typeface of the default manager with a glyph for the character, or nullptr. */
    sk_sp<SkTypeface> defaultFallback (SkUnichar unicode, SkFontStyle style, const SkString& locale) const;
    sk_sp<SkTypeface> defaultFallback() const;

private:
    sk_sp<SkTypeface> matchTypeface (const SkString& family, SkFontStyle style) const;

    sk_sp<SkFontMgr> assetManager, dynamicManager, testManager, defaultManager;
    bool fallbackEnabled = true;
};
}

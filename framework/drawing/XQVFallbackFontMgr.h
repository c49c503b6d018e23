#pragma once

#include "platform/skia/SkFontMgr.h"

#include <vector>

namespace juce
{
/** The font manager our text falls back on for characters its own font lacks: first the
    script fonts compiled into the plug-in (Hangul, Chinese and Japanese, Arabic, Hebrew,
    cut to the texts we ship), then the system's fonts. So every language's name and label
    draws in its own script on any machine, and other text still finds what the system
    has. The shaper of single-line texts and the paragraphs' font collection use it.
    Thread-safe: the script faces are made once and never change. */
class XQVFallbackFontMgr final : public SkFontMgr
{
public:
    /** The one process-wide manager. */
    static sk_sp<SkFontMgr> get();

    /** The compiled-in script faces, in the order they are tried. */
    static const std::vector<sk_sp<SkTypeface>>& scriptTypefaces();

    int countFamilies() const override;
    void getFamilyName (int index, SkString* familyName) const override;
    sk_sp<SkTypeface> matchFamilyStyle (const char familyName[], const SkFontStyle& style) const override;
    sk_sp<SkTypeface> matchFamilyStyleCharacter (const char familyName[], const SkFontStyle& style, const char* bcp47[],
                                                 int bcp47Count, SkUnichar character) const override;
    sk_sp<SkTypeface> legacyMakeTypeface (const char familyName[], SkFontStyle style) const override;

private:
    XQVFallbackFontMgr();

    sk_sp<SkFontMgr> system;
};
}

/*
 * Finds typefaces for paragraphs and keeps a registry of typefaces by family name. A lookup by
 * name asks the collection's managers in turn, and a TypefaceFontProvider answers from its family
 * table, picking the nearest style. The provider's table is guarded by a mutex, while the
 * collection's managers are read without one. ParagraphStyle::setEllipsis also lives here and
 * turns UTF-16 text into the UTF-8 the shaper takes.
 */
#include "platform/skia/textlayout/FontCollection.h"

#include "platform/skia/textlayout/ParagraphStyle.h"
#include "platform/skia/textlayout/TypefaceFontProvider.h"

#include <algorithm>
#include <cctype>

namespace skia::textlayout
{
// The order of the list is the priority: the first manager that knows the family wins, even if a
// later one has a closer style.
sk_sp<SkTypeface> FontCollection::matchTypeface (const SkString& family, SkFontStyle style) const
{
    for (const auto* mgr : { &assetManager, &dynamicManager, &testManager, &defaultManager })
        if (*mgr != nullptr)
            if (auto tf = (*mgr)->matchFamilyStyle (family.c_str(), style))
                return tf;
    return nullptr;
}

// Unknown families are skipped, so result positions need not match familyNames. The default
// typeface is added only when nothing matched, and the result is empty when that is missing too.
std::vector<sk_sp<SkTypeface>> FontCollection::findTypefaces (const std::vector<SkString>& familyNames, SkFontStyle style) const
{
    std::vector<sk_sp<SkTypeface>> found;
    for (const auto& family : familyNames)
        if (auto tf = matchTypeface (family, style))
            found.push_back (std::move (tf));
    if (found.empty())
        if (auto tf = defaultFallback())
            found.push_back (std::move (tf));
    return found;
}

// An empty locale is passed as a count of 0, so the manager gets no language hint.
sk_sp<SkTypeface> FontCollection::defaultFallback (SkUnichar unicode, SkFontStyle style, const SkString& locale) const
{
    if (defaultManager == nullptr || ! fallbackEnabled)
        return nullptr;
    const char* langs[] = { locale.c_str() };
    return defaultManager->matchFamilyStyleCharacter (nullptr, style, langs, locale.isEmpty() ? 0 : 1, unicode);
}

// Does not look at fallbackEnabled, which governs the per-character fallback only.
sk_sp<SkTypeface> FontCollection::defaultFallback() const
{
    return defaultManager != nullptr ? defaultManager->legacyMakeTypeface (nullptr, SkFontStyle()) : nullptr;
}

void ParagraphStyle::setEllipsis (const std::u16string& e)
{
    std::string utf8;
    for (size_t i = 0; i < e.size(); ++i)
    {
        // A surrogate pair takes two units; the ++i below consumes the second one.
        SkUnichar c = e[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < e.size() && e[i + 1] >= 0xDC00 && e[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (e[++i] - 0xDC00);
        if (c < 0x80)
            utf8 += (char) c;
        else if (c < 0x800)
        {
            utf8 += (char) (0xC0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            utf8 += (char) (0xE0 | (c >> 12));
            utf8 += (char) (0x80 | ((c >> 6) & 0x3F));
            utf8 += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            utf8 += (char) (0xF0 | (c >> 18));
            utf8 += (char) (0x80 | ((c >> 12) & 0x3F));
            utf8 += (char) (0x80 | ((c >> 6) & 0x3F));
            utf8 += (char) (0x80 | (c & 0x3F));
        }
    }
    ellipsis = SkString (utf8);
}

size_t TypefaceFontProvider::registerTypeface (sk_sp<SkTypeface> typeface)
{
    if (typeface == nullptr)
        return count;
    SkString name;
    typeface->getFamilyName (&name);
    // Called without holding the lock, because the overload takes the same non-recursive mutex
    // itself.
    return registerTypeface (std::move (typeface), name);
}

// Returns the running total of registered typefaces, not of families; several typefaces may share
// one alias.
size_t TypefaceFontProvider::registerTypeface (sk_sp<SkTypeface> typeface, const SkString& alias)
{
    std::lock_guard<std::mutex> guard (lock);
    if (typeface == nullptr || alias.isEmpty())
        return count;
    families[alias.toStdString()].push_back (std::move (typeface));
    return ++count;
}

int TypefaceFontProvider::countFamilies() const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) families.size();
}

// The name is cleared first, so an index out of range leaves an empty string.
void TypefaceFontProvider::getFamilyName (int index, SkString* familyName) const
{
    std::lock_guard<std::mutex> guard (lock);
    if (familyName == nullptr)
        return;
    *familyName = SkString();
    if (index < 0 || index >= (int) families.size())
        return;
    auto it = families.begin();
    std::advance (it, index);
    *familyName = SkString (it->first);
}

sk_sp<SkTypeface> TypefaceFontProvider::matchFamilyStyle (const char familyName[], const SkFontStyle& style) const
{
    if (familyName == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard (lock);
    auto it = families.find (familyName);
    if (it == families.end() || it->second.empty())
        return nullptr;
    // Nearest by slant first, then weight, then width.
    sk_sp<SkTypeface> best;
    int bestScore = 0;
    for (const auto& tf : it->second)
    {
        const auto s = tf->fontStyle();
        // For upright 400, an upright 700 of equal width scores 3000 and an italic 400 scores
        // 100000, so the upright one wins. On a tie the typeface registered first stays.
        const int score = (s.slant() == style.slant() ? 0 : 100000) + std::abs (s.weight() - style.weight()) * 10
                        + std::abs (s.width() - style.width());
        if (best == nullptr || score < bestScore)
        {
            best = tf;
            bestScore = score;
        }
    }
    return best;
}

sk_sp<SkTypeface> TypefaceFontProvider::legacyMakeTypeface (const char familyName[], SkFontStyle style) const
{
    return matchFamilyStyle (familyName, style);
}
}

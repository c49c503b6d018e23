/*
 * Looks up system fonts through fontconfig and opens them as typefaces. A request becomes a
 * fontconfig pattern, fontconfig picks or ranks the candidates, and the chosen file is opened or
 * taken from a cache. The public methods take the mutex, while the private helpers expect it to be
 * held already. One manager, created on first use, serves the whole process.
 */
#include "platform/skia/SkFontMgr.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Fontconfig has its own weight scale: OpenType 400 becomes 80 and 700 becomes 200.
int fcWeightFor (int weight)
{
    return FcWeightFromOpenType (weight);
}

// Width classes 1 to 9 index the table from 0, so 5 gives FC_WIDTH_NORMAL. Values outside are
// clamped: 0 acts as 1 and 12 as 9.
int fcWidthFor (int width)
{
    static constexpr int widths[] = { FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                      FC_WIDTH_SEMICONDENSED, FC_WIDTH_NORMAL, FC_WIDTH_SEMIEXPANDED,
                                      FC_WIDTH_EXPANDED, FC_WIDTH_EXTRAEXPANDED, FC_WIDTH_ULTRAEXPANDED };
    return widths[std::clamp (width, 1, 9) - 1];
}

std::string lowered (const char* s)
{
    std::string out (s != nullptr ? s : "");
    // The unsigned cast matters because tolower is undefined for negative values other than EOF,
    // which bytes above 127 can be where char is signed.
    for (auto& c : out)
        c = (char) std::tolower ((unsigned char) c);
    return out;
}

/** The system's fonts through fontconfig. fontconfig's configuration is not
    safe to share between threads without care, so every call holds the lock. */
class SkFontMgrFontconfig final : public SkFontMgr
{
public:
    SkFontMgrFontconfig() : config (FcInitLoadConfigAndFonts()) {}
    ~SkFontMgrFontconfig() override
    {
        if (config != nullptr)
            FcConfigDestroy (config);
    }

    int countFamilies() const override
    {
        std::lock_guard<std::mutex> guard (lock);
        loadFamilies();
        return (int) families.size();
    }

    void getFamilyName (int index, SkString* name) const override
    {
        std::lock_guard<std::mutex> guard (lock);
        loadFamilies();
        // An index out of range yields an empty name.
        if (name != nullptr)
            *name = index >= 0 && index < (int) families.size() ? SkString (families[(size_t) index]) : SkString();
    }

    // Returns null unless the font found really bears the requested family name, compared without
    // regard to case. A generic name such as "sans-serif" therefore normally gives null here.
    sk_sp<SkTypeface> matchFamilyStyle (const char familyName[], const SkFontStyle& style) const override
    {
        if (familyName == nullptr || *familyName == 0)
            return nullptr;
        std::lock_guard<std::mutex> guard (lock);
        FcPattern* pattern = makePattern (familyName, style, nullptr, 0);
        FcResult result;
        // Fontconfig returns its closest font even when the family is not installed, hence the
        // name check below.
        FcPattern* match = FcFontMatch (config, pattern, &result);
        sk_sp<SkTypeface> tf;
        if (match != nullptr)
        {
            FcChar8* family = nullptr;
            bool familyMatches = false;
            // A font can list several family names, for instance in different languages, and one
            // match is enough. The strings belong to match, so it must stay alive until they have
            // been read.
            for (int i = 0; FcPatternGetString (match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
                familyMatches = familyMatches || lowered ((const char*) family) == lowered (familyName);
            if (familyMatches)
                tf = typefaceFor (match);
            FcPatternDestroy (match);
        }
        FcPatternDestroy (pattern);
        return tf;
    }

    // Finds the best-ranked font that covers the character. The family may be null or empty, which
    // leaves the choice to style and languages.
    sk_sp<SkTypeface> matchFamilyStyleCharacter (const char familyName[], const SkFontStyle& style,
                                                 const char* bcp47[], int bcp47Count, SkUnichar character) const override
    {
        if (character < 0)
            return nullptr;
        std::lock_guard<std::mutex> guard (lock);
        FcPattern* pattern = makePattern (familyName, style, bcp47, bcp47Count);
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar (charset, (FcChar32) character);
        FcPatternAddCharSet (pattern, FC_CHARSET, charset);
        // The pattern keeps its own reference to the set, so the local one can be released.
        FcCharSetDestroy (charset);

        sk_sp<SkTypeface> tf;
        FcResult result;
        // FcFalse turns trimming off, so fonts adding no new characters stay in the list as
        // candidates.
        FcFontSet* sorted = FcFontSort (config, pattern, FcFalse, nullptr, &result);
        if (sorted != nullptr)
        {
            for (int i = 0; i < sorted->nfont && tf == nullptr; ++i)
            {
                FcCharSet* has = nullptr;
                if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
                    || ! FcCharSetHasChar (has, (FcChar32) character))
                    continue;
                // Merges the request with the chosen font into a new pattern, which must be
                // destroyed separately from the sorted set.
                FcPattern* rendered = FcFontRenderPrepare (config, pattern, sorted->fonts[i]);
                if (rendered != nullptr)
                {
                    tf = typefaceFor (rendered);
                    FcPatternDestroy (rendered);
                }
                // The opened face must map the character too; otherwise tf is cleared and the loop
                // tries the next font.
                if (tf != nullptr && tf->unicharToGlyph (character) == 0)
                    tf = nullptr;
            }
            FcFontSetDestroy (sorted);
        }
        FcPatternDestroy (pattern);
        return tf;
    }

    sk_sp<SkTypeface> legacyMakeTypeface (const char familyName[], SkFontStyle style) const override
    {
        if (familyName != nullptr && *familyName != 0)
            if (auto tf = matchFamilyStyle (familyName, style))
                return tf;
        // Locked only now because matchFamilyStyle takes the same mutex, which is not recursive;
        // locking earlier would deadlock.
        std::lock_guard<std::mutex> guard (lock);
        FcPattern* pattern = makePattern ("sans-serif", style, nullptr, 0);
        FcResult result;
        FcPattern* match = FcFontMatch (config, pattern, &result);
        sk_sp<SkTypeface> tf;
        if (match != nullptr)
        {
            // The family name is not checked here, so whatever font fontconfig substitutes for
            // "sans-serif" is accepted.
            tf = typefaceFor (match);
            FcPatternDestroy (match);
        }
        FcPatternDestroy (pattern);
        return tf;
    }

private:
    // The caller owns the returned pattern and must destroy it.
    FcPattern* makePattern (const char* family, const SkFontStyle& style, const char* bcp47[], int bcp47Count) const
    {
        FcPattern* pattern = FcPatternCreate();
        if (family != nullptr && *family != 0)
            FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family);
        FcPatternAddInteger (pattern, FC_WEIGHT, fcWeightFor (style.weight()));
        FcPatternAddInteger (pattern, FC_WIDTH, fcWidthFor (style.width()));
        FcPatternAddInteger (pattern, FC_SLANT, style.slant() == SkFontStyle::kUpright_Slant ? FC_SLANT_ROMAN
                                               : style.slant() == SkFontStyle::kItalic_Slant ? FC_SLANT_ITALIC
                                                                                             : FC_SLANT_OBLIQUE);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        // Tags are added last to first, and earlier values in a pattern rank higher: { "en", "ja"
        // } puts "ja" ahead of "en".
        for (int i = bcp47Count - 1; i >= 0; --i)
            if (bcp47 != nullptr && bcp47[i] != nullptr && *bcp47[i] != 0)
            {
                FcLangSet* langs = FcLangSetCreate();
                FcLangSetAdd (langs, (const FcChar8*) bcp47[i]);
                FcPatternAddLangSet (pattern, FC_LANG, langs);
                FcLangSetDestroy (langs);
            }
        // Matching expects both substitutions, in this order: the configuration's rules first,
        // then defaults for what is still unset.
        FcConfigSubstitute (config, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        return pattern;
    }

    // Reads from match without taking ownership. The result may be null.
    sk_sp<SkTypeface> typefaceFor (FcPattern* match) const
    {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString (match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            return nullptr;
        FcPatternGetInteger (match, FC_INDEX, 0, &index);
        const auto key = std::make_pair (std::string ((const char*) file), index);
        if (auto it = cache.find (key); it != cache.end())
            return it->second;
        // The low 16 bits select the face within the file; fontconfig uses the upper bits for
        // named instances of variable fonts. The cache key keeps the full index, so 0 and 0x10000
        // get separate entries.
        auto tf = SkTypeface::MakeFromFile ((const char*) file, index & 0xFFFF);
        // A null result is stored as well, so a file that failed to open is not tried again.
        cache[key] = tf;
        return tf;
    }

    void loadFamilies() const
    {
        if (familiesLoaded)
            return;
        // Set before listing, so the list is built once, even if it comes out empty.
        familiesLoaded = true;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild (FC_FAMILY, nullptr);
        if (FcFontSet* set = FcFontList (config, pattern, objects))
        {
            for (int i = 0; i < set->nfont; ++i)
            {
                FcChar8* family = nullptr;
                if (FcPatternGetString (set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                    families.emplace_back ((const char*) family);
            }
            FcFontSetDestroy (set);
        }
        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        // std::unique drops only adjacent duplicates, so sorting must come first: B, A, B becomes
        // A, B, B and then A, B.
        std::sort (families.begin(), families.end());
        families.erase (std::unique (families.begin(), families.end()), families.end());
    }

    FcConfig* config;
    // Guards the config, the cache and the family list; mutable so that const methods can lock it.
    mutable std::mutex lock;
    mutable std::map<std::pair<std::string, int>, sk_sp<SkTypeface>> cache;
    mutable std::vector<std::string> families;
    mutable bool familiesLoaded = false;
};
}

sk_sp<SkFontMgr> SkFontMgr::RefDefault()
{
    // Initialization of a local static is thread-safe, so concurrent first calls still create one
    // manager.
    static const sk_sp<SkFontMgr> instance (new SkFontMgrFontconfig());
    return instance;
}

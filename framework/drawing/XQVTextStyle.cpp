/*
 * Turns font ids into shared typefaces, and typefaces into the configured fonts that text styles
 * carry. An id leads either to a compiled-in font or to an installed file, which is set to the
 * id's design position for most text ids and has the compiled-in text font as its fallback.
 * Typefaces are kept in function statics, so each is made on first request and then reused. The
 * font collection registers those same typefaces under their family names, so paragraphs and
 * directly drawn text share them.
 */
#include "framework/drawing/XQVTextStyle.h"

#include "framework/drawing/XQVFallbackFontMgr.h"

#include "platform/skia/SkData.h"
#include "platform/skia/SkFontMgr.h"
#include "platform/skia/textlayout/TypefaceFontProvider.h"

#include <XQVFontData.h>

#include <mutex>

namespace juce
{
namespace
{
// OpenType axis tags for weight, width and slant. Slant counts counter-clockwise degrees, so the
// -10 in the table leans to the right.
constexpr SkFourByteTag wghtTag = SkSetFourByteTag ('w', 'g', 'h', 't');
constexpr SkFourByteTag wdthTag = SkSetFourByteTag ('w', 'd', 't', 'h');
constexpr SkFourByteTag slntTag = SkSetFourByteTag ('s', 'l', 'n', 't');

// A row's numbers go unchanged to the weight, width and slant axes; id 8, for example, asks for
// 800, 50 and 0.
struct VariableInstance
{
    float weight, width, slant;
};

// Design positions of the ids made from the variable text font; others use id 0's row.
constexpr VariableInstance variableInstances[XQVFontCount] = {
    { 600, 90, 0 },  { 500, 90, -10 }, { 800, 100, 0 }, { 600, 90, 0 }, { 600, 90, 0 },
    { 600, 90, 0 },  { 600, 90, 0 },   { 800, 60, 0 },  { 800, 50, 0 }, { 500, 50, -10 },
    { 550, 80, 0 },  { 700, 50, 0 },   { 600, 90, 0 },  { 600, 90, 0 }
};

[[maybe_unused]] const bool graphicsFolderReady = ensureGraphicsDllDirectory();

sk_sp<SkTypeface> embedded (const char* data, int size)
{
    // Compiled-in bytes live as long as the process: borrow them, no copy, no release.
    return SkTypeface::MakeFromData (SkData::MakeWithProc (data, (size_t) size, nullptr, nullptr), 0);
}

sk_sp<SkTypeface> embeddedTextFont()
{
    static const sk_sp<SkTypeface> typeface = embedded (XQVFontData::textv_ttf, XQVFontData::textv_ttfSize);
    return typeface;
}

std::string assetPath (const char* name)
{
    return makerRootFolder() + "/.assets/" + name;
}

/** An installed font file, or the compiled-in text font when it can't be used. */
sk_sp<SkTypeface> installedOrEmbedded (const char* name)
{
    if (auto tf = SkTypeface::MakeFromFile (assetPath (name).c_str(), 0))
        return tf;
    return embeddedTextFont();
}

// Keeps table lookups in range: -1 and 14 both become 0, while 13 stays.
int validId (int id)
{
    return id >= 0 && id < XQVFontCount ? id : 0;
}

sk_sp<SkTypeface> variableFor (int id)
{
    const auto& v = variableInstances[validId (id)];
    return makeVariableTypeface (v.weight, v.width, v.slant);
}
}

// Indexed by font id, so a name's position must match its id in the enum and in variableInstances.
const SkString fontFamilyNames[XQVFontCount] = {
    SkString ("XQVTextRegular"),   SkString ("XQVTextItalic"),     SkString ("XQVTextBold"),
    SkString ("XQVSymbols"),       SkString ("XQVNumbers"),        SkString ("XQVNumbersNarrow"),
    SkString ("XQVPluginSymbols"), SkString ("XQVTextBoldNarrow"), SkString ("XQVTextBoldNumbers"),
    SkString ("XQVTextNarrowest"), SkString ("XQVTextTableNumbers"), SkString ("XQVSwissNumbers"),
    SkString ("XQVCustomEmbed"),   SkString ("XQVTextVariable")
};


bool ensureGraphicsDllDirectory()
{
    // The canvas layer is linked in here: there is no library folder to point at,
    // only the once-per-process guarantee callers rely on.
    static const bool result = true;
    return result;
}

sk_sp<SkTypeface> applyFontVariations (sk_sp<SkTypeface> typeface, const std::vector<XQVFontCoordinate>& coordinates)
{
    if (typeface == nullptr || coordinates.empty())
        return typeface;
    // The arguments only point at the caller's coordinates, which must therefore outlive this
    // call. If the clone can't be made, the typeface is returned unvaried rather than null.
    auto clone = typeface->makeClone (SkFontArguments().setVariationDesignPosition ({ coordinates.data(), (int) coordinates.size() }));
    return clone != nullptr ? clone : typeface;
}

// Opens the font again on each call and caches nothing; typefaceForFont holds on to the results
// for the fixed ids.
sk_sp<SkTypeface> makeVariableTypeface (float weight, float width, float slant)
{
    auto file = installedOrEmbedded (".textv.1");
    return applyFontVariations (std::move (file), { { wghtTag, weight }, { wdthTag, width }, { slntTag, slant } });
}

// Each case has its own static, so asking for one id loads only that id's font, and concurrent
// first calls wait for a single initialisation. A new id needs its own case here, or it gets id
// 0's typeface.
sk_sp<SkTypeface> typefaceForFont (int id)
{
    switch (validId (id))
    {
        // Three ids share one typeface; they differ only in the family name they are registered
        // under.
        case 3: case 4: case 5:
        {
            static const sk_sp<SkTypeface> fontA = embedded (XQVFontData::symbols_ttf, XQVFontData::symbols_ttfSize);
            return fontA;
        }
        case 6:
        {
            static const sk_sp<SkTypeface> fontB = embedded (XQVFontData::plugin_otf, XQVFontData::plugin_otfSize);
            return fontB;
        }
        case 12:
        {
            static const sk_sp<SkTypeface> fontC = embedded (XQVFontData::embed_ttf, XQVFontData::embed_ttfSize);
            return fontC;
        }
        // Uses the file as it is, with no design position applied.
        case 13:
        {
            static const sk_sp<SkTypeface> second = installedOrEmbedded (".text2v.1");
            return second;
        }
        case 1: { static const auto tf = variableFor (1); return tf; }
        case 2: { static const auto tf = variableFor (2); return tf; }
        case 7: { static const auto tf = variableFor (7); return tf; }
        case 8: { static const auto tf = variableFor (8); return tf; }
        case 9: { static const auto tf = variableFor (9); return tf; }
        case 10: { static const auto tf = variableFor (10); return tf; }
        case 11: { static const auto tf = variableFor (11); return tf; }
        default: { static const auto tf = variableFor (0); return tf; }
    }
}

sk_sp<skia::textlayout::FontCollection> sharedFontCollection()
{
    static const sk_sp<skia::textlayout::FontCollection> collection = []
    {
        ensureGraphicsDllDirectory();
        auto provider = sk_make_sp<skia::textlayout::TypefaceFontProvider>();
        // Loads every listed font at the first call. Ids 10 and 12 are not registered, so their
        // family names are not found in the provider.
        for (int id : { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 13, 11 })
            provider->registerTypeface (typefaceForFont (id), fontFamilyNames[id]);
        auto fonts = sk_make_sp<skia::textlayout::FontCollection>();
        // Paragraphs ask the asset manager first and turn to the default manager for families it
        // doesn't have.
        fonts->setDefaultFontManager (XQVFallbackFontMgr::get());
        fonts->setAssetFontManager (provider);
        return fonts;
    }();
    return collection;
}

// The id is stored as given, though the typeface comes from the clamped one: styles with fonts 0
// and 99 draw alike but compare as different. Non-empty variations make a new clone for each style
// built, so such styles are better kept than rebuilt.
XQVTextStyle::XQVTextStyle (int f, float s, uint32_t c, int j, uint32_t sc, int sw, const std::vector<XQVFontCoordinate>& variations)
    : font (f), size (s), colour (c), justification (j), strokeColour (sc), strokeWidth (sw)
{
    skFont = SkFont (applyFontVariations (typefaceForFont (f), variations), s);
    skFont.setEdging (SkFont::Edging::kSubpixelAntiAlias);
    // Without hinting and with subpixel positions, glyphs keep their fractional advances, so text
    // width grows evenly with size.
    skFont.setHinting (SkFontHinting::kNone);
    skFont.setSubpixel (true);
}

SkPaint XQVTextStyle::makePaint() const
{
    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setColor (colour);
    return paint;
}

// Fields are compared in turn and the first difference decides: with equal fonts, size 12 sorts
// before 14 whatever the colours. Outline and variations are not looked at, so a cache keyed by
// style treats styles differing only there as the same entry.
std::weak_ordering XQVTextStyle::operator<=> (const XQVTextStyle& other) const noexcept
{
    if (font != other.font)
        return font < other.font ? std::weak_ordering::less : std::weak_ordering::greater;
    // Two less-than tests, because comparing floats directly yields only a partial ordering.
    if (size < other.size)
        return std::weak_ordering::less;
    if (other.size < size)
        return std::weak_ordering::greater;
    if (colour != other.colour)
        return colour < other.colour ? std::weak_ordering::less : std::weak_ordering::greater;
    if (justification != other.justification)
        return justification < other.justification ? std::weak_ordering::less : std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}
}

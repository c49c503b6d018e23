/*
 * Opens font bytes with FreeType and HarfBuzz and serves glyph ids, outlines, paths, advances and
 * metrics in font units. The factories and makeClone construct a typeface and hand it out only if
 * open() succeeds, since open() sets up the Face that the lookups read. glyphOutline fills the
 * outline and advance caches together, and glyphPath and glyphAdvance build on it. FreeType calls
 * and cache accesses run under one mutex that isn't recursive, so methods that lock it must be
 * called while it is free.
 */
#include "platform/skia/SkTypeface.h"

#include "platform/skia/SkFreeType.h"

#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace
{
std::atomic<SkTypefaceID> nextTypefaceId { 1 };

// Carries the outline being filled through FreeType's void* user pointer. Coordinates arrive in
// 26.6 fixed point, so 640 becomes 10.0.
struct OutlineSink
{
    SkTypeface::Outline* outline;
    bool open = false;

    void point (const FT_Vector* v)
    {
        outline->points.push_back ((float) v->x / 64.0f);
        outline->points.push_back ((float) v->y / 64.0f);
    }
};

// FreeType reports no end of contour, so a new start closes the one before, and glyphOutline
// closes the last. Verbs are 0 move, 1 line, 2 quadratic, 3 cubic and 4 close, taking 2, 2, 4, 6
// and 0 floats from points; glyphPath decodes the same codes. Returning 0 lets the decomposition
// go on.
int moveTo (const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    if (sink->open)
        sink->outline->verbs.push_back (4);
    sink->outline->verbs.push_back (0);
    sink->point (to);
    sink->open = true;
    return 0;
}

int lineTo (const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->outline->verbs.push_back (1);
    sink->point (to);
    return 0;
}

int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->outline->verbs.push_back (2);
    sink->point (control);
    sink->point (to);
    return 0;
}

int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*> (user);
    sink->outline->verbs.push_back (3);
    sink->point (c1);
    sink->point (c2);
    sink->point (to);
    return 0;
}

// Maps a width percentage to the OS/2 classes 1 to 9 by counting the limits reached. 100 passes
// the first four, giving 5; 50 passes none, giving 1; 175 or more gives 9.
int widthClassFor (float percent)
{
    static constexpr float limits[] = { 56.25f, 68.75f, 81.25f, 93.75f, 106.25f, 118.75f, 137.5f, 175.0f };
    int cls = 1;
    for (float limit : limits)
        if (percent >= limit)
            ++cls;
    return cls;
}
}

// Holds the FreeType and HarfBuzz handles with the per-glyph caches, which are mutable because
// const lookups fill them under the mutex.
struct SkTypeface::Face
{
    // Shared ownership keeps the library alive until the destructor body has released ft.
    std::shared_ptr<SkFreeType> freeType = SkFreeType::shared();
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    FT_UInt unitsPerEm = 1000;
    mutable std::unordered_map<SkGlyphID, Outline> outlines;
    mutable std::unordered_map<SkGlyphID, float> advances;
    mutable std::unordered_map<SkGlyphID, std::shared_ptr<const SkPath>> paths;

    // Takes the FreeType mutex itself, so a Face must not be destroyed by a thread that already
    // holds it.
    ~Face()
    {
        if (hb != nullptr)
            hb_font_destroy (hb);
        if (ft != nullptr)
        {
            std::lock_guard<std::mutex> guard (freeType->mutex);
            FT_Done_Face (ft);
        }
    }
};

SkTypeface::SkTypeface (sk_sp<SkData> d, int i, std::vector<SkFontArguments::VariationPosition::Coordinate> p)
    : data (std::move (d)), index (i), position (std::move (p)), id (nextTypefaceId.fetch_add (1))
{
}

SkTypeface::~SkTypeface() = default;

sk_sp<SkTypeface> SkTypeface::MakeFromFile (const char path[], int index)
{
    return MakeFromData (SkData::MakeFromFileName (path), index);
}

sk_sp<SkTypeface> SkTypeface::MakeFromData (sk_sp<SkData> data, int index)
{
    if (data == nullptr || data->isEmpty() || index < 0)
        return nullptr;
    sk_sp<SkTypeface> typeface (new SkTypeface (std::move (data), index, {}));
    if (! typeface->open())
        return nullptr;
    return typeface;
}

// Builds the Face in a local and publishes it only after setup, so a failure leaves face
// untouched. f is declared outside the locked block because ~Face locks the same mutex: on an
// early return the guard is released first, then f is destroyed.
bool SkTypeface::open()
{
    auto f = std::make_unique<Face>();
    {
        std::lock_guard<std::mutex> guard (f->freeType->mutex);
        // FreeType reads these bytes in place rather than copying them, so data has to outlive the
        // face.
        if (FT_New_Memory_Face (f->freeType->library, data->bytes(), (FT_Long) data->size(), index, &f->ft) != 0)
        {
            f->ft = nullptr;
            return false;
        }
        if (! FT_IS_SCALABLE (f->ft))
            return false;
        // Without a Unicode charmap the face's first charmap is selected, and character codes are
        // looked up in that one.
        if (FT_Select_Charmap (f->ft, FT_ENCODING_UNICODE) != 0 && f->ft->num_charmaps > 0)
            FT_Set_Charmap (f->ft, f->ft->charmaps[0]);
        f->unitsPerEm = f->ft->units_per_EM > 0 ? f->ft->units_per_EM : 1000;

        // Resolve the design position over the face's axes (clamped, defaults elsewhere).
        std::vector<hb_variation_t> hbVariations;
        FT_MM_Var* mm = nullptr;
        if (FT_HAS_MULTIPLE_MASTERS (f->ft) && FT_Get_MM_Var (f->ft, &mm) == 0)
        {
            std::vector<FT_Fixed> coords (mm->num_axis);
            std::vector<SkFontArguments::VariationPosition::Coordinate> resolved;
            for (FT_UInt a = 0; a < mm->num_axis; ++a)
            {
                const auto& axis = mm->axis[a];
                float value = (float) axis.def / 65536.0f;
                // The last matching coordinate wins and non-finite ones are skipped. A request for
                // 950 on an axis from 100 to 900 ends as 900, passed to FreeType in 16.16 fixed
                // point as 58982400.
                for (const auto& c : position)
                    if (c.axis == (SkFourByteTag) axis.tag && std::isfinite (c.value))
                        value = c.value;
                value = std::clamp (value, (float) axis.minimum / 65536.0f, (float) axis.maximum / 65536.0f);
                coords[a] = (FT_Fixed) std::lround (value * 65536.0);
                resolved.push_back ({ (SkFourByteTag) axis.tag, value });
                hbVariations.push_back ({ (hb_tag_t) axis.tag, value });
            }
            FT_Set_Var_Design_Coordinates (f->ft, mm->num_axis, coords.data());
            FT_Done_MM_Var (f->freeType->library, mm);
            position = std::move (resolved);
        }
        else
        {
            position.clear();
        }

        // One pixel per font unit: outlines and advances come out in font units.
        if (FT_Set_Char_Size (f->ft, 0, (FT_F26Dot6) f->unitsPerEm * 64, 72, 72) != 0)
            return false;

        metrics.unitsPerEm = (float) f->unitsPerEm;
        metrics.ascender = (float) f->ft->ascender;
        metrics.descender = (float) f->ft->descender;
        // With height 1200, ascender 900 and descender -200 the gap is 100; a height below
        // ascender minus descender gives 0.
        metrics.lineGap = (float) std::max (0, f->ft->height - (f->ft->ascender - f->ft->descender));
        metrics.xMin = (float) f->ft->bbox.xMin;
        metrics.yMin = (float) f->ft->bbox.yMin;
        metrics.xMax = (float) f->ft->bbox.xMax;
        metrics.yMax = (float) f->ft->bbox.yMax;
        metrics.underlinePosition = (float) f->ft->underline_position;
        metrics.underlineThickness = (float) f->ft->underline_thickness;
        metrics.maxAdvance = (float) f->ft->max_advance_width;

        int weight = (f->ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
        int width = 5;
        bool italic = (f->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        // FreeType marks a missing OS/2 table with version 0xFFFF. Weight and width classes within
        // range replace the style-flag guesses; cap height and x-height exist only from version 2.
        if (auto* os2 = static_cast<TT_OS2*> (FT_Get_Sfnt_Table (f->ft, FT_SFNT_OS2)); os2 != nullptr && os2->version != 0xFFFF)
        {
            metrics.avgCharWidth = (float) os2->xAvgCharWidth;
            if (os2->version >= 2)
            {
                metrics.capHeight = (float) os2->sCapHeight;
                metrics.xHeight = (float) os2->sxHeight;
            }
            if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
                weight = os2->usWeightClass;
            if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9)
                width = os2->usWidthClass;
        }
        // Runs after the table lookup so that the chosen design position overrides the values
        // stored for the default instance.
        for (const auto& c : position)
        {
            if (c.axis == SkSetFourByteTag ('w', 'g', 'h', 't'))
                weight = (int) std::lround (c.value);
            else if (c.axis == SkSetFourByteTag ('w', 'd', 't', 'h'))
                width = widthClassFor (c.value);
            else if (c.axis == SkSetFourByteTag ('s', 'l', 'n', 't') && c.value != 0.0f)
                italic = true;
        }
        style = SkFontStyle (weight, width, italic ? SkFontStyle::kItalic_Slant : SkFontStyle::kUpright_Slant);
        familyName.set (f->ft->family_name != nullptr ? f->ft->family_name : "");

        // HarfBuzz borrows the bytes without a destroy callback; data keeps owning them.
        hb_blob_t* blob = hb_blob_create (static_cast<const char*> (data->data()), (unsigned) data->size(),
                                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* hbFace = hb_face_create (blob, (unsigned) index);
        hb_blob_destroy (blob);
        f->hb = hb_font_create (hbFace);
        hb_face_destroy (hbFace);
        if (! hbVariations.empty())
            hb_font_set_variations (f->hb, hbVariations.data(), (unsigned) hbVariations.size());
        hb_font_make_immutable (f->hb);
    }
    // Must follow the locked block and precede the heightOf calls, since unicharToGlyph and
    // glyphOutline read face and lock the mutex themselves.
    face = std::move (f);

    // Faces without the OS/2 figures measure the flat tops of H and x instead.
    auto heightOf = [this] (SkUnichar c)
    {
        Outline o;
        return glyphOutline (unicharToGlyph (c), o) && ! o.empty() ? o.yMax : 0.0f;
    };
    if (metrics.capHeight <= 0)
        metrics.capHeight = heightOf ('H');
    // Reached when H gives no usable height; an ascender of 900 then yields 630.
    if (metrics.capHeight <= 0)
        metrics.capHeight = metrics.ascender * 0.7f;
    if (metrics.xHeight <= 0)
        metrics.xHeight = heightOf ('x');
    return true;
}

// Starts from the current position, so axes the request leaves out keep their values and tags not
// found in it are ignored. Clamping is left to open(). A face with no axes and the same collection
// index has nothing to vary, so it returns itself with an added reference; otherwise the clone
// shares data but opens its own Face.
sk_sp<SkTypeface> SkTypeface::makeClone (const SkFontArguments& arguments) const
{
    const auto requested = arguments.getVariationDesignPosition();
    if (position.empty() && arguments.getCollectionIndex() == index)
        return sk_ref_sp (const_cast<SkTypeface*> (this));
    auto merged = position;
    for (int i = 0; i < requested.coordinateCount && requested.coordinates != nullptr; ++i)
    {
        const auto& c = requested.coordinates[i];
        auto it = std::find_if (merged.begin(), merged.end(), [&] (const auto& m) { return m.axis == c.axis; });
        if (it != merged.end())
            it->value = c.value;
    }
    sk_sp<SkTypeface> clone (new SkTypeface (data, arguments.getCollectionIndex(), std::move (merged)));
    if (! clone->open())
        return nullptr;
    return clone;
}

void SkTypeface::getFamilyName (SkString* name) const
{
    if (name != nullptr)
        *name = familyName;
}

int SkTypeface::countGlyphs() const noexcept
{
    return face != nullptr ? (int) face->ft->num_glyphs : 0;
}

int SkTypeface::getUnitsPerEm() const noexcept
{
    return (int) metrics.unitsPerEm;
}

// Copies at most count entries but returns the full number of axes, so a caller can pass null
// first to learn the size.
int SkTypeface::getVariationDesignPosition (SkFontArguments::VariationPosition::Coordinate coordinates[], int count) const
{
    if (coordinates != nullptr)
        for (int i = 0; i < count && i < (int) position.size(); ++i)
            coordinates[i] = position[(size_t) i];
    return (int) position.size();
}

// Gives glyph 0, the missing glyph, for unmapped or negative characters and for glyph indices
// above 0xFFFF.
SkGlyphID SkTypeface::unicharToGlyph (SkUnichar unichar) const
{
    if (face == nullptr || unichar < 0)
        return 0;
    std::lock_guard<std::mutex> guard (face->freeType->mutex);
    const auto glyph = FT_Get_Char_Index (face->ft, (FT_ULong) unichar);
    return glyph <= 0xFFFF ? (SkGlyphID) glyph : 0;
}

void SkTypeface::unicharsToGlyphs (const SkUnichar unichars[], int count, SkGlyphID glyphs[]) const
{
    for (int i = 0; i < count; ++i)
        glyphs[i] = unicharToGlyph (unichars[i]);
}

// Copies the outline out, so callers hold no reference into the cache. A blank glyph such as a
// space still succeeds with empty verbs and gets its advance cached; a failed load caches nothing
// and leaves outline unchanged.
bool SkTypeface::glyphOutline (SkGlyphID glyph, Outline& outline) const
{
    if (face == nullptr || glyph >= face->ft->num_glyphs)
        return false;
    std::lock_guard<std::mutex> guard (face->freeType->mutex);
    if (auto it = face->outlines.find (glyph); it != face->outlines.end())
    {
        outline = it->second;
        return true;
    }
    Outline result;
    if (FT_Load_Glyph (face->ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0)
        return false;
    auto* slot = face->ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0)
    {
        FT_Outline_Funcs funcs {};
        funcs.move_to = moveTo;
        funcs.line_to = lineTo;
        funcs.conic_to = conicTo;
        funcs.cubic_to = cubicTo;
        OutlineSink sink { &result };
        FT_Outline_Decompose (&slot->outline, &funcs, &sink);
        if (sink.open)
            result.verbs.push_back (4);
        FT_BBox box;
        FT_Outline_Get_CBox (&slot->outline, &box);
        result.xMin = (float) box.xMin / 64.0f;
        result.yMin = (float) box.yMin / 64.0f;
        result.xMax = (float) box.xMax / 64.0f;
        result.yMax = (float) box.yMax / 64.0f;
    }
    // The linear advance is unhinted 16.16 fixed point, in pixels that equal font units at the
    // size set in open().
    face->advances[glyph] = (float) slot->linearHoriAdvance / 65536.0f;
    face->outlines.emplace (glyph, result);
    outline = std::move (result);
    return true;
}

// The first lock ends before glyphOutline, which takes the same mutex. Two threads may therefore
// build the same path; emplace keeps the one stored first and both get it.
std::shared_ptr<const SkPath> SkTypeface::glyphPath (SkGlyphID glyph) const
{
    if (face == nullptr || glyph >= face->ft->num_glyphs)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard (face->freeType->mutex);
        if (auto it = face->paths.find (glyph); it != face->paths.end())
            return it->second;
    }
    Outline o;
    if (! glyphOutline (glyph, o))
        return nullptr;
    auto path = std::make_shared<SkPath>();
    const float* p = o.points.data();
    for (uint8_t verb : o.verbs)
    {
        switch (verb)
        {
            case 0: path->moveTo (p[0], p[1]); p += 2; break;
            case 1: path->lineTo (p[0], p[1]); p += 2; break;
            case 2: path->quadTo (p[0], p[1], p[2], p[3]); p += 4; break;
            case 3: path->cubicTo (p[0], p[1], p[2], p[3], p[4], p[5]); p += 6; break;
            default: path->close(); break;
        }
    }
    std::lock_guard<std::mutex> guard (face->freeType->mutex);
    return face->paths.emplace (glyph, std::move (path)).first->second;
}

// On a cache miss, glyphOutline is called for its side effect of storing the advance. If the load
// fails nothing is stored and the result is 0.
float SkTypeface::glyphAdvance (SkGlyphID glyph) const
{
    if (face == nullptr || glyph >= face->ft->num_glyphs)
        return 0.0f;
    {
        std::lock_guard<std::mutex> guard (face->freeType->mutex);
        if (auto it = face->advances.find (glyph); it != face->advances.end())
            return it->second;
    }
    Outline unused;
    glyphOutline (glyph, unused);
    std::lock_guard<std::mutex> guard (face->freeType->mutex);
    auto it = face->advances.find (glyph);
    return it != face->advances.end() ? it->second : 0.0f;
}

hb_font_t* SkTypeface::harfBuzzFont() const noexcept
{
    return face != nullptr ? face->hb : nullptr;
}

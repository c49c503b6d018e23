/*
 * Splits UTF-8 text into runs of one font, bidi level, script and language, shapes each with
 * HarfBuzz and hands the glyphs to a handler. The bidi, script and font factories decode the text,
 * compute one value per character and merge equal neighbours into (end byte, value) lists. The
 * convenience shape() builds all four iterators and calls the virtual one, which walks them in
 * step, shapes the pieces in logical order and then reports them in visual order. Byte offsets
 * into the whole text are the shared coordinate, so the iterators must have been made from the
 * text being shaped.
 */
#include "platform/skia/SkShaper.h"

#include "platform/skia/SkTextAnalysis.h"

#include <hb.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** Runs precomputed as (end byte, value) pairs. */
template <typename Base, typename Value>
class ListRunIterator : public Base
{
public:
    // The list needs at least one entry, because value() reads runs[0] even before the first
    // consume().
    explicit ListRunIterator (std::vector<std::pair<size_t, Value>> r) : runs (std::move (r)) {}

    // Once started, next is always current + 1; calls after the last run change nothing.
    void consume() override
    {
        if (next < runs.size())
            current = next++;
    }
    // Gives 0 until the first consume(), so the shaper's loop, which begins at byte 0, steps onto
    // the first run by itself.
    size_t endOfCurrentRun() const override { return started() ? runs[current].first : 0; }
    // Turns true when the last run becomes current, not after it is passed, so that run's end and
    // value can still be read.
    bool atEnd() const override { return next >= runs.size(); }

protected:
    bool started() const { return next > 0; }
    const Value& value() const { return runs[started() ? current : 0].second; }

    std::vector<std::pair<size_t, Value>> runs;
    size_t current = 0;
    size_t next = 0;
};

// Joins equal neighbouring characters into runs. Three characters at offsets 0, 1 and 3 in 5
// bytes, with levels 0, 0 and 1, give (3, 0) and (5, 1).
template <typename Value>
std::vector<std::pair<size_t, Value>> runsOf (const SkTextAnalysis::Text& text, const std::vector<Value>& perChar, Value empty)
{
    std::vector<std::pair<size_t, Value>> runs;
    for (size_t i = 0; i < perChar.size(); ++i)
    {
        // A character ends where the next one starts; the last one has no successor and ends at
        // the text's byte length.
        const size_t end = i + 1 < text.offsets.size() ? text.offsets[i + 1] : text.byteLength;
        if (! runs.empty() && runs.back().second == perChar[i])
            runs.back().first = end;
        else
            runs.emplace_back (end, perChar[i]);
    }
    // Empty text still yields one run, ending at byte 0, to meet the iterator's need for an entry.
    if (runs.empty())
        runs.emplace_back (0, empty);
    return runs;
}

class BiDiIterator final : public ListRunIterator<SkShaper::BiDiRunIterator, uint8_t>
{
public:
    using ListRunIterator::ListRunIterator;
    uint8_t currentLevel() const override { return value(); }
};

class ScriptIterator final : public ListRunIterator<SkShaper::ScriptRunIterator, SkFourByteTag>
{
public:
    using ListRunIterator::ListRunIterator;
    SkFourByteTag currentScript() const override { return value(); }
};

class LanguageIterator final : public ListRunIterator<SkShaper::LanguageRunIterator, std::string>
{
public:
    using ListRunIterator::ListRunIterator;
    // The pointer leads into this iterator's own run list, so it must not be kept longer than the
    // iterator.
    const char* currentLanguage() const override { return value().c_str(); }
};

// Runs hold indices into fonts, which lets runsOf merge them by comparing integers. Each index
// must be below fonts.size().
class FontIterator final : public ListRunIterator<SkShaper::FontRunIterator, size_t>
{
public:
    FontIterator (std::vector<std::pair<size_t, size_t>> r, std::vector<SkFont> f) : ListRunIterator (std::move (r)), fonts (std::move (f)) {}
    const SkFont& currentFont() const override { return fonts[value()]; }

private:
    std::vector<SkFont> fonts;
};

// Makes a language tag from the C locale name: "de_DE.UTF-8" is cut at the first '.' or '@' and
// its '_' replaced, giving "de-DE". An empty name, "C" and "POSIX" name no language and become
// "en".
std::string processLanguage()
{
    // A null second argument only queries the locale; it does not change it.
    const char* locale = std::setlocale (LC_CTYPE, nullptr);
    std::string tag = locale != nullptr ? locale : "";
    tag = tag.substr (0, tag.find_first_of (".@"));
    std::replace (tag.begin(), tag.end(), '_', '-');
    if (tag.empty() || tag == "C" || tag == "POSIX")
        tag = "en";
    return tag;
}

// A shaped piece, held until all are shaped, since the visual order depends on every level. The
// three vectors are parallel, one entry per glyph, and begin and end are bytes of the whole text.
struct ShapedRun
{
    SkFont font;
    uint8_t level = 0;
    size_t begin = 0, end = 0;
    std::vector<SkGlyphID> glyphs;
    std::vector<SkPoint> positions; // relative to the run's start
    std::vector<uint32_t> clusters;
    SkScalar advance = 0;
};

class HarfBuzzShaper final : public SkShaper
{
public:
    explicit HarfBuzzShaper (sk_sp<SkFontMgr> mgr) { fallbackManager = std::move (mgr); }

    // The handler sees beginLine, every runInfo, commitRunInfo, then a runBuffer and
    // commitRunBuffer pair per run, and commitLine. Empty text still produces the line calls,
    // without runs. The iterators only move forward, so another call needs fresh ones.
    void shape (const char* utf8, size_t utf8Bytes, FontRunIterator& fonts, BiDiRunIterator& bidi,
                ScriptRunIterator& scripts, LanguageRunIterator& languages, const Feature* features,
                size_t featuresSize, SkScalar, RunHandler* handler) const override
    {
        if (handler == nullptr)
            return;
        std::vector<ShapedRun> runs;
        RunIterator* iterators[] = { &fonts, &bidi, &scripts, &languages };
        size_t start = 0;
        hb_buffer_t* buffer = hb_buffer_create();
        while (start < utf8Bytes)
        {
            size_t end = utf8Bytes;
            // Each iterator skips the runs that end at or before start, and the nearest end cuts
            // the piece. Font runs ending at 4 and 10 with level runs ending at 6 and 10 give the
            // pieces 0-4, 4-6 and 6-10.
            for (auto* it : iterators)
            {
                while (it->endOfCurrentRun() <= start && ! it->atEnd())
                    it->consume();
                // An exhausted iterator may end at or before start; counting its end as start + 1
                // keeps the loop moving forward.
                end = std::min (end, std::max (it->endOfCurrentRun(), start + 1));
            }
            end = std::min (end, utf8Bytes);
            runs.push_back (shapeRun (buffer, utf8, utf8Bytes, start, end, fonts.currentFont(), bidi.currentLevel(),
                                      scripts.currentScript(), languages.currentLanguage(), features, featuresSize));
            start = end;
        }
        hb_buffer_destroy (buffer);

        std::vector<uint8_t> levels;
        for (const auto& r : runs)
            levels.push_back (r.level);
        const auto order = SkTextAnalysis::visualOrder (levels);

        handler->beginLine();
        // All infos go out before the first buffer is requested, so a handler can know the whole
        // line's advance before it places a glyph.
        for (size_t i : order)
            handler->runInfo (infoFor (runs[i]));
        handler->commitRunInfo();
        for (size_t i : order)
        {
            auto& run = runs[i];
            const auto info = infoFor (run);
            // The arrays that are not null must have room for info.glyphCount entries.
            const auto b = handler->runBuffer (info);
            for (size_t g = 0; g < run.glyphs.size(); ++g)
            {
                if (b.glyphs != nullptr)
                    b.glyphs[g] = run.glyphs[g];
                // With an offsets array the vertical shift is written there and the position keeps
                // only x; otherwise the position carries both.
                if (b.positions != nullptr)
                    b.positions[g] = b.offsets != nullptr ? b.point + SkPoint { run.positions[g].fX, 0 }
                                                          : b.point + run.positions[g];
                if (b.offsets != nullptr)
                    b.offsets[g] = { 0, run.positions[g].fY };
                if (b.clusters != nullptr)
                    b.clusters[g] = run.clusters[g];
            }
            handler->commitRunBuffer (info);
        }
        handler->commitLine();
    }

private:
    // The info refers to the font inside run, so it is valid only while that run stays in place.
    // shape() calls this after the runs vector has stopped growing.
    static RunHandler::RunInfo infoFor (const ShapedRun& run)
    {
        return { run.font, run.level, { run.advance, 0 }, run.glyphs.size(), { run.begin, run.end - run.begin } };
    }

    // Shapes the bytes [begin, end) with a single font. If there is no HarfBuzz font, the run
    // keeps its range and level but has no glyphs and no advance, so it is still reported to the
    // handler.
    static ShapedRun shapeRun (hb_buffer_t* buffer, const char* utf8, size_t utf8Bytes, size_t begin, size_t end,
                               const SkFont& font, uint8_t level, SkFourByteTag script, const char* language,
                               const Feature* features, size_t featuresSize)
    {
        ShapedRun run;
        run.font = font;
        run.level = level;
        run.begin = begin;
        run.end = end;
        const auto* tf = font.getTypefaceOrDefault();
        hb_font_t* hbFont = tf != nullptr ? tf->harfBuzzFont() : nullptr;
        if (hbFont == nullptr)
            return run;

        hb_buffer_clear_contents (buffer);
        // Passing the whole text with a sub-range gives HarfBuzz the neighbouring characters as
        // context, which matters for Arabic joining across a cut, and makes clusters byte offsets
        // into the whole text.
        hb_buffer_add_utf8 (buffer, utf8, (int) utf8Bytes, (unsigned) begin, (int) (end - begin));
        // HarfBuzz returns right-to-left glyphs already in left-to-right visual order, so the x
        // accumulated below grows the same way for both directions.
        hb_buffer_set_direction (buffer, (level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script (buffer, hb_script_from_iso15924_tag ((hb_tag_t) script));
        hb_buffer_set_language (buffer, hb_language_from_string (language != nullptr ? language : "en", -1));
        hb_buffer_set_cluster_level (buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        // Fills in only properties that are still unset, so it does not override the direction,
        // script and language given above.
        hb_buffer_guess_segment_properties (buffer);

        std::vector<hb_feature_t> hbFeatures;
        for (size_t i = 0; i < featuresSize; ++i)
        {
            const auto& f = features[i];
            // HarfBuzz ranges are 32-bit. Clamping to 0xFFFFFFFF keeps a huge end meaning "to the
            // end" instead of wrapping to a small number.
            hbFeatures.push_back ({ (hb_tag_t) f.tag, f.value, (unsigned) std::min (f.start, (size_t) 0xFFFFFFFFu),
                                    (unsigned) std::min (f.end, (size_t) 0xFFFFFFFFu) });
        }
        hb_shape (hbFont, buffer, hbFeatures.data(), (unsigned) hbFeatures.size());

        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos (buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions (buffer, &count);
        // Treats HarfBuzz values as font units: at size 20 with 1000 units per em, scale is 0.02
        // and an advance of 500 becomes 10. tf cannot be null here, as hbFont came from it.
        const float scale = font.getSize() / tf->unitMetrics().unitsPerEm;
        const float sx = scale * font.getScaleX();
        float x = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            run.glyphs.push_back ((SkGlyphID) infos[i].codepoint);
            run.clusters.push_back (infos[i].cluster);
            // HarfBuzz's y grows upwards and the canvas's downwards, hence the minus. The font's
            // horizontal scale applies to x alone.
            run.positions.push_back ({ x + (float) pos[i].x_offset * sx, -(float) pos[i].y_offset * scale });
            x += (float) pos[i].x_advance * sx;
        }
        run.advance = x;
        return run;
    }
};
}

std::unique_ptr<SkShaper> SkShaper::Make (sk_sp<SkFontMgr> fallback)
{
    return std::make_unique<HarfBuzzShaper> (fallback != nullptr ? std::move (fallback) : SkFontMgr::RefDefault());
}

void SkShaper::PurgeCaches()
{
}

// Null text with a length is an error and gives null; null with length 0 counts as empty text and
// gives one run at the paragraph level.
std::unique_ptr<SkShaper::BiDiRunIterator> SkShaper::MakeBiDiRunIterator (const char* utf8, size_t utf8Bytes, uint8_t bidiLevel)
{
    if (utf8 == nullptr && utf8Bytes > 0)
        return nullptr;
    const auto text = SkTextAnalysis::decode (utf8, utf8Bytes);
    uint8_t base = 0;
    const auto levels = SkTextAnalysis::bidiLevels (text.chars, bidiLevel, &base);
    return std::make_unique<BiDiIterator> (runsOf (text, levels, base));
}

std::unique_ptr<SkShaper::ScriptRunIterator> SkShaper::MakeScriptRunIterator (const char* utf8, size_t utf8Bytes, SkFourByteTag defaultScript)
{
    if (utf8 == nullptr && utf8Bytes > 0)
        return nullptr;
    const auto text = SkTextAnalysis::decode (utf8, utf8Bytes);
    const auto fallback = hb_script_from_iso15924_tag ((hb_tag_t) defaultScript);
    // scripts() uses HB_SCRIPT_INVALID internally for characters not yet decided, so it must not
    // be passed in as the default.
    const auto scripts = SkTextAnalysis::scripts (text.chars, fallback == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : fallback);
    std::vector<SkFourByteTag> tags;
    for (auto s : scripts)
        tags.push_back ((SkFourByteTag) hb_script_to_iso15924_tag (s));
    return std::make_unique<ScriptIterator> (runsOf (text, tags, defaultScript));
}

std::unique_ptr<SkShaper::LanguageRunIterator> SkShaper::MakeStdLanguageRunIterator (const char* utf8, size_t utf8Bytes)
{
    if (utf8 == nullptr && utf8Bytes > 0)
        return nullptr;
    return std::make_unique<LanguageIterator> (std::vector<std::pair<size_t, std::string>> { { utf8Bytes, processLanguage() } });
}

// Chooses a font index per character, 0 being the requested font. That font wins wherever it has
// the glyph; then come the previous character's font, the fallbacks already found, and finally the
// manager. A character nobody has goes back to index 0. Found fonts stay in the list, so later
// characters can reuse them without another lookup.
std::unique_ptr<SkShaper::FontRunIterator> SkShaper::MakeFontMgrRunIterator (const char* utf8, size_t utf8Bytes, const SkFont& font,
                                                                             sk_sp<SkFontMgr> fallback, const char* requestName,
                                                                             SkFontStyle requestStyle, const LanguageRunIterator* language)
{
    if (utf8 == nullptr && utf8Bytes > 0)
        return nullptr;
    const auto text = SkTextAnalysis::decode (utf8, utf8Bytes);
    std::vector<SkFont> fonts { font };
    const auto* primary = font.getTypefaceOrDefault();
    const char* bcp47 = language != nullptr ? language->currentLanguage() : nullptr;

    auto has = [] (const SkFont& f, SkUnichar c)
    {
        const auto* tf = f.getTypefaceOrDefault();
        return tf != nullptr && tf->unicharToGlyph (c) != 0;
    };

    std::vector<size_t> perChar (text.chars.size(), 0);
    size_t current = 0;
    for (size_t i = 0; i < text.chars.size(); ++i)
    {
        const SkUnichar c = text.chars[i];
        // A mark stays in its base's font even if that font lacks it, because the two must be
        // shaped together. Spaces and line breaks stay only if the font has them, which saves a
        // split at each space in fallback text.
        if (i > 0 && (SkTextAnalysis::isMark (c) || ((SkTextAnalysis::isWhitespace (c) || SkTextAnalysis::isLineBreak (c)) && has (fonts[current], c))))
        {
            perChar[i] = current;
            continue;
        }
        size_t chosen = 0;
        if (primary == nullptr || primary->unicharToGlyph (c) == 0)
        {
            // SIZE_MAX means no font chosen yet; it must be replaced before the index is stored.
            chosen = SIZE_MAX;
            if (current != 0 && has (fonts[current], c))
                chosen = current;
            for (size_t f = 1; f < fonts.size() && chosen == SIZE_MAX; ++f)
                if (has (fonts[f], c))
                    chosen = f;
            // Line breaks and control characters below 0x20 are not worth a fallback lookup.
            if (chosen == SIZE_MAX && fallback != nullptr && ! SkTextAnalysis::isLineBreak (c) && c >= 0x20)
            {
                const char* langs[] = { bcp47 };
                if (auto tf = fallback->matchFamilyStyleCharacter (requestName, requestStyle, langs, bcp47 != nullptr ? 1 : 0, c))
                {
                    // Copying the requested font keeps its size and other settings; only the
                    // typeface differs.
                    SkFont f = font;
                    f.setTypeface (std::move (tf));
                    fonts.push_back (f);
                    chosen = fonts.size() - 1;
                }
            }
            if (chosen == SIZE_MAX)
                chosen = 0;
        }
        perChar[i] = current = chosen;
    }
    return std::make_unique<FontIterator> (runsOf (text, perChar, (size_t) 0), std::move (fonts));
}

void SkShaper::shape (const char* utf8, size_t utf8Bytes, const SkFont& font, bool leftToRight, SkScalar width, RunHandler* handler) const
{
    // 0xFE and 0xFF make the direction a default, so text whose first strong character is Hebrew
    // runs right to left even with leftToRight set.
    auto bidi = MakeBiDiRunIterator (utf8, utf8Bytes, leftToRight ? 0xFE : 0xFF);
    auto language = MakeStdLanguageRunIterator (utf8, utf8Bytes);
    auto script = MakeScriptRunIterator (utf8, utf8Bytes, SkSetFourByteTag ('Z', 'y', 'y', 'y'));
    auto fonts = MakeFontMgrRunIterator (utf8, utf8Bytes, font, fallbackManager, nullptr, SkFontStyle(), language.get());
    // The other overload takes references, so it runs only if every factory succeeded. On null
    // text with a length the handler gets no calls at all.
    if (bidi && language && script && fonts)
        shape (utf8, utf8Bytes, *fonts, *bidi, *script, *language, nullptr, 0, width, handler);
}

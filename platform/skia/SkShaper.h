#pragma once

#include "platform/skia/SkFont.h"
#include "platform/skia/SkFontMgr.h"
#include "platform/skia/SkFontStyle.h"
#include "platform/skia/SkFontTypes.h"
#include "platform/skia/SkPoint.h"

#include <cstddef>
#include <memory>

/** Shapes UTF-8 text with HarfBuzz into positioned glyph runs, split where the
    font (fallback), bidi level, script or language changes, and hands the runs
    to a RunHandler in visual order. Lays out one line: the width is accepted
    for callers of the wrapping form, but text is not wrapped. */
class SkShaper
{
public:
    static std::unique_ptr<SkShaper> Make (sk_sp<SkFontMgr> fallback = nullptr);
    /** Drops cached shaping state (kept for callers; this shaper caches nothing between calls). */
    static void PurgeCaches();

    virtual ~SkShaper() = default;

    class RunIterator
    {
    public:
        virtual ~RunIterator() = default;
        /** Moves to the next run; the first call moves to the first run. */
        virtual void consume() = 0;
        /** Byte offset just past the current run. */
        virtual size_t endOfCurrentRun() const = 0;
        /** True once the last run has been consumed. */
        virtual bool atEnd() const = 0;
    };

    class FontRunIterator : public RunIterator
    {
    public:
        virtual const SkFont& currentFont() const = 0;
    };

    class BiDiRunIterator : public RunIterator
    {
    public:
        /** Even levels run left to right, odd ones right to left. */
        virtual uint8_t currentLevel() const = 0;
    };

    class ScriptRunIterator : public RunIterator
    {
    public:
        /** ISO 15924 tag, such as 'Latn' or 'Hebr'. */
        virtual SkFourByteTag currentScript() const = 0;
    };

    class LanguageRunIterator : public RunIterator
    {
    public:
        /** BCP 47 tag. */
        virtual const char* currentLanguage() const = 0;
    };

    /** bidiLevel 0 or 1 fixes the direction; 0xFE is left to right unless the
        first strong character is right to left (0xFF the other way round). */
    static std::unique_ptr<BiDiRunIterator> MakeBiDiRunIterator (const char* utf8, size_t utf8Bytes, uint8_t bidiLevel);
    /** defaultScript serves text of only common characters ('Zyyy'). */
    static std::unique_ptr<ScriptRunIterator> MakeScriptRunIterator (const char* utf8, size_t utf8Bytes, SkFourByteTag defaultScript);
    /** One run in the process's language (from the locale; "en" when unset). */
    static std::unique_ptr<LanguageRunIterator> MakeStdLanguageRunIterator (const char* utf8, size_t utf8Bytes);
    /** Runs of the font, or of fonts from the fallback manager for characters
        the font lacks (asking for requestName and requestStyle in the language
        of the language iterator, if one is given). */
    static std::unique_ptr<FontRunIterator> MakeFontMgrRunIterator (const char* utf8, size_t utf8Bytes, const SkFont& font,
                                                                    sk_sp<SkFontMgr> fallback, const char* requestName,
                                                                    SkFontStyle requestStyle, const LanguageRunIterator* language);
    static std::unique_ptr<FontRunIterator> MakeFontMgrRunIterator (const char* utf8, size_t utf8Bytes, const SkFont& font,
                                                                    sk_sp<SkFontMgr> fallback)
    {
        return MakeFontMgrRunIterator (utf8, utf8Bytes, font, std::move (fallback), nullptr, SkFontStyle(), nullptr);
    }

    /** An OpenType feature over the bytes [start, end) of the text. */
    struct Feature
    {
        SkFourByteTag tag = 0;
        uint32_t value = 0;
        size_t start = 0;
        size_t end = 0;
    };

    class RunHandler
    {
    public:
        virtual ~RunHandler() = default;

        struct Range
        {
            constexpr Range() = default;
            constexpr Range (size_t b, size_t s) : fBegin (b), fSize (s) {}
            constexpr size_t begin() const { return fBegin; }
            constexpr size_t end() const { return fBegin + fSize; }
            constexpr size_t size() const { return fSize; }
            size_t fBegin = 0;
            size_t fSize = 0;
        };

        struct RunInfo
        {
            const SkFont& fFont;
            uint8_t fBidiLevel;
            SkVector fAdvance;
            size_t glyphCount;
            Range utf8Range;
        };

        /** Where the shaper writes a run: glyph ids, positions (point plus the
            glyph's place in the run), offsets (may be null), clusters (byte
            offsets into the whole text; may be null). */
        struct Buffer
        {
            SkGlyphID* glyphs;
            SkPoint* positions;
            SkPoint* offsets;
            uint32_t* clusters;
            SkPoint point;
        };

        virtual void beginLine() = 0;
        virtual void runInfo (const RunInfo&) = 0;
        virtual void commitRunInfo() = 0;
        virtual Buffer runBuffer (const RunInfo&) = 0;
        virtual void commitRunBuffer (const RunInfo&) = 0;
        virtual void commitLine() = 0;
    };

    virtual void shape (const char* utf8, size_t utf8Bytes, FontRunIterator& fonts, BiDiRunIterator& bidi,
                        ScriptRunIterator& scripts, LanguageRunIterator& languages, const Feature* features,
                        size_t featuresSize, SkScalar width, RunHandler* handler) const = 0;

    /** Shapes with the default iterators (fallback from the manager given to Make). */
    void shape (const char* utf8, size_t utf8Bytes, const SkFont& font, bool leftToRight, SkScalar width, RunHandler* handler) const;

protected:
    sk_sp<SkFontMgr> fallbackManager;
};

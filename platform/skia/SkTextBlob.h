#pragma once

#include "platform/skia/SkFont.h"
#include "platform/skia/SkPoint.h"
#include "platform/skia/SkRect.h"
#include "platform/skia/SkRefCnt.h"

#include <string>
#include <vector>

/** Immutable runs of positioned glyphs, each in one font, with the UTF-8 text
    and clusters (byte offsets into the run's own text) when the maker gave them. */
class SkTextBlob final : public SkRefCnt
{
public:
    struct Run
    {
        SkFont font;
        std::vector<SkGlyphID> glyphs;
        std::vector<SkPoint> positions; // relative to the blob origin
        std::string text;
        std::vector<uint32_t> clusters;
    };

    /** The text laid out along the font's advances, no shaping; nullptr for empty text. */
    static sk_sp<SkTextBlob> MakeFromText (const void* text, size_t byteLength, const SkFont& font,
                                           SkTextEncoding encoding = SkTextEncoding::kUTF8);
    static sk_sp<SkTextBlob> MakeFromString (const char* string, const SkFont& font,
                                             SkTextEncoding encoding = SkTextEncoding::kUTF8);

    /** Calls fn (const SkFont&, const SkGlyphID*, const SkPoint* positions, int count) per run. */
    template <typename Fn>
    void forEachRun (Fn&& fn) const
    {
        for (const auto& run : runs)
            fn (run.font, run.glyphs.data(), run.positions.data(), (int) run.glyphs.size());
    }

    const std::vector<Run>& getRuns() const noexcept { return runs; }
    /** Conservative bounds of the glyph outlines, relative to the origin. */
    const SkRect& bounds() const noexcept { return boundsRect; }
    uint32_t uniqueID() const noexcept { return id; }

private:
    friend class SkTextBlobBuilder;
    SkTextBlob (std::vector<Run>, SkRect);

    std::vector<Run> runs;
    SkRect boundsRect;
    uint32_t id;
};

/** Collects runs for one SkTextBlob. Buffers handed out stay valid until the next alloc or make(). */
class SkTextBlobBuilder
{
public:
    struct RunBuffer
    {
        SkGlyphID* glyphs = nullptr;
        SkScalar* pos = nullptr; // x, y pairs (or x only for allocRunPosH)
        char* utf8text = nullptr;
        uint32_t* clusters = nullptr;

        SkPoint* points() const { return reinterpret_cast<SkPoint*> (pos); }
    };

    SkTextBlobBuilder() = default;
    SkTextBlobBuilder (const SkTextBlobBuilder&) = delete;
    SkTextBlobBuilder& operator= (const SkTextBlobBuilder&) = delete;

    /** count glyphs on the baseline y starting at x along the font's advances. */
    const RunBuffer& allocRun (const SkFont& font, int count, SkScalar x, SkScalar y, const SkRect* bounds = nullptr);
    /** count glyphs with a free x, y position each. */
    const RunBuffer& allocRunPos (const SkFont& font, int count, const SkRect* bounds = nullptr);
    /** Positioned glyphs with textByteCount bytes of UTF-8 text and one cluster per glyph. */
    const RunBuffer& allocRunTextPos (const SkFont& font, int count, int textByteCount, const SkRect* bounds = nullptr);

    /** The blob of the runs so far (nullptr when there are no glyphs); the builder starts over. */
    sk_sp<SkTextBlob> make();

private:
    void finishRun();

    struct Pending
    {
        SkTextBlob::Run run;
        bool alongAdvances = false;
        SkPoint origin;
        std::vector<SkScalar> pos;
    };

    std::vector<SkTextBlob::Run> runs;
    Pending pending;
    bool hasPending = false;
    RunBuffer buffer;
};

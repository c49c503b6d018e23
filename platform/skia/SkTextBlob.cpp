/*
 * Builds blobs of positioned glyphs. Each alloc call first closes the pending run through
 * finishRun(), then sizes new storage and hands out pointers into it for the caller to fill.
 * finishRun() turns the filled data into positions, and make() measures the runs and moves them
 * into a blob. Because positions are worked out only when a run is closed, the buffers must be
 * filled before the next alloc or make().
 */
#include "platform/skia/SkTextBlob.h"

#include <atomic>
#include <cstring>

namespace
{
// Atomic, so blobs made on different threads get distinct ids until the 32-bit counter wraps.
std::atomic<uint32_t> nextBlobId { 1 };
}

SkTextBlob::SkTextBlob (std::vector<Run> r, SkRect b) : runs (std::move (r)), boundsRect (b), id (nextBlobId.fetch_add (1))
{
}

sk_sp<SkTextBlob> SkTextBlob::MakeFromText (const void* text, size_t byteLength, const SkFont& font, SkTextEncoding encoding)
{
    const int count = font.countText (text, byteLength, encoding);
    if (count <= 0)
        return nullptr;
    SkTextBlobBuilder builder;
    // Only the glyphs need writing here; make() closes the run and places them from (0, 0) along
    // the advances.
    const auto& run = builder.allocRun (font, count, 0, 0);
    font.textToGlyphs (text, byteLength, encoding, run.glyphs, count);
    return builder.make();
}

sk_sp<SkTextBlob> SkTextBlob::MakeFromString (const char* string, const SkFont& font, SkTextEncoding encoding)
{
    return string != nullptr ? MakeFromText (string, std::strlen (string), font, encoding) : nullptr;
}

// Does nothing without a pending run, and drops a run of no glyphs. With an origin at x 10 and
// widths 5 and 7, the glyphs land at x 10 and 15.
void SkTextBlobBuilder::finishRun()
{
    if (! hasPending)
        return;
    hasPending = false;
    auto& p = pending;
    const size_t n = p.run.glyphs.size();
    p.run.positions.resize (n);
    if (p.alongAdvances)
    {
        std::vector<SkScalar> widths (n);
        p.run.font.getWidths (p.run.glyphs.data(), (int) n, widths.data());
        SkPoint pen = p.origin;
        for (size_t i = 0; i < n; ++i)
        {
            p.run.positions[i] = pen;
            pen.fX += widths[i];
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            p.run.positions[i] = { p.pos[2 * i], p.pos[2 * i + 1] };
    }
    if (n > 0)
        runs.push_back (std::move (p.run));
    // Also puts alongAdvances back to false, which allocRunPos relies on.
    p = Pending();
}

const SkTextBlobBuilder::RunBuffer& SkTextBlobBuilder::allocRun (const SkFont& font, int count, SkScalar x, SkScalar y, const SkRect*)
{
    finishRun();
    hasPending = true;
    pending.run.font = font;
    pending.run.glyphs.assign ((size_t) std::max (count, 0), 0);
    pending.alongAdvances = true;
    pending.origin = { x, y };
    buffer = {};
    buffer.glyphs = pending.run.glyphs.data();
    return buffer;
}

const SkTextBlobBuilder::RunBuffer& SkTextBlobBuilder::allocRunPos (const SkFont& font, int count, const SkRect*)
{
    finishRun();
    hasPending = true;
    const auto n = (size_t) std::max (count, 0);
    pending.run.font = font;
    pending.run.glyphs.assign (n, 0);
    pending.pos.assign (2 * n, 0.0f);
    buffer = {};
    buffer.glyphs = pending.run.glyphs.data();
    buffer.pos = pending.pos.data();
    return buffer;
}

// allocRunPos starts the run and sets up buffer; the text and clusters are then added to both.
const SkTextBlobBuilder::RunBuffer& SkTextBlobBuilder::allocRunTextPos (const SkFont& font, int count, int textByteCount, const SkRect* bounds)
{
    allocRunPos (font, count, bounds);
    const auto n = (size_t) std::max (count, 0);
    pending.run.text.assign ((size_t) std::max (textByteCount, 0), '\0');
    pending.run.clusters.assign (n, 0);
    buffer.utf8text = textByteCount > 0 ? pending.run.text.data() : nullptr;
    buffer.clusters = pending.run.clusters.data();
    return buffer;
}

sk_sp<SkTextBlob> SkTextBlobBuilder::make()
{
    finishRun();
    buffer = {};
    if (runs.empty())
        return nullptr;
    SkRect total = SkRect::MakeEmpty();
    for (const auto& run : runs)
    {
        SkFontMetrics m;
        run.font.getMetrics (&m);
        std::vector<SkScalar> widths (run.glyphs.size());
        run.font.getWidths (run.glyphs.data(), (int) run.glyphs.size(), widths.data());
        for (size_t i = 0; i < run.glyphs.size(); ++i)
        {
            const auto& p = run.positions[i];
            // Uses the font-wide extremes, not the glyph's own outline. At x 20 with width 8,
            // fXMin -1 and fXMax 12, the box spans 19 to 32.
            const SkRect box = SkRect::MakeLTRB (p.fX + std::min (0.0f, m.fXMin), p.fY + m.fTop,
                                                 p.fX + std::max (widths[i], m.fXMax), p.fY + m.fBottom);
            total.join (box);
        }
    }
    sk_sp<SkTextBlob> blob (new SkTextBlob (std::move (runs), total));
    runs.clear();
    return blob;
}

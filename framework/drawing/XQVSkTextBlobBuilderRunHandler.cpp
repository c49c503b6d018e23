/*
 * Receives shaped runs and lays them one after another into a text blob. For each run the shaper
 * fills the buffer handed out here, and the commit then makes its clusters relative and moves the
 * pen on for the next one.
 */
#include "framework/drawing/XQVSkTextBlobBuilderRunHandler.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace juce
{
void XQVSkTextBlobBuilderRunHandler::beginLine()
{
    pen = { 0, 0 };
    capHeight = 0;
}

void XQVSkTextBlobBuilderRunHandler::runInfo (const RunInfo& info)
{
    SkFontMetrics m;
    info.fFont.getMetrics (&m);
    capHeight = std::max (capHeight, m.fCapHeight);
}

SkShaper::RunHandler::Buffer XQVSkTextBlobBuilderRunHandler::runBuffer (const RunInfo& info)
{
    constexpr size_t limit = (size_t) std::numeric_limits<int>::max();
    const int n = (int) std::min (info.glyphCount, limit);
    const int u = (int) std::min (info.utf8Range.size(), limit);
    const auto& run = builder.allocRunTextPos (info.fFont, n, u, nullptr);
    if (run.utf8text != nullptr && utf8Text != nullptr)
        std::memcpy (run.utf8text, utf8Text + info.utf8Range.begin(), (size_t) u);
    clusters = run.clusters;
    utf8Start = (int) std::min (info.utf8Range.begin(), limit);
    glyphCount = n;
    // Passing the pen places this run after the earlier ones; the null offsets pointer leaves
    // glyph offsets merged into the positions.
    return { run.glyphs, run.points(), nullptr, run.clusters, pen };
}

void XQVSkTextBlobBuilderRunHandler::commitRunBuffer (const RunInfo& info)
{
    // The shaper counts clusters from the start of the whole text: in a run that starts at byte 6,
    // cluster 8 becomes 2.
    for (int i = 0; i < glyphCount && clusters != nullptr; ++i)
        clusters[i] -= (uint32_t) utf8Start;
    pen.fX += info.fAdvance.fX;
    pen.fY += info.fAdvance.fY;
}
}

// The symbol font's icon glyphs: a sheet of every glyph with its meaning, written
// as test output to look at, and the geometry the menus rely on.

#include "framework/drawing/XQVTextDrawing.h"
#include "framework/drawing/XQVTextStyle.h"

#include "TextFontInstall.h"
#include "platform/skia/CanvasTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
// Pairs a code point with a readable meaning. The meaning is drawn beside the glyph on the sheet
// and names the glyph in a failed expectation.
struct Glyph
{
    uint32_t code;
    const char* meaning;
};

// What each private-use glyph stands for, as the framework uses it.
const Glyph glyphs[] {
    { 0xE100, "Power" }, { 0xE104, "Preferences" }, { 0xE110, "Undo" }, { 0xE111, "Redo" },
    { 0xE112, "Copy" }, { 0xE113, "Paste" }, { 0xE114, "Save" }, { 0xE115, "Delete" },
    { 0xE118, "Advanced Controls" }, { 0xE119, "Lock" }, { 0xE11A, "Unlock" }, { 0xE11B, "Manual" },
    { 0xE11C, "Language" }, { 0xE11D, "Settings URL" }, { 0xE11E, "Diagnostics" }, { 0xE11F, "Reset Meters" },
    { 0xE120, "MIDI Learn" }, { 0xE121, "Info" }, { 0xE202, "Folder" }, { 0xE203, "Favourite" },
    { 0xE204, "Search" }, { 0xE207, "Copy A to B" }, { 0xE208, "Copy B to A" }, { 0xE236, "Open Down" },
    { 0xE237, "Open Up" }, { 0xE238, "Submenu" }, { 0xE23A, "Zoom Out" }, { 0xE23B, "Zoom In" },
    { 0xE80A, "Previous Preset" }, { 0xE80B, "Next Preset" }, { 0xE80C, "Step Down" }, { 0xE80D, "Step Up" },
    { 0xE906, "Dismiss" }, { 0xE907, "Confirm" }, { 0x2714, "Tick" }, { 0x266F, "Sharp" }, { 0x266D, "Flat" },
    { 0xE800, "dB/Oct" }, { 0xE801, "kHz" }, { 0xE802, "Hz" }, { 0xE803, "dB" }, { 0xE804, "%" },
    { 0xE805, "s" }, { 0xE806, "ms" }, { 0xE807, "LUFS" }, { 0xE808, "BPM" }, { 0xE809, "x" },
    { 0xEB00, "dB/Oct 1" }, { 0xEB01, "kHz 1" }, { 0xEB02, "Hz 1" }, { 0xEB03, "dB 1" }, { 0xEB04, "% 1" },
    { 0xEB05, "s 1" }, { 0xEB06, "ms 1" }, { 0xEC00, "dB/Oct 2" }, { 0xEC01, "kHz 2" }, { 0xEC02, "Hz 2" },
    { 0xEC03, "dB 2" }, { 0xEC04, "% 2" }, { 0xEC05, "s 2" }, { 0xEC06, "ms 2" },
};

// Gives the code point as UTF-8 bytes, the form whose c_str() is handed to drawSymbol and drawText
// below. 0x2714, for example, becomes the three bytes E2 9C 94.
std::string utf8 (uint32_t code) { return juce::String::charToString ((juce::juce_wchar) code).toStdString(); }

/** Ink columns of a glyph drawn by drawSymbol centred in a box, in the box's pixels. */
std::pair<int, int> inkColumns (const std::string& text, float size, int boxWidth)
{
    const int h = 40;
    // The canvas is 40 px wider than the box, and the box starts at x = 20. Ink that spills over
    // either side therefore still lands on the canvas and can be measured instead of being cut
    // off.
    const auto px = corvane::test::renderRaster (boxWidth + 40, h, [&] (SkCanvas& c)
    {
        juce::drawSymbol (&c, SkRect::MakeXYWH (20, 0, (float) boxWidth, (float) h), text.c_str(), size, 0xff000000);
    });
    // -1 stands for no ink found yet. A blank glyph leaves both at -1, so the function returns {
    // -21, -21 } and a check that first is at least 0 fails.
    int first = -1, last = -1;
    // Scans from left to right, so first is set once and last moves on with each inked column.
    // Coverage of 0.05 or less counts as empty, which keeps faint antialiased edges out of the
    // result.
    for (int x = 0; x < px.width; ++x)
        if (px.columnCoverage (x) > 0.05)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    // Takes the 20 px margin off again. Negative results lie left of the box, and results of
    // boxWidth or more lie right of it.
    return { first - 20, last - 20 };
}

TEST (XQVSymbolGlyphs, TickLeavesRoomBeforeTheMenuText)
{
    installTestFonts();
    // The menu draws the tick at 16 px in a box from 2 px left of the column to 2 px
    // before its end; the item text starts at the column's end (14 px).
    const auto [first, last] = inkColumns (utf8 (0x2714), 16.0f, 14);
    EXPECT_GE (first, 0);
    // The box's columns run from 0 to 13, so a last column of 12 keeps at least one column empty
    // before the text.
    EXPECT_LE (last, 12) << "the tick runs into the text";
    // Both ends are inclusive, so a difference of 7 means the tick spans at least 8 columns.
    EXPECT_GE (last - first, 7) << "the tick is too small to read";
}

TEST (XQVSymbolGlyphs, EveryGlyphHasInkWithinItsSquare)
{
    installTestFonts();
    for (const auto& g : glyphs)
    {
        // Leaves out 0xE800 to 0xE8FF apart from the four arrows 0xE80A to 0xE80D. 0xE805 is
        // skipped, while 0xE80B and 0xE906 go on to be measured.
        if (g.code >= 0xE800 && g.code != 0xE80A && g.code != 0xE80B && g.code != 0xE80C && g.code != 0xE80D && g.code < 0xE900)
            continue; // unit glyphs are set like text, as wide as their letters
        // The numbered unit variants at 0xEB00 and 0xEC00 are also set like text, so the square
        // does not bind them.
        if (g.code >= 0xEB00)
            continue;
        const auto [first, last] = inkColumns (utf8 (g.code), 32.0f, 40);
        EXPECT_GE (first, 0) << g.meaning;
        // A blank glyph has first equal to last, a difference of 0, and fails here as well as on
        // the line above.
        EXPECT_GT (last - first, 5) << g.meaning << " has no ink";
        EXPECT_LT (last, 40) << g.meaning;
    }
}

TEST (XQVSymbolGlyphs, SheetOfEveryGlyph)
{
    installTestFonts();
    const int columns = 4, cellW = 230, cellH = 44;
    // Rounds up so that a part-filled last row still gets its space: 61 glyphs in 4 columns give
    // (61 + 3) / 4 = 16 rows, a sheet 704 px high.
    const int rows = (int) ((std::size (glyphs) + columns - 1) / columns);
    const int w = columns * cellW, h = rows * cellH;
    for (int theme : { 0, 1 })
    {
        const uint32_t back = theme == 1 ? 0xff1e1e22 : 0xfff2f2f2, ink = theme == 1 ? 0xf2ffffff : 0xd9000000;
        const auto px = corvane::test::renderRaster (w, h, [&] (SkCanvas& c)
        {
            c.clear (back);
            for (size_t i = 0; i < std::size (glyphs); ++i)
            {
                // Fills the sheet row by row. Glyph 5 falls in column 1 of row 1, at x = 230 and y
                // = 44.
                const float x = (float) ((int) i % columns * cellW), y = (float) ((int) i / columns * cellH);
                const auto text = utf8 (glyphs[i].code);
                // Each glyph is drawn at 28 px and again at 14 px, so that detail lost at the
                // small size shows up next to the large one.
                juce::drawSymbol (&c, SkRect::MakeXYWH (x + 4, y + 4, 36, 36), text.c_str(), 28.0f, ink);
                juce::drawSymbol (&c, SkRect::MakeXYWH (x + 42, y + 12, 20, 20), text.c_str(), 14.0f, ink);
                const juce::XQVTextStyle label (juce::XQVTextRegular, 13.0f, ink, 0);
                juce::drawText (&c, SkRect::MakeXYWH (x + 68, y, (float) cellW - 70, (float) cellH), glyphs[i].meaning, label, 1);
            }
        });
        juce::Image img (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);
            // Copies row by row, because the two pixel buffers need not have the same distance
            // between rows. Each row holds w pixels of 4 bytes.
            for (int yy = 0; yy < h; ++yy)
                std::memcpy (bd.getLinePointer (yy), px.at (0, yy), (size_t) w * 4);
        }
        const auto dir = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
        dir.createDirectory();
        const auto file = dir.getChildFile (juce::String ("symbol-glyphs-") + (theme == 1 ? "dark" : "default") + ".png");
        // FileOutputStream appends to a file that exists, so a sheet left by an earlier run has to
        // go first or the new PNG would land behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (img, out);
    }
}
}

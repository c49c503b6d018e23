#pragma once

#include "platform/skia/SkTypeface.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace juce
{
/** The typeface JUCE's own text drawing gets from our look and feel (message boxes and
    any JUCE widget): the compiled-in text font, and for a character it lacks, the first
    compiled-in script font that has it. JUCE picks no fallback font itself and would draw
    a box. Glyphs are copied in on first use; message thread (JUCE's text layout). */
class XQVInterfaceTypeface final : public CustomTypeface
{
public:
    /** The one shared instance. */
    static Typeface::Ptr get();

    bool loadGlyphIfPossible (juce_wchar character) override;

private:
    XQVInterfaceTypeface();

    struct Face
    {
        Typeface::Ptr juceFace;
        sk_sp<SkTypeface> coverage; // the same font data, to ask which characters it has
    };
    std::vector<Face> faces;

    JUCE_DECLARE_NON_COPYABLE (XQVInterfaceTypeface)
};
}

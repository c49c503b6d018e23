#pragma once

#include "platform/skia/SkTypes.h"

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** Unicode analysis shared by the shaper and the paragraph layout: decoding,
    bidi levels, script runs, line-break and word classes. The bidi resolution
    is a compact form of the Unicode bidi algorithm for one paragraph without
    explicit embeddings: strong types from the script, weak rules for digits and
    marks, neutrals from their neighbours, implicit levels, trailing white space
    at the paragraph level. */
class SkTextAnalysis
{
public:
    /** Code points with their byte offsets; malformed bytes become U+FFFD. */
    struct Text
    {
        std::vector<SkUnichar> chars;
        std::vector<size_t> offsets; // byte offset of each char; offsets.back() + its length = byte length
        size_t byteLength = 0;

        size_t charAtByte (size_t byteOffset) const; // index of the char holding this byte
    };

    static Text decode (const char* utf8, size_t byteLength);

    /** Levels per char. bidiLevel 0/1 fix the paragraph direction; 0xFE (default
        left-to-right) and 0xFF (default right-to-left) take it from the first
        strong character. paragraphLevel receives the resolved one. */
    static std::vector<uint8_t> bidiLevels (const std::vector<SkUnichar>& chars, uint8_t bidiLevel, uint8_t* paragraphLevel);

    /** The visual order of runs, given each run's level (rule L2). */
    static std::vector<size_t> visualOrder (const std::vector<uint8_t>& runLevels);

    /** Script per char; common and inherited characters take their neighbours' script. */
    static std::vector<hb_script_t> scripts (const std::vector<SkUnichar>& chars, hb_script_t defaultScript);

    static bool isWhitespace (SkUnichar c) noexcept;
    static bool isMark (SkUnichar c) noexcept;      // combining marks, joiners, variation selectors
    static bool isIdeographic (SkUnichar c) noexcept;
    static bool isWordChar (SkUnichar c) noexcept;  // letters, digits, marks, underscore
    static bool isLineBreak (SkUnichar c) noexcept; // mandatory break after it

    /** Whether a line may break before chars[index] (index 1..size-1). */
    static bool breakAllowedBefore (const std::vector<SkUnichar>& chars, size_t index) noexcept;
};

/*
 * Decodes text one code point at a time and encodes code points back to UTF-8. The two decoders
 * move the caller's pointer themselves, so a loop just calls again until the pointer reaches the
 * end. At the end they return -1 without moving, so the loop must test the pointer and not the
 * result.
 */
#pragma once

#include "platform/skia/SkTypes.h"

#include <string>

/** UTF-8/16/32 helpers of the text code. Malformed input never reads past the
    end: a bad sequence yields -1 and advances one unit. */
namespace SkUTF
{
/** Decodes one code point and advances ptr; -1 for a malformed sequence. */
inline SkUnichar NextUTF8 (const char** ptr, const char* end) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (*ptr);
    const auto* e = reinterpret_cast<const unsigned char*> (end);
    if (p >= e)
        return -1;
    const unsigned c = *p;
    int extra = 0;
    SkUnichar value = 0;
    if (c < 0x80) { *ptr += 1; return (SkUnichar) c; }
    /* The high bits of the lead byte tell how many continuation bytes follow; its low bits start
       the value. */
    if ((c & 0xE0) == 0xC0) { extra = 1; value = (SkUnichar) (c & 0x1F); }
    else if ((c & 0xF0) == 0xE0) { extra = 2; value = (SkUnichar) (c & 0x0F); }
    else if ((c & 0xF8) == 0xF0) { extra = 3; value = (SkUnichar) (c & 0x07); }
    else { *ptr += 1; return -1; }
    /* A sequence cut off by the end is refused before its continuation bytes are read. */
    if (e - p <= extra) { *ptr += 1; return -1; }
    for (int i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80) { *ptr += 1; return -1; }
        value = (value << 6) | (SkUnichar) (p[i] & 0x3F);
    }
    /* Smallest value for each count of continuation bytes. C0 80 decodes to 0, which is below
       0x80, so overlong forms are refused along with surrogates. */
    static constexpr SkUnichar minimum[] = { 0, 0x80, 0x800, 0x10000 };
    if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        *ptr += 1;
        return -1;
    }
    *ptr += extra + 1;
    return value;
}

inline SkUnichar NextUTF16 (const uint16_t** ptr, const uint16_t* end) noexcept
{
    const uint16_t* p = *ptr;
    if (p >= end)
        return -1;
    const uint16_t c = *p;
    if (c < 0xD800 || c > 0xDFFF) { *ptr += 1; return c; }
    if (c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
    {
        *ptr += 2;
        /* D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. */
        return 0x10000 + (((SkUnichar) c - 0xD800) << 10) + ((SkUnichar) p[1] - 0xDC00);
    }
    *ptr += 1;
    return -1;
}

/** Appends the UTF-8 form of a code point (U+FFFD for an invalid one). */
inline void AppendUTF8 (std::string& out, SkUnichar c)
{
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}
}

/*
 * Packs four characters into one integer tag and names the hinting strengths.
 */
#pragma once

#include <cstdint>

/** Four-character OpenType tags (axes, features, scripts). */
using SkFourByteTag = uint32_t;

constexpr SkFourByteTag SkSetFourByteTag (char a, char b, char c, char d)
{
    /* The uint8_t casts stop negative chars sign-extending into higher bytes. */
    return ((uint32_t) (uint8_t) a << 24) | ((uint32_t) (uint8_t) b << 16)
         | ((uint32_t) (uint8_t) c << 8) | (uint32_t) (uint8_t) d;
}

enum class SkFontHinting
{
    kNone,
    kSlight,
    kNormal,
    kFull
};

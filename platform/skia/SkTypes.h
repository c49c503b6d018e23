/*
 * Fixes the widths the text code relies on: glyph ids hold 16 bits, and a code point is signed so
 * that the UTF decoders can return -1 for an error.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/** Basic scalar and id types shared by the canvas layer. */
using SkScalar = float;
using SkGlyphID = uint16_t;
using SkUnichar = int32_t;
using SkAlpha = uint8_t;
using U8CPU = unsigned;

constexpr SkScalar SK_Scalar1 = 1.0f;
constexpr SkScalar SK_ScalarHalf = 0.5f;
constexpr SkScalar SK_ScalarPI = 3.14159265358979323846f;
constexpr SkScalar SK_ScalarNearlyZero = 1.0f / (1 << 12);

enum class SkTextEncoding
{
    kUTF8,
    kUTF16,
    kUTF32,
    kGlyphID
};

enum class SkClipOp
{
    kDifference,
    kIntersect
};

/*
 * Packs and unpacks 32-bit colours and converts them to and from four floats. The packing helpers
 * mask channels to eight bits, while toSkColor clamps before it packs. The alpha type of SkRGBA4f
 * is a compile-time tag: it keeps premultiplied and unpremultiplied floats apart as types, but
 * converts nothing.
 */
#pragma once

#include "platform/skia/SkTypes.h"

#include <algorithm>
#include <cmath>

/** Unpremultiplied 32-bit ARGB, alpha in the top byte. */
using SkColor = uint32_t;
/** Premultiplied 32-bit colour in the same byte order as SkColor. */
using SkPMColor = uint32_t;

constexpr SkColor SkColorSetARGB (U8CPU a, U8CPU r, U8CPU g, U8CPU b)
{
    /* The masks wrap instead of clamping: 256 becomes 0, and 0x1ff becomes 0xff. */
    return ((a & 0xffu) << 24) | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}
constexpr SkColor SkColorSetRGB (U8CPU r, U8CPU g, U8CPU b) { return SkColorSetARGB (0xff, r, g, b); }
constexpr U8CPU SkColorGetA (SkColor c) { return (c >> 24) & 0xffu; }
constexpr U8CPU SkColorGetR (SkColor c) { return (c >> 16) & 0xffu; }
constexpr U8CPU SkColorGetG (SkColor c) { return (c >> 8) & 0xffu; }
constexpr U8CPU SkColorGetB (SkColor c) { return c & 0xffu; }
/* Leaves the colour bits alone, so a premultiplied colour is not rescaled to the new alpha. */
constexpr SkColor SkColorSetA (SkColor c, U8CPU a) { return (c & 0x00ffffffu) | ((a & 0xffu) << 24); }

constexpr SkAlpha SK_AlphaTRANSPARENT = 0x00;
constexpr SkAlpha SK_AlphaOPAQUE = 0xff;
constexpr SkColor SK_ColorTRANSPARENT = 0x00000000;
constexpr SkColor SK_ColorBLACK = 0xff000000;
constexpr SkColor SK_ColorDKGRAY = 0xff444444;
constexpr SkColor SK_ColorGRAY = 0xff888888;
constexpr SkColor SK_ColorLTGRAY = 0xffcccccc;
constexpr SkColor SK_ColorWHITE = 0xffffffff;
constexpr SkColor SK_ColorRED = 0xffff0000;
constexpr SkColor SK_ColorGREEN = 0xff00ff00;
constexpr SkColor SK_ColorBLUE = 0xff0000ff;
constexpr SkColor SK_ColorYELLOW = 0xffffff00;
constexpr SkColor SK_ColorCYAN = 0xff00ffff;
constexpr SkColor SK_ColorMAGENTA = 0xffff00ff;

/** Multiplies r, g, b by a (rounded), keeping the byte order of SkColor. */
SkPMColor SkPreMultiplyARGB (U8CPU a, U8CPU r, U8CPU g, U8CPU b);
/* Expects an unpremultiplied colour, as a second pass would darken it again: 0x80ff0000 gives
   0x80800000. */
SkPMColor SkPreMultiplyColor (SkColor c);

enum SkAlphaType
{
    kUnknown_SkAlphaType,
    kOpaque_SkAlphaType,
    kPremul_SkAlphaType,
    kUnpremul_SkAlphaType
};

/** Four float channels, 0..1 in range. */
template <SkAlphaType kAT>
struct SkRGBA4f
{
    float fR = 0, fG = 0, fB = 0, fA = 0;

    static SkRGBA4f FromColor (SkColor c)
    {
        return { (float) SkColorGetR (c) * (1.0f / 255), (float) SkColorGetG (c) * (1.0f / 255),
                 (float) SkColorGetB (c) * (1.0f / 255), (float) SkColorGetA (c) * (1.0f / 255) };
    }

    /** Rounds each channel, clamped to 0..1, to the nearest byte. */
    SkColor toSkColor() const
    {
        /* Halves round up here: 0.5 becomes 127.5 and then 128. */
        const auto toByte = [] (float v) { return (U8CPU) std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
        return SkColorSetARGB (toByte (fA), toByte (fR), toByte (fG), toByte (fB));
    }

    /* An exact comparison. FromColor yields exactly 1 for an alpha byte of 255, but 0.999 is not
       opaque even though toSkColor rounds it to 255. */
    bool isOpaque() const { return fA == 1.0f; }
    SkRGBA4f makeOpaque() const { return { fR, fG, fB, 1.0f }; }
    friend bool operator== (const SkRGBA4f&, const SkRGBA4f&) = default;
};

using SkColor4f = SkRGBA4f<kUnpremul_SkAlphaType>;
using SkPMColor4f = SkRGBA4f<kPremul_SkAlphaType>;

namespace SkColors
{
    constexpr SkColor4f kTransparent { 0, 0, 0, 0 };
    constexpr SkColor4f kBlack { 0, 0, 0, 1 };
    constexpr SkColor4f kWhite { 1, 1, 1, 1 };
    constexpr SkColor4f kRed { 1, 0, 0, 1 };
    constexpr SkColor4f kGreen { 0, 1, 0, 1 };
    constexpr SkColor4f kBlue { 0, 0, 1, 1 };
}

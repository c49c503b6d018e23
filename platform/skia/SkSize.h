/*
 * Width and height pairs, integer and scalar, with an emptiness test and memberwise equality.
 */
#pragma once

#include "platform/skia/SkScalar.h"

struct SkISize
{
    int32_t fWidth = 0, fHeight = 0;

    static constexpr SkISize Make (int32_t w, int32_t h) { return { w, h }; }
    constexpr int32_t width() const { return fWidth; }
    constexpr int32_t height() const { return fHeight; }
    constexpr bool isEmpty() const { return fWidth <= 0 || fHeight <= 0; }
    friend bool operator== (const SkISize&, const SkISize&) = default;
};

struct SkSize
{
    SkScalar fWidth = 0, fHeight = 0;

    static constexpr SkSize Make (SkScalar w, SkScalar h) { return { w, h }; }
    constexpr SkScalar width() const { return fWidth; }
    constexpr SkScalar height() const { return fHeight; }
    /* Written as a negation so that a NaN side counts as empty: NaN fails every comparison, so
       testing for <= 0 would let it through. */
    constexpr bool isEmpty() const { return ! (fWidth > 0 && fHeight > 0); }
    friend bool operator== (const SkSize&, const SkSize&) = default;
};

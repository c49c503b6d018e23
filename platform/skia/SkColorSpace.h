#pragma once

#include "platform/skia/SkRefCnt.h"

/** Colour space tag; every surface of this layer is sRGB, so the tag carries nothing. */
class SkColorSpace : public SkRefCnt
{
public:
    static sk_sp<SkColorSpace> MakeSRGB() { return sk_sp<SkColorSpace> (new SkColorSpace()); }
    bool isSRGB() const { return true; }
};

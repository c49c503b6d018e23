#pragma once

#include "platform/skia/SkRefCnt.h"
#include "platform/skia/SkTypes.h"

enum SkBlurStyle
{
    kNormal_SkBlurStyle,
    kSolid_SkBlurStyle,
    kOuter_SkBlurStyle,
    kInner_SkBlurStyle
};

/** Modifies a shape's coverage before it is painted; here a Gaussian blur. */
class SkMaskFilter : public SkRefCnt
{
public:
    /** A Gaussian blur of the coverage; sigma in canvas units when respectCTM (it then
        scales with the canvas matrix), else in device pixels. Null for sigma ≤ 0
        or not finite. */
    static sk_sp<SkMaskFilter> MakeBlur (SkBlurStyle style, SkScalar sigma, bool respectCTM = true);

    SkBlurStyle blurStyle() const { return style; }
    SkScalar blurSigma() const { return sigma; }
    bool blurRespectsCTM() const { return respectCTM; }

private:
    SkMaskFilter (SkBlurStyle s, SkScalar sg, bool r) : style (s), sigma (sg), respectCTM (r) {}

    SkBlurStyle style;
    SkScalar sigma;
    bool respectCTM;
};

/** Blur radius conversions. */
struct SkBlurMask
{
    /** The sigma of a Gaussian matching a blur of the given radius: 0.57735 × radius + 0.5
        for radius > 0, else 0. */
    static SkScalar ConvertRadiusToSigma (SkScalar radius);
    static SkScalar ConvertSigmaToRadius (SkScalar sigma);
};

/*
 * Limits float colours to the 0 to 1 range and decides when a draw can be skipped because it would
 * leave the destination unchanged.
 */
#include "platform/skia/SkPaint.h"

void SkPaint::setColor (const SkColor4f& c, SkColorSpace*)
{
    // The colour space argument is ignored.
    color = { std::clamp (c.fR, 0.0f, 1.0f), std::clamp (c.fG, 0.0f, 1.0f),
              std::clamp (c.fB, 0.0f, 1.0f), std::clamp (c.fA, 0.0f, 1.0f) };
}

bool SkPaint::nothingToDraw() const
{
    const auto mode = blendMode.value_or (SkBlendMode::kSrcOver);
    if (mode == SkBlendMode::kDst)
        return true;
    // Only the modes that leave the destination alone where the source is transparent.
    const bool sourceTransparentIsNoOp = mode == SkBlendMode::kSrcOver || mode == SkBlendMode::kDstOver
                                         || mode == SkBlendMode::kPlus || mode == SkBlendMode::kSrcATop
                                         || mode == SkBlendMode::kDstOut || mode == SkBlendMode::kXor
                                         || mode == SkBlendMode::kScreen;
    // Either filter could turn transparent input into something visible, so its presence rules out
    // skipping. A shader does not.
    return sourceTransparentIsNoOp && color.fA == 0 && colorFilter == nullptr && imageFilter == nullptr;
}

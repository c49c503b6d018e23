/*
 * Collects the settings of a draw in one copyable value. Setters store what they are given, in
 * some cases after clamping it or rejecting negatives, and nothing is rendered here. Copying a
 * paint copies the plain settings but shares the effect objects, so both copies point at the same
 * shader or filter. Colour is kept as floats, with the 8-bit accessors converting on the way in
 * and out.
 */
#pragma once

#include "platform/skia/SkBlendMode.h"
#include "platform/skia/SkColor.h"
#include "platform/skia/SkColorFilter.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPathEffect.h"
#include "platform/skia/SkShader.h"

#include <optional>

#include "platform/skia/SkColorSpace.h"

/** How a draw colours and shapes what it covers: colour and alpha, fill or stroke,
    anti-aliasing, shader, path effect, mask, colour and image filters, blend mode.
    A plain value; the effects are shared by reference. */
class SkPaint
{
public:
    enum Style : uint8_t
    {
        kFill_Style,
        kStroke_Style,
        kStrokeAndFill_Style
    };

    enum Cap
    {
        kButt_Cap,
        kRound_Cap,
        kSquare_Cap,
        kDefault_Cap = kButt_Cap
    };

    enum Join : uint8_t
    {
        kMiter_Join,
        kRound_Join,
        kBevel_Join,
        kDefault_Join = kMiter_Join
    };

    SkPaint() = default;
    explicit SkPaint (const SkColor4f& color, SkColorSpace* colorSpace = nullptr) { setColor (color, colorSpace); }

    /* Also releases the paint's references to its effects and returns the blend mode to unset. */
    void reset() { *this = SkPaint(); }

    bool isAntiAlias() const { return antiAlias; }
    void setAntiAlias (bool aa) { antiAlias = aa; }
    bool isDither() const { return dither; }
    void setDither (bool d) { dither = d; }

    Style getStyle() const { return style; }
    void setStyle (Style s) { style = s; }
    /** true: stroke style; false: fill style. */
    void setStroke (bool stroke) { style = stroke ? kStroke_Style : kFill_Style; }

    /* Converts from the stored floats, so precision beyond 8 bits is lost; getColor4f() keeps it. */
    SkColor getColor() const { return color.toSkColor(); }
    SkColor4f getColor4f() const { return color; }
    void setColor (SkColor c) { color = SkColor4f::FromColor (c); }
    void setColor (const SkColor4f& c, SkColorSpace* colorSpace = nullptr);
    void setColor4f (const SkColor4f& c, SkColorSpace* colorSpace = nullptr) { setColor (c, colorSpace); }
    void setARGB (U8CPU a, U8CPU r, U8CPU g, U8CPU b) { setColor (SkColorSetARGB (a, r, g, b)); }

    /* Rounds to nearest so that setAlpha() values survive: 128 is stored as about 0.50196 and
       comes back as 128. */
    uint8_t getAlpha() const { return (uint8_t) std::lround (color.fA * 255.0f); }
    float getAlphaf() const { return color.fA; }
    /* Values above 255 are capped, so 300 gives an alpha of 1. Red, green and blue are untouched. */
    void setAlpha (U8CPU a) { color.fA = (float) std::min (a, 255u) * (1.0f / 255); }
    void setAlphaf (float a) { color.fA = std::clamp (a, 0.0f, 1.0f); }

    SkScalar getStrokeWidth() const { return strokeWidth; }
    /** Negative widths are ignored; 0 strokes one device pixel wide (hairline). */
    void setStrokeWidth (SkScalar w) { if (w >= 0) strokeWidth = w; }
    SkScalar getStrokeMiter() const { return strokeMiter; }
    /* A negative limit is ignored and the previous one stays. */
    void setStrokeMiter (SkScalar m) { if (m >= 0) strokeMiter = m; }
    Cap getStrokeCap() const { return cap; }
    void setStrokeCap (Cap c) { cap = c; }
    Join getStrokeJoin() const { return join; }
    void setStrokeJoin (Join j) { join = j; }

    /* The get form lends a pointer that the caller must not release, and it is null when no shader
       is set. The ref form returns a shared reference that keeps the object alive beyond the
       paint. The other effects follow the same pattern. */
    SkShader* getShader() const { return shader.get(); }
    sk_sp<SkShader> refShader() const { return shader; }
    /* Replaces the paint's reference to the former shader; passing null removes it. */
    void setShader (sk_sp<SkShader> s) { shader = std::move (s); }

    SkPathEffect* getPathEffect() const { return pathEffect.get(); }
    sk_sp<SkPathEffect> refPathEffect() const { return pathEffect; }
    void setPathEffect (sk_sp<SkPathEffect> e) { pathEffect = std::move (e); }

    SkMaskFilter* getMaskFilter() const { return maskFilter.get(); }
    sk_sp<SkMaskFilter> refMaskFilter() const { return maskFilter; }
    void setMaskFilter (sk_sp<SkMaskFilter> m) { maskFilter = std::move (m); }

    SkColorFilter* getColorFilter() const { return colorFilter.get(); }
    sk_sp<SkColorFilter> refColorFilter() const { return colorFilter; }
    void setColorFilter (sk_sp<SkColorFilter> f) { colorFilter = std::move (f); }

    SkImageFilter* getImageFilter() const { return imageFilter.get(); }
    sk_sp<SkImageFilter> refImageFilter() const { return imageFilter; }
    void setImageFilter (sk_sp<SkImageFilter> f) { imageFilter = std::move (f); }

    /* Empty until setBlendMode() is called, which lets a caller tell an unset mode from an
       explicit src-over. */
    std::optional<SkBlendMode> asBlendMode() const { return blendMode; }
    SkBlendMode getBlendMode_or (SkBlendMode defaultMode) const { return blendMode.value_or (defaultMode); }
    /* An unset mode counts as src-over, as it does in nothingToDraw(). */
    bool isSrcOver() const { return blendMode.value_or (SkBlendMode::kSrcOver) == SkBlendMode::kSrcOver; }
    void setBlendMode (SkBlendMode mode) { blendMode = mode; }

    /** Whether anything can be drawn with this paint (false when it is fully transparent over src-over). */
    bool nothingToDraw() const;

private:
    /* Opaque black, stored with separate alpha so that setAlpha() can change it without touching
       the colour. */
    SkColor4f color { 0, 0, 0, 1 };
    /* The default is a hairline, not an invisible stroke. */
    SkScalar strokeWidth = 0;
    SkScalar strokeMiter = 4;
    sk_sp<SkShader> shader;
    sk_sp<SkPathEffect> pathEffect;
    sk_sp<SkMaskFilter> maskFilter;
    sk_sp<SkColorFilter> colorFilter;
    sk_sp<SkImageFilter> imageFilter;
    /* Left unset rather than defaulting to src-over, so readers must supply the fallback. */
    std::optional<SkBlendMode> blendMode;
    Cap cap = kButt_Cap;
    Join join = kMiter_Join;
    Style style = kFill_Style;
    /* Off by default, so smooth edges have to be requested on each new or reset paint. */
    bool antiAlias = false;
    bool dither = false;
};

#pragma once

enum class SkFilterMode
{
    kNearest,
    kLinear
};

enum class SkMipmapMode
{
    kNone,
    kNearest,
    kLinear
};

/** Cubic filter with the Mitchell-Netravali B and C parameters. */
struct SkCubicResampler
{
    float B = 1.0f / 3, C = 1.0f / 3;

    static constexpr SkCubicResampler Mitchell() { return { 1.0f / 3, 1.0f / 3 }; }
    static constexpr SkCubicResampler CatmullRom() { return { 0.0f, 0.5f }; }
};

/** How images are sampled when drawn scaled or moved by a fraction of a pixel.
    Nearest draws with JUCE's low quality, linear with medium and cubic with high. */
struct SkSamplingOptions
{
    bool useCubic = false;
    SkCubicResampler cubic { 0, 0 };
    SkFilterMode filter = SkFilterMode::kNearest;
    SkMipmapMode mipmap = SkMipmapMode::kNone;

    constexpr SkSamplingOptions() = default;
    constexpr explicit SkSamplingOptions (SkFilterMode f, SkMipmapMode m = SkMipmapMode::kNone) : filter (f), mipmap (m) {}
    constexpr explicit SkSamplingOptions (const SkCubicResampler& c) : useCubic (true), cubic (c) {}

    friend constexpr bool operator== (const SkSamplingOptions& a, const SkSamplingOptions& b)
    {
        return a.useCubic == b.useCubic && a.cubic.B == b.cubic.B && a.cubic.C == b.cubic.C && a.filter == b.filter && a.mipmap == b.mipmap;
    }
};

#pragma once

#include <cstdint>

enum SkPixelGeometry
{
    kUnknown_SkPixelGeometry,
    kRGB_H_SkPixelGeometry,
    kBGR_H_SkPixelGeometry,
    kRGB_V_SkPixelGeometry,
    kBGR_V_SkPixelGeometry
};

/** Surface properties; kept for the callers, the renderers read none of them. */
class SkSurfaceProps
{
public:
    SkSurfaceProps() = default;
    SkSurfaceProps (uint32_t f, SkPixelGeometry g) : surfaceFlags (f), geometry (g) {}

    uint32_t flags() const { return surfaceFlags; }
    SkPixelGeometry pixelGeometry() const { return geometry; }

private:
    uint32_t surfaceFlags = 0;
    SkPixelGeometry geometry = kUnknown_SkPixelGeometry;
};

#pragma once

#include "platform/skia/GrTypes.h"

/** A GL texture described for wrapping: target (GL_TEXTURE_2D), name and sized
    internal format (GL_RGBA8). */
struct GrGLTextureInfo
{
    unsigned int fTarget = 0;
    unsigned int fID = 0;
    unsigned int fFormat = 0;
};

/** An existing GL texture that a surface can draw into. */
class GrBackendTexture
{
public:
    GrBackendTexture() = default;
    GrBackendTexture (int width, int height, GrMipmapped mipmapped, const GrGLTextureInfo& info)
        : texWidth (width), texHeight (height), mips (mipmapped), glInfo (info), valid (width > 0 && height > 0 && info.fID != 0) {}

    int width() const { return texWidth; }
    int height() const { return texHeight; }
    bool isValid() const { return valid; }
    bool hasMipmaps() const { return mips == GrMipmapped::kYes; }
    bool getGLTextureInfo (GrGLTextureInfo* info) const
    {
        if (! valid || info == nullptr)
            return false;
        *info = glInfo;
        return true;
    }

private:
    int texWidth = 0, texHeight = 0;
    GrMipmapped mips = GrMipmapped::kNo;
    GrGLTextureInfo glInfo;
    bool valid = false;
};

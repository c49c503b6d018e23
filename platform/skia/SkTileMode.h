/*
 * Choices for filling the area outside a shader's or image's bounds.
 */
#pragma once

enum class SkTileMode
{
    kClamp,
    kRepeat,
    kMirror,
    kDecal
};

#pragma once

#include "platform/skia/SkTypeface.h"

#include <string>

// The fonts the build makes (resources/fonts), read from the build tree.
inline std::string generatedFontPath (const char* name)
{
    return std::string (CORVANE_BINARY_DIR) + "/resources/fonts/generated/" + name;
}

inline sk_sp<SkTypeface> generatedTypeface (const char* name)
{
    return SkTypeface::MakeFromFile (generatedFontPath (name).c_str());
}

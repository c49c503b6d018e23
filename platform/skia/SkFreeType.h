#pragma once

#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

/** The layer's one FreeType library. FreeType objects are not thread-safe, so
    every call into FreeType (faces included) holds lock(). */
struct SkFreeType
{
    static FT_Library library();
    static std::mutex& lock();
};

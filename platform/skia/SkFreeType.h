#pragma once

#include <memory>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

/** The layer's one FreeType library. FreeType objects are not thread-safe, so
    every call into FreeType (faces included) holds the library's mutex. Faces
    keep the library alive, so typefaces held in statics of other translation
    units can still be released at exit, whatever the order of destruction. */
struct SkFreeType
{
    FT_Library library = nullptr;
    std::mutex mutex;

    SkFreeType();
    ~SkFreeType();
    SkFreeType (const SkFreeType&) = delete;
    SkFreeType& operator= (const SkFreeType&) = delete;

    static std::shared_ptr<SkFreeType> shared();
};

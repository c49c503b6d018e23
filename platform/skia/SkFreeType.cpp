#include "platform/skia/SkFreeType.h"

#include <stdexcept>

namespace
{
struct Library
{
    FT_Library library = nullptr;

    Library()
    {
        if (FT_Init_FreeType (&library) != 0)
            throw std::runtime_error ("SkTypeface: can't initialise FreeType");
    }

    ~Library() { FT_Done_FreeType (library); }
};
}

std::mutex& SkFreeType::lock()
{
    static std::mutex mutex;
    return mutex;
}

FT_Library SkFreeType::library()
{
    static Library instance;
    return instance.library;
}

/*
 * Starts and ends a FreeType library, and shares one reference-counted instance.
 */
#include "platform/skia/SkFreeType.h"

#include <stdexcept>

SkFreeType::SkFreeType()
{
    if (FT_Init_FreeType (&library) != 0)
        throw std::runtime_error ("SkTypeface: can't initialise FreeType");
}

SkFreeType::~SkFreeType()
{
    FT_Done_FreeType (library);
}

std::shared_ptr<SkFreeType> SkFreeType::shared()
{
    // Made on the first call; if construction throws, the next call tries again.
    static const std::shared_ptr<SkFreeType> instance = std::make_shared<SkFreeType>();
    return instance;
}

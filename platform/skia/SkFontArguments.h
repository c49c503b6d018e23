#pragma once

#include "platform/skia/SkFontTypes.h"

/** Arguments for making a typeface instance: collection index and the design
    position on its variation axes. The coordinates are borrowed, not copied:
    they must outlive the call that takes the arguments. */
struct SkFontArguments
{
    struct VariationPosition
    {
        struct Coordinate
        {
            SkFourByteTag axis = 0;
            float value = 0.0f;
        };

        const Coordinate* coordinates = nullptr;
        int coordinateCount = 0;
    };

    SkFontArguments& setCollectionIndex (int index) { collectionIndex = index; return *this; }
    SkFontArguments& setVariationDesignPosition (VariationPosition position) { variationDesignPosition = position; return *this; }

    int getCollectionIndex() const { return collectionIndex; }
    VariationPosition getVariationDesignPosition() const { return variationDesignPosition; }

private:
    int collectionIndex = 0;
    VariationPosition variationDesignPosition;
};

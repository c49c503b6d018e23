#pragma once

#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkRefCnt.h"

namespace juce { class FillType; }

/** Base of the colour sources a paint can use instead of its flat colour. */
class SkShader : public SkRefCnt
{
public:
    /** The shader as a JUCE fill in device space, for the given canvas matrix.
        Returns false when it cannot be expressed so. */
    virtual bool asJuceFill (const SkMatrix& ctm, juce::FillType& fill) const = 0;
    virtual bool isOpaque() const { return false; }
};

#pragma once

#include "framework/drawing/XQVComponent.h"

#include <cstdint>

namespace juce
{
/** The control laid over a sketch layer for one parameter (control kind 12). The editor
    hands its sketch controls to every new sketch, whose layers keep those whose
    parameter belongs to them. */
class XQVSketchControl : public XQVComponent
{
public:
    XQVSketchControl (int32_t parameter, int32_t layer) : parameterIndex (parameter), sketchId (layer) {}

    int32_t getParameterIndex() const noexcept { return parameterIndex; }
    int32_t getSketchId() const noexcept { return sketchId; }

private:
    const int32_t parameterIndex;
    const int32_t sketchId;

    JUCE_DECLARE_NON_COPYABLE (XQVSketchControl)
};
}

/*
 * Defines the small enums shared by the surface and context headers, including the all-bits mask
 * that GrDirectContext::resetContext takes by default.
 */
#pragma once

#include <cstdint>

enum GrSurfaceOrigin : int
{
    kTopLeft_GrSurfaceOrigin,
    kBottomLeft_GrSurfaceOrigin
};

enum class GrMipmapped : bool
{
    kNo = false,
    kYes = true
};

namespace skgpu
{
    enum class Budgeted : bool
    {
        kNo = false,
        kYes = true
    };

    using Mipmapped = GrMipmapped;
}

using SkBudgeted = skgpu::Budgeted;

enum GrGLBackendState : uint32_t
{
    kAll_GrBackendState = 0xffffffff
};

#pragma once

#include <cstdint>

/** Fractional-delay interpolation kernels of the delay lines (CVNInterpolatedDelay).

    A kernel takes the fraction x (in [0, 1) for positive positions) and a pointer to the
    first sample of its window and returns the interpolated value. The read point sits
    windowOffset samples into the window:

    | type | kernel                                       | points | window offset |
    |------|----------------------------------------------|--------|---------------|
    | 0    | none (the sample at the truncated position)  | 1      | 0             |
    | 1    | linear                                       | 2      | 0             |
    | 2    | 6-point quintic (ratio 2: the oversampled    | 6      | 2             |
    |      | 6-point kernel, for pre-filtered data only)  |        |               |
    | 3    | 8-point quintic                              | 8      | 3             |
    | 4    | 8-point Lagrange (degree 7)                  | 8      | 3             |

    Unknown types behave as type 0. Everything here is audio-thread safe once set up. */
template <typename T>
class CVNInterpolator
{
    static_assert (sizeof (T) == sizeof (double), "the interpolators are built for double");

public:
    using Kernel = T (*) (T x, const T* window);

    CVNInterpolator() noexcept = default;
    virtual ~CVNInterpolator() = default;

    /** Selects the kernel for type and the oversampling ratio of the data in the delay. */
    void selectKernel (int newType, unsigned newRatio) noexcept;

    /** dst[i] = the signal at index i + positions[i] counted from base. positions and dst
        must not overlap; the window around every position must lie inside the data. */
    void interpolateBlock (const T* base, const T* positions, T* dst, uint32_t n) const noexcept;

    int getType() const noexcept { return type; }
    int getWindowOffset() const noexcept { return windowOffset; }
    unsigned getRatio() const noexcept { return ratio; }
    bool isOversampled() const noexcept { return oversampled; }
    Kernel getKernel() const noexcept { return kernel; }

    // The kernels, callable on their own (tests, per-sample users).
    static T nearest (T x, const T* y) noexcept;
    static T linear (T x, const T* y) noexcept;
    static T quintic6 (T x, const T* y) noexcept;
    static T quintic8 (T x, const T* y) noexcept;
    static T lagrange8 (T x, const T* y) noexcept;
    static T oversampled6 (T x, const T* y) noexcept;

protected:
    int windowOffset = 0;
    int type = 0;
    Kernel kernel = &nearest;
    unsigned ratio = 1;
    bool oversampled = false;
};

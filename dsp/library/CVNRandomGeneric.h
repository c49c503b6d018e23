#pragma once

#include <cstdint>

/** The interface shared by the library's pseudo-random generators. Each object belongs
    to one thread. */
class CVNRandomGeneric
{
public:
    virtual ~CVNRandomGeneric() = default;

    /** n uniform values between lo and hi into out. */
    virtual void fill (double* out, uint32_t n, double lo, double hi) noexcept = 0;

    /** One uniform value between lo and hi. */
    virtual double uniform (double lo, double hi) noexcept = 0;

    /** Restarts the sequence; the same seed gives the same sequence. */
    virtual void seed (uint32_t s) noexcept = 0;
};

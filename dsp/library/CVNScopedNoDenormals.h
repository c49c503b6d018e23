#pragma once

#include <cstdint>

/** Sets flush-to-zero and denormals-are-zero on the calling thread for its scope and
    restores the previous floating-point control word when it ends. The DSP wrapper runs
    every block inside one; cheap enough for the audio thread (no allocation, no lock). */
class CVNScopedNoDenormals
{
public:
    CVNScopedNoDenormals() noexcept;
    ~CVNScopedNoDenormals();

    CVNScopedNoDenormals (const CVNScopedNoDenormals&) = delete;
    CVNScopedNoDenormals& operator= (const CVNScopedNoDenormals&) = delete;

private:
    uint32_t saved;
    uint32_t applied;
};

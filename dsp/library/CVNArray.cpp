/*
 * Backs CVNArray with posix_memalign storage and routes its fills to the kernels or, for bytes, to
 * memset.
 */
#include "dsp/library/CVNArray.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <cstdlib>
#include <new>

void* cvnAlignedAllocate (std::size_t bytes)
{
    const auto alignment = static_cast<std::size_t> (simdDispatcher->getAlignment());
    void* p = nullptr;
    // A request for 0 bytes throws too, which is why CVNArray::allocate returns early for n = 0.
    if (bytes == 0 || posix_memalign (&p, alignment, bytes) != 0 || p == nullptr)
        throw std::bad_alloc();
    return p;
}

void cvnAlignedFree (void* p) noexcept
{
    std::free (p);
}

void cvnArrayFill (float* p, uint32_t count, float v) noexcept { simdDispatcher->fillFloat (p, v, int (count)); }
void cvnArrayFill (double* p, uint32_t count, double v) noexcept { simdDispatcher->fillDouble (p, v, int (count)); }
void cvnArrayFill (uint8_t* p, uint32_t count, uint8_t v) noexcept { std::memset (p, v, count); }

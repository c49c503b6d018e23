/*
 * Supplies the IPP-style calls that are not transforms: a fixed version record, status texts and
 * aligned memory. The typed allocators differ only in the element size they hand to
 * alignedAllocate. Whatever they return is released through ippsFree.
 */
#include "platform/ipp/ippCore.h"

#include <cstdlib>

namespace
{
    constexpr std::size_t allocationAlignment = 64;

    const IppLibraryVersion libraryVersion { 2021, 7, 0, 0, { 'l', '9', ' ', '\0' },
                                             "ippCVN", "2021.7.0 (Corvane FFTW layer)", "2026" };

    void* alignedAllocate (int count, std::size_t elementSize) noexcept
    {
        // Also turns away negative lengths, which the cast to size_t below would make huge.
        if (count <= 0)
            return nullptr;

        // aligned_alloc wants a multiple of the alignment.
        const auto bytes = static_cast<std::size_t> (count) * elementSize;
        // Rounds up to the next multiple of 64: five floats are 20 bytes and take 64, seventeen
        // are 68 and take 128.
        const auto rounded = (bytes + allocationAlignment - 1) / allocationAlignment * allocationAlignment;
        return std::aligned_alloc (allocationAlignment, rounded);
    }
}

IppStatus ippInit() noexcept { return ippStsNoErr; }

const IppLibraryVersion* ippGetLibVersion() noexcept { return &libraryVersion; }

const char* ippGetStatusString (IppStatus status) noexcept
{
    switch (status)
    {
        case ippStsNoErr:           return "ippStsNoErr: No errors";
        case ippStsErr:             return "ippStsErr: Unknown/unspecified error";
        case ippStsNoMemErr:        return "ippStsNoMemErr: Not enough memory";
        case ippStsSizeErr:         return "ippStsSizeErr: Wrong value of data size";
        case ippStsNullPtrErr:      return "ippStsNullPtrErr: Null pointer";
        case ippStsFftOrderErr:     return "ippStsFftOrderErr: Wrong FFT order";
        case ippStsFftFlagErr:      return "ippStsFftFlagErr: Wrong FFT flag";
        case ippStsContextMatchErr: return "ippStsContextMatchErr: Invalid specification";
        case ippStsBadArgErr:       return "ippStsBadArgErr: Bad argument";
        // A code outside the list still gets a text, so the result is never null.
        default:                    return "Unknown status";
    }
}

Ipp8u* ippsMalloc_8u (int length) noexcept { return static_cast<Ipp8u*> (alignedAllocate (length, 1)); }
Ipp32f* ippsMalloc_32f (int length) noexcept { return static_cast<Ipp32f*> (alignedAllocate (length, sizeof (Ipp32f))); }
Ipp64f* ippsMalloc_64f (int length) noexcept { return static_cast<Ipp64f*> (alignedAllocate (length, sizeof (Ipp64f))); }

// Memory from aligned_alloc is released with plain free.
void ippsFree (void* ptr) noexcept { std::free (ptr); }

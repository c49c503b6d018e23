#pragma once

#include "platform/ipp/ippTypes.h"

#include <cstddef>

/** Initialises the layer. Always succeeds here (there is no processor-specific
    code path to select); returns ippStsNoErr. */
IppStatus ippInit() noexcept;

/** The library version record; never null. Reports 2021.7, the version the DSP
    wrapper checks for. */
const IppLibraryVersion* ippGetLibVersion() noexcept;

/** Text for a status code (for diagnostics). */
const char* ippGetStatusString (IppStatus status) noexcept;

/** 64-byte aligned allocation; null on failure or for a length <= 0. Release
    with ippsFree. Never call on the audio thread. */
Ipp8u* ippsMalloc_8u (int length) noexcept;
Ipp32f* ippsMalloc_32f (int length) noexcept;
Ipp64f* ippsMalloc_64f (int length) noexcept;

/** Releases memory from the ippsMalloc_ family; null is allowed. */
void ippsFree (void* ptr) noexcept;

#pragma once

// Entry header of the layer: everything the DSP library calls.

#include "platform/ipp/ippTypes.h"
#include "platform/ipp/ippCore.h"
#include "platform/ipp/ippFFT.h"
#include "platform/ipp/ippSignal.h"

#if __has_include("platform/ipp/ippIIR.h")
 #include "platform/ipp/ippIIR.h"
#endif

#if __has_include("platform/ipp/ippVectorMath.h")
 #include "platform/ipp/ippVectorMath.h"
#endif

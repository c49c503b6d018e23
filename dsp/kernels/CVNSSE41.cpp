// Kernels compiled for one instruction set; the flags come from dsp/kernels/CMakeLists.txt.
#define CVN_VARIANT 0
#define CVN_CLASS CVNSSE41
#define CVN_INSTANCE_FN sse41Instance
#define CVN_CREATE_FN createSSE41
#include "dsp/kernels/CVNSIMDKernels.inl"

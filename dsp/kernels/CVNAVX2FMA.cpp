// Kernels compiled for one instruction set; the flags come from dsp/kernels/CMakeLists.txt.
#define CVN_VARIANT 3
#define CVN_CLASS CVNAVX2FMA
#define CVN_INSTANCE_FN avx2FmaInstance
#define CVN_CREATE_FN createAVX2FMA
#include "dsp/kernels/CVNSIMDKernels.inl"

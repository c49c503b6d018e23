// Kernels compiled for one instruction set; the flags come from dsp/kernels/CMakeLists.txt.
#define CVN_VARIANT 4
#define CVN_CLASS CVNAVX512F
#define CVN_INSTANCE_FN avx512Instance
#define CVN_CREATE_FN createAVX512F
#include "dsp/kernels/CVNSIMDKernels.inl"

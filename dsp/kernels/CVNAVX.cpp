// Kernels compiled for one instruction set; the flags come from dsp/kernels/CMakeLists.txt.
#define CVN_VARIANT 1
#define CVN_CLASS CVNAVX
#define CVN_INSTANCE_FN avxInstance
#define CVN_CREATE_FN createAVX
#include "dsp/kernels/CVNSIMDKernels.inl"

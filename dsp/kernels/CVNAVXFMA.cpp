// Kernels compiled for one instruction set; the flags come from dsp/kernels/CMakeLists.txt.
#define CVN_VARIANT 2
#define CVN_CLASS CVNAVXFMA
#define CVN_INSTANCE_FN avxFmaInstance
#define CVN_CREATE_FN createAVXFMA
#include "dsp/kernels/CVNSIMDKernels.inl"

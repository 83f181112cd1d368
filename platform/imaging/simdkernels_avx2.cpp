// The vector kernels for processors with AVX2 (this file is compiled with -mavx2;
// simdKernels() calls it only where the processor reports AVX2).
#define ORLIX_SIMD_BYTES 32
#define ORLIX_SIMD_SET avx2KernelSet
#include "platform/imaging/simdkernels_impl_p.h"

// The vector kernels for processors with AVX2 (this file is compiled with -mavx2;
// simdKernels() calls it only where the processor reports AVX2).
#define ORLIX_SIMD_BYTES 32
#define ORLIX_SIMD_SET avx2KernelSet
#define ORLIX_SIMD_SUM avx2SampleSum
#include "platform/imaging/simdkernels_impl_p.h"

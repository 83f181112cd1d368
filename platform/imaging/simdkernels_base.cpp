// The vector kernels for the instruction set every processor of the target has.
#define ORLIX_SIMD_BYTES 16
#define ORLIX_SIMD_SET baselineKernelSet
#define ORLIX_SIMD_SUM baselineSampleSum
#include "platform/imaging/simdkernels_impl_p.h"

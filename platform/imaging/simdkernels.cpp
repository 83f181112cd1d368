#include "platform/imaging/simdkernels_p.h"

namespace orlix::imaging::detail {

const SimdKernels *avx2Kernels()
{
#if defined(ORLIX_IMAGING_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return &avx2KernelSet();
#endif
    return nullptr;
}

const SimdKernels &simdKernels()
{
    static const SimdKernels &chosen = []() -> const SimdKernels & {
        if (const SimdKernels *k = avx2Kernels())
            return *k;
        return baselineKernelSet();
    }();
    return chosen;
}

} // namespace orlix::imaging::detail

#pragma once
// Shared vocabulary of the image kernels: region sizes, mask anchors and the
// status every kernel returns. Steps are always in bytes between row starts.

#include <complex>

namespace orlix::imaging {

using Complex = std::complex<float>;

struct Size
{
    int width = 0;
    int height = 0;
};

struct Point
{
    int x = 0;
    int y = 0;
};

enum class Status {
    Ok = 0,
    NullPointer,
    BadSize,   // region of zero or negative size, or too large
    BadStep,   // a row step shorter than the rows it must hold
    BadMask,   // mask size the kernel does not support
    BadAnchor, // anchor outside the mask
    OutOfMemory,
};

} // namespace orlix::imaging

#pragma once
// Private helper of the small median filters: a selection network for the
// median of 25 samples, derived at compile time from Batcher's odd-even merge
// sort of 32 wires. Seven wires are padding (3 below every sample, 4 above), so
// the median of the 25 samples is the sorted network's wire 15. Comparators
// that meet a padding wire are settled at compile time, and only those that
// lead to the median's wire are kept; where only one of a comparator's two
// results is needed, only that one (the smaller or the larger) is computed.

#include <cstdint>

namespace orlix::imaging::detail {

struct CompareStep
{
    std::uint8_t low = 0;  // gets the smaller sample
    std::uint8_t high = 0; // gets the larger sample
    std::uint8_t keep = 0; // 3: both, 1: only the smaller into low, 2: only the larger into high
};

struct SelectionNetwork
{
    CompareStep steps[200]{};
    int count = 0;
    int result = 0; // the input slot that ends holding the median
};

constexpr SelectionNetwork makeMedian25Network()
{
    constexpr int wires = 32;
    constexpr int inputs = 25;
    constexpr int padBelow = 3;
    constexpr int medianWire = (inputs - 1) / 2 + padBelow;

    int batcher[256][2]{};
    int n = 0;
    for (int p = 1; p < wires; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < wires; j += 2 * k)
                for (int i = 0; i < k && i + j + k < wires; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
                        batcher[n][0] = i + j;
                        batcher[n][1] = i + j + k;
                        ++n;
                    }

    // Forward: which wire holds which input slot, and which wires hold padding.
    enum { Sample, Below, Above };
    int kind[wires]{};
    int slot[wires]{};
    for (int w = 0; w < wires; ++w) {
        slot[w] = w;
        kind[w] = w < inputs ? Sample : (w < inputs + padBelow ? Below : Above);
    }
    CompareStep real[256]{};
    int realCount = 0;
    for (int c = 0; c < n; ++c) {
        const int a = batcher[c][0];
        const int b = batcher[c][1];
        const bool inOrder = kind[a] == Below || kind[b] == Above;
        if (kind[a] == Sample && kind[b] == Sample) {
            real[realCount++] = {std::uint8_t(slot[a]), std::uint8_t(slot[b]), 3};
        } else if (!inOrder) {
            // A padding wire on the wrong side: the comparator only exchanges the wires.
            const int s = slot[a], t = kind[a];
            slot[a] = slot[b];
            kind[a] = kind[b];
            slot[b] = s;
            kind[b] = t;
        }
    }

    // Backward: keep what the median's wire depends on.
    SelectionNetwork net;
    bool live[wires]{};
    live[slot[medianWire]] = true;
    CompareStep kept[256]{};
    int keptCount = 0;
    for (int c = realCount - 1; c >= 0; --c) {
        CompareStep s = real[c];
        s.keep = std::uint8_t((live[s.low] ? 1 : 0) | (live[s.high] ? 2 : 0));
        if (s.keep == 0)
            continue;
        live[s.low] = live[s.high] = true;
        kept[keptCount++] = s;
    }
    for (int c = 0; c < keptCount; ++c)
        net.steps[c] = kept[keptCount - 1 - c];
    net.count = keptCount;
    net.result = slot[medianWire];
    return net;
}

inline constexpr SelectionNetwork kMedian25 = makeMedian25Network();
static_assert(kMedian25.count > 0 && kMedian25.count <= 200 && kMedian25.result < 25);

} // namespace orlix::imaging::detail

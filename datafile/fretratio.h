#pragma once
// The arithmetic of the FRET ratio window: acceptor over donor after
// background subtraction and median filtering, the colour codes the window
// renders and the codes the result file stores, the colour bar, the averaged
// background image and the frame's ratio range. No widget is involved, so the
// window, its movie and result file, tests and benchmarks share one copy.

#include "common/jov21.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TLookupTable;

namespace FRETRatio {

// The ratio scale of the window; a scale is usable when 0 < min < max.
constexpr double ScaleLimit = 5.0;
// Codes of the colour scale: -1 below it, 0..2047 on it, 2048 above it.
constexpr int CodeRange = 2047;
// The most frames the background average takes.
constexpr int MaxBackgroundFrames = 17;

// The mask size m x m of entry index of the "Median Filter Size" list.
constexpr int MaskSize(int index) { return 2 * index + 3; }

// A background ROI mean as the ratio subtracts it: nearest integer, a half to even.
int BackgroundLevel(double roiAverage);

// dst := src (width x height), then the median over mask x mask of every pixel
// at least mask / 2 from the border; the border keeps the source values. A mask
// wider or higher than the frame leaves the copy unfiltered.
void MedianFiltered(const std::int16_t *src, int width, int height, int mask,
                    std::vector<std::int16_t> &dst);

// ratio[i] := A / D with D = donor[i] - bD and A = acceptor[i] - bA taken as
// 16-bit signed, when D > 0, D >= t and A >= t, else 0; ratios below 0 or
// above 5 are 0.
void ComputeRatio(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count,
                  int bD, int bA, int t, std::vector<double> &ratio);

// The colour code of a ratio on the scale minV..maxV: Round((r - minV) * 2047 /
// (maxV - minV)), 0 when that is no 32-bit integer, then -1 below 0 and 2048
// above 2048.
int RenderCode(double ratio, double minV, double maxV);
// The code the result file stores: the same rounding without the clamp to the
// scale, saturated at the ends of the 16-bit range.
std::int16_t ResultCode(double ratio, double minV, double maxV);
// The result file's codes of a whole frame.
void ResultCodes(const std::vector<double> &ratio, double minV, double maxV,
                 std::vector<std::int16_t> &codes);

// Pixels (R, G, B bytes, rows top first, 3 x count bytes): a ratio outside
// minV..maxV takes the background pixel's colour through backgroundLUT when
// background is given, every other pixel the colour of its code through lut.
void RenderRGB(const std::vector<double> &ratio, double minV, double maxV,
               const TLookupTable &lut, const std::int16_t *background,
               const TLookupTable *backgroundLUT, std::uint8_t *rgb);

// The code of colour bar row r of a bar height rows high drawn in a client
// clientHeight high: MulDiv(2048, height - r - 2, clientHeight - 3).
int ColorBarCode(int row, int height, int clientHeight);

// The averaged background: frames s, s + 1, ... (1-based) up to e, at most 17,
// one when s >= e; summed wide and divided truncating toward zero. frame(i)
// gives the 0-based frame i's samples (count of them) or null when missing; a
// missing frame is not counted. Returns the number of frames averaged.
int AverageBackground(int s, int e, std::size_t count,
                      const std::function<const std::int16_t *(int)> &frame,
                      std::vector<std::int16_t> &background);

// The smallest ratio (from 10) and the largest (from -1) of a frame, rejected
// pixels' zeros included.
struct Range
{
    double min = 10.0;
    double max = -1.0;
};
Range Stats(const std::vector<double> &ratio);
// "Max FRET in frame: %.3f\rMin FRET in frame: %.3f" in the user's decimal form.
QString StatsText(const Range &range);

} // namespace FRETRatio

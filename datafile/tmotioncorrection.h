#pragma once
// The correlation engine of motion correction: the translation of a frame against a
// reference frame by phase correlation, and the copy of a frame moved by a translation.
// One TMotionCorrelator owns one run's arrays and FFT plans; every frame reuses them.

#include "common/errors.h"
#include "common/jov21.h"
#include "platform/imaging/realfft2d.h"

#include "zq_ippi.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TMotionCorrectionFilter : int { MCF_LOWPASS, MCF_MEDIAN };

// The smallest power of two >= n; 1 for n <= 0.
int PowerOfTwo(int n);
// The number of doublings from 1 until the value reaches n (2^result = PowerOfTwo(n)).
int ExponentofTwo(int n);

// A failing image-library step of the correlation: its text names the step and the status.
class EMotionCorrectionError : public EOrlixError
{
public:
    using EOrlixError::EOrlixError;
};

class TMotionCorrelator
{
public:
    // width x height frames (both >= 1); the FFT works on PowerOfTwo of each.
    TMotionCorrelator(int width, int height, TMotionCorrectionFilter filterType, int filterSize);
    ~TMotionCorrelator();
    TMotionCorrelator(const TMotionCorrelator &) = delete;
    TMotionCorrelator &operator=(const TMotionCorrelator &) = delete;

    // samples: width x height, row by row.
    void SetReferenceFrame(const std::int16_t *samples);
    // The shift that moves the frame back onto the reference: CopyShiftedSamples with
    // (dx, dy) lays the frame on the reference.
    void FindFrameShift(const std::int16_t *samples, int &dx, int &dy);

    int width() const { return m_w; }
    int height() const { return m_h; }
    int powerOfTwoWidth() const { return m_p; }
    int powerOfTwoHeight() const { return m_q; }

    // The peak of a P x Q correlation surface as a shift: the first position, rows outer,
    // above every earlier one and above 0, wrapped to negative past half the size. The
    // surface's values are those given times scale.
    static void PeakToShift(const float *surface, int p, int q, int &dx, int &dy,
                            float scale = 1.0f);

private:
    void filterFrame(const std::int16_t *samples);
    // The half spectrum of the filtered and windowed frame.
    void spectrum(const std::int16_t *samples, orlix::imaging::Complex *half);

    int m_w, m_h, m_p, m_q;
    TMotionCorrectionFilter m_filterType;
    int m_filterSize;
    TIppiSize m_maskSize;
    TIppiPoint m_anchor;
    std::unique_ptr<orlix::imaging::RealFft2d> m_fft;
    // The windowed frame, P x Q: only its top-left W x H is written, the padding stays 0
    // (the forward transform keeps its input). The correlation surface, P x Q, unscaled.
    orlix::imaging::AlignedArray<float> m_image, m_surface;
    // The half spectra of the reference and of the frame (the frame's becomes the
    // normalised cross-power spectrum).
    orlix::imaging::AlignedArray<orlix::imaging::Complex> m_refSpectrum, m_frameSpectrum;
    // The Hamming window's factor of every sample of the frame, made once per run.
    std::vector<float> m_window;
    std::vector<std::int16_t> m_filtered;
};

// out (width x height, set to 0 first) := src moved by (dx, dy): sample (x, y) goes to
// (x + dx, y + dy) when that lies inside the frame; samples moved outside are dropped.
void CopyShiftedSamples(const std::int16_t *src, int width, int height, int dx, int dy,
                        std::int16_t *out);

// For a region scan: the pixel index (y x width + x) of each of the first frameSize points,
// -1 for a point outside the width x height frame. Built once per run.
std::vector<std::int32_t> RegionPixelTable(const TPtsArray &points, int frameSize, int width,
                                           int height);
// out (frameSize samples): sample i is point i's pixel of the width x height src moved by
// (dx, dy), 0 where nothing lands or the point lies outside the frame. shifted is scratch
// space of width x height samples.
void CopyShiftedRegionSamples(const std::int16_t *src, int width, int height, int dx, int dy,
                              const std::vector<std::int32_t> &pointPixels, std::int16_t *shifted,
                              std::int16_t *out, int frameSize);

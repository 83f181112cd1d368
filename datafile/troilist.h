#pragma once
// Regions of interest of one viewer: the ROI classes (rectangle, ellipse,
// polygon, free-hand outline, bare pixel list), the list that owns them with
// its selection and background ROIs, and the ROI file the list saves and loads.

#include "common/geometry.h"
#include "common/jov21.h"
#include "platform/region/regionmask.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QImage;
class QIODevice;
class QXmlStreamWriter;
class TImagingFrame;

// How outlines and object pixels combine with the bitmap.
enum TPenMode { pmCopy, pmXor };

class TSimpleROI
{
public:
    virtual ~TSimpleROI() = default;

    virtual TPoint Center() const = 0;
    virtual TPoint GetPixels(std::int32_t pixindex) const = 0;
    virtual std::int32_t PixelCount() const = 0;
    // Draws into a 24-bit frame bitmap (blue, green, red bytes); x coordinates
    // move by xOffset except for channel 0. Pixels outside the bitmap are skipped.
    virtual void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
                      std::int32_t roiIndex, std::int32_t selectedIndex) const;
    virtual bool PtInROI(TPoint aPt) const = 0;
    // Appends the ROI's child elements, in its class's order, to the open element.
    virtual void SaveToFile(QXmlStreamWriter &node) const = 0;
    // Moves the ROI by vector; a move that would take any of its points or
    // its rectangle's sides past the 32-bit coordinate range is refused as a
    // whole (false), the ROI staying where it was.
    virtual bool Shift(TPoint vector) = 0;

    // Hands visit the runs of the ROI's pixels on rows 0 .. rows - 1, a batch
    // of runs at a time (columns x0 .. x1 - 1 of row y, not cut to any width;
    // a column from 2^31 - 1 on lies outside every frame); a pixel is in as
    // many runs as it is counted in PixelCount. Batches, not single runs, so
    // that a long loop over the runs pays one call per batch.
    using RowSpanVisitor = std::function<void(std::span<const orlix::region::Span> runs)>;
    virtual void ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const = 0;

    std::int32_t Channel() const { return fchannel; }
    TColor Color() const { return fColor; }
    bool IsBackground() const { return fbBackground; }
    void SetBackground(bool value) { fbBackground = value; }
    void SetColor(TColor value) { fColor = value; }
    std::int32_t ROIIndex() const { return fROIIndex; }
    const TRect &ROIRect() const { return roiRect; }

protected:
    // The common tail of every class's drawing: number and selection handles.
    void DrawCommon(QImage &aBitmap, std::int32_t xOffset, bool bShowNumber, std::int32_t roiIndex,
                    std::int32_t selectedIndex) const;
    void WriteCommon(QXmlStreamWriter &node) const; // "Channel", "IsBackground", "Color"
    void WriteRect(QXmlStreamWriter &node) const;
    std::int32_t DrawOffset(std::int32_t xOffset) const { return fchannel == 0 ? 0 : xOffset; }

    TColor fColor = 0;
    bool fbBackground = false;
    std::int32_t fchannel = 0;
    std::int32_t fROIIndex = 0;
    TRect roiRect;

    friend class TROIList;
};

// roiRect's right and bottom are the last column and row, both included.
class TRectangularROI : public TSimpleROI
{
public:
    TPoint Center() const override;
    TPoint GetPixels(std::int32_t pixindex) const override;
    std::int32_t PixelCount() const override;
    void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
              std::int32_t roiIndex, std::int32_t selectedIndex) const override;
    bool PtInROI(TPoint aPt) const override;
    void SaveToFile(QXmlStreamWriter &node) const override;
    bool Shift(TPoint vector) override;
    void ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const override;
};

// The pixels of a region, counted row by row (the three region classes).
// Pixel n is found through the spans, so memory grows with the rows, not
// with the pixels.
class TRegionROI : public TSimpleROI
{
public:
    TPoint GetPixels(std::int32_t pixindex) const override;
    std::int32_t PixelCount() const override { return fPixelCount; }
    bool PtInROI(TPoint aPt) const override;
    void ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const override;

protected:
    void CollectPixels();
    // Fills the outline by the winding rule; roiRect becomes the region's box.
    void FillPolygon(const TPtsArray &outline);
    orlix::region::RegionMask region;
    std::int32_t fPixelCount = 0;
    std::vector<std::int64_t> spanFirstPixel; // index of each span's first pixel
};

// The ellipse inscribed in roiRect taken as pixel edges: it loses the
// rectangle's last column and row.
class TEllipticalROI : public TRegionROI
{
public:
    TPoint Center() const override;
    void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
              std::int32_t roiIndex, std::int32_t selectedIndex) const override;
    void SaveToFile(QXmlStreamWriter &node) const override;
    bool Shift(TPoint vector) override;
    void FindPixels();
};

// Filled by the winding rule; FindPixels makes roiRect the region's box
// (right and bottom exclusive).
class TPolygonalROI : public TRegionROI
{
public:
    TPoint Center() const override;
    void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
              std::int32_t roiIndex, std::int32_t selectedIndex) const override;
    void SaveToFile(QXmlStreamWriter &node) const override;
    bool Shift(TPoint vector) override;
    virtual void FindPixels();
    const TPtsArray &Vertices() const { return vertexPts; }

protected:
    void DrawOutline(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                     const TPtsArray &pts) const;
    TPtsArray vertexPts;

    friend class TROIList;
};

// A traced border; the inherited vertex list stays empty.
class TFreeHandROI : public TPolygonalROI
{
public:
    TPoint Center() const override;
    void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
              std::int32_t roiIndex, std::int32_t selectedIndex) const override;
    void SaveToFile(QXmlStreamWriter &node) const override;
    bool Shift(TPoint vector) override;
    void FindPixels() override;
    const TPtsArray &Border() const { return borderPts; }

private:
    TPtsArray borderPts;

    friend class TROIList;
};

// A bare pixel list (ROI detection); roiRect is set only by shifting or cloning.
class TObjectROI : public TSimpleROI
{
public:
    TPoint Center() const override;
    TPoint GetPixels(std::int32_t pixindex) const override;
    std::int32_t PixelCount() const override { return std::int32_t(ptsArray.size()); }
    void Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
              std::int32_t roiIndex, std::int32_t selectedIndex) const override;
    bool PtInROI(TPoint aPt) const override;
    void SaveToFile(QXmlStreamWriter &node) const override;
    bool Shift(TPoint vector) override;
    void ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const override;
    // The pixel list as runs along rows: each pixel of the list, as often as
    // it is listed, lies in one run; pixels left or above the frame's origin
    // are left out. Made at the first call after a change of the pixels, so
    // that averaging the ROI over many frames walks the list once.
    const std::vector<orlix::region::Span> &Runs() const;

private:
    TPtsArray ptsArray;
    mutable std::vector<orlix::region::Span> runs;
    mutable bool runsMade = false;

    friend class TROIList;
};

class TROIList
{
public:
    TROIList() = default;
    ~TROIList() = default;
    TROIList(const TROIList &) = delete;
    TROIList &operator=(const TROIList &) = delete;

    static constexpr int MaxPolygonPoints = 64;
    static constexpr int MaxFreeHandPoints = 1024;
    static constexpr int MaxObjectPixels = 4194304;

    std::int32_t Count() const { return std::int32_t(items.size()); }
    void Clear();
    // Null for an index outside 0 .. Count - 1.
    TSimpleROI *GetROIs(std::int32_t roiIndex) const;
    std::int32_t SelectedROIIndex() const { return fSelectedROIIndex; }
    void SetSelectedROIIndex(std::int32_t value) { fSelectedROIIndex = value; }
    TSimpleROI *SelectedROI() const { return GetROIs(fSelectedROIIndex); }
    TSimpleROI *GetBackgroundROI(std::int32_t chIndex) const;

    void AddRectangularROI(std::int32_t chIndex, TRect rc, TColor roiColor);
    void AddEllipticalROI(std::int32_t chIndex, TRect rc, TColor roiColor);
    void AddPolygonalROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor);
    void AddFreeHandROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor);
    void AddObjectROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor);
    void AddObjectROI(std::int32_t chIndex, TPtsArray &&vertice, TColor roiColor);
    // Appends a copy of roi on channel chIndex, of roi's kind and colour, not a
    // background ROI: rectangles and ellipses from its rectangle, polygons and
    // free-hand ROIs from their outlines (pixels recomputed), object ROIs with
    // its pixels and rectangle.
    void AppendClone(const TSimpleROI &roi, std::int32_t chIndex);
    // Removes every object ROI with fewer than minArea pixels and numbers the
    // rest again from 1.
    void RemoveSmallObjects(std::int32_t minArea);
    // Indexes outside 0 .. Count - 1 are ignored.
    void DeleteROI(std::int32_t index);
    std::int32_t ROIOfPt(std::int32_t chIndex, TPoint aPt) const;
    TObjectROI *PtInObject(TPoint aPt) const;
    void SetLastROIAsBackground();
    void ToggleBackground(std::int32_t roiIndex);

    // False for an empty list, a ROI that LoadROIs would refuse, or a failed
    // write; the file replaces filename only when completely written.
    bool SaveROIs(const QString &filename) const;
    // Replaces the ROIs by those of the file. False, with the ROIs as they
    // were, when the file is no ROI file, holds no ROI or a value does not
    // parse; a channel outside 0..3 and a shape whose box holds more than
    // TJovFile::MaxFrameSamples pixels count as values that do not parse.
    // Points beyond a list's limit are ignored. The selection ends cleared.
    bool LoadROIs(const QString &filename);
    // The same from an open device (the fuzz target reads from memory).
    bool LoadROIs(QIODevice &device);

private:
    void Append(std::unique_ptr<TSimpleROI> roi, std::int32_t chIndex, TColor roiColor);

    std::vector<std::unique_ptr<TSimpleROI>> items;
    std::int32_t fSelectedROIIndex = -1;
};

// Mean of the samples of frame at the ROI's pixels that lie inside it; 0 when
// none does or there is no frame.
double ROIAverage(const TImagingFrame *frame, const TSimpleROI &roi);

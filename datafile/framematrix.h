#pragma once
// Frames of a document as MATLAB matrices (real parts of PutFullMatrix): an
// H x W array of doubles in image orientation, row = y and column = x, stored
// column-major (element (r, c) at r + c x H); a region scan gives one vector
// of its FrameSize points. A floating-point result file gives the real values
// its samples code (ScaleFP), any other file the samples themselves.

#include "platform/com/safearray.h"

#include <cstdint>

class QString;
class TJovFile;
class IDispatch;

namespace FrameMatrix {

// An array of VT_R8 shaped for a frame of document (null without frames).
orlix::com::SafeArray New(const TJovFile &document);
// Fills matrix (made by New for the same document) from frame `frame` of
// channel ch, from memory for a workspace. A frame the document lacks or a
// failing stream raises the storage error (ComError).
void Fill(TJovFile &document, int ch, std::int32_t frame, orlix::com::SafeArray &matrix);

// MATLAB's PutFullMatrix(name, workspace, real, imaginary) called late-bound:
// the two names as strings by value, the real part by reference (the array
// stays the caller's) and an empty array of doubles as the imaginary part.
HRESULT PutFullMatrix(IDispatch *matlab, const QString &name, const QString &workspace,
                      const orlix::com::SafeArray &real);

} // namespace FrameMatrix

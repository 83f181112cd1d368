#pragma once
// The ROI lists of a document's viewers, in the order the viewers were made,
// for the automation members that read "the first viewer's ROIs". Each viewer
// adds its list when it is bound to its document and withdraws it when it goes.
// GUI thread only.

class TJovFile;
class TROIList;

void AddViewerROIs(const TJovFile *document, const TROIList *rois);
void WithdrawViewerROIs(const TROIList *rois);
// The list of the document's first viewer still there; null without one.
const TROIList *FirstViewerROIs(const TJovFile *document);

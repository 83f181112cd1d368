/*
 * Keeps one process-wide list of (document, ROI list) pairs in the order they were added.
 * FirstViewerROIs returns the earliest list still registered for a document.
 */
#include "datafile/viewerrois.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<const TJovFile *, const TROIList *>> &lists()
{
    static std::vector<std::pair<const TJovFile *, const TROIList *>> instance;
    return instance;
}

} // namespace

void AddViewerROIs(const TJovFile *document, const TROIList *rois)
{
    // Withdrawing first keeps each list in at most one entry, and moves a re-added list to the
    // end.
    WithdrawViewerROIs(rois);
    lists().emplace_back(document, rois);
}

void WithdrawViewerROIs(const TROIList *rois)
{
    std::erase_if(lists(), [rois](const auto &entry) { return entry.second == rois; });
}

const TROIList *FirstViewerROIs(const TJovFile *document)
{
    const auto &all = lists();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [document](const auto &entry) { return entry.first == document; });
    return it == all.end() ? nullptr : it->second;
}

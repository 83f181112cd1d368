#pragma once
// What a window working on a document hands a modal wait (ModalScope): the
// document outlives the wait, and the wait learns when the window or the
// document closed meanwhile.

#include "common/widgets/modalscope.h"
#include "datafile/tdocumentbusy.h"

#include <functional>

class TDocumentModalHold final : public ModalHold
{
public:
    // windowClosing answers the window's own closing flag.
    TDocumentModalHold(TJovFile *document, std::function<bool()> windowClosing);
    bool Closing() const override;

private:
    TDocumentBusy m_busy;
    std::function<bool()> m_windowClosing;
};

/*
 * Tells a modal wait to end when the window's own flag reports closing, or when the document was
 * released or is closing.
 */
#include "viewer/documentmodalhold.h"

#include "datafile/tjovfile.h"

#include <utility>

TDocumentModalHold::TDocumentModalHold(TJovFile *document, std::function<bool()> windowClosing)
    : m_busy(document), m_windowClosing(std::move(windowClosing))
{
}

bool TDocumentModalHold::Closing() const
{
    if (m_windowClosing && m_windowClosing())
        return true;
    const TJovFile *document = m_busy.Document();
    // Without a document, only the window's flag counts.
    return document && (m_busy.Released() || document->Closing());
}

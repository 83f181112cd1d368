/*
 * Each guard raises the document's fBusyCount, and the TJovFilePtr deleter only marks a guarded
 * document released. The guard whose Drop brings the count to zero then deletes a released
 * document. A document that was never released outlives its guards.
 */
#include "datafile/tdocumentbusy.h"

#include "datafile/tjovfile.h"

#include <utility>

TDocumentBusy::TDocumentBusy(TJovFile *document) : m_document(document)
{
    if (m_document)
        ++m_document->fBusyCount;
}

TDocumentBusy::~TDocumentBusy()
{
    Drop();
}

TDocumentBusy::TDocumentBusy(TDocumentBusy &&other) noexcept
    : m_document(std::exchange(other.m_document, nullptr))
{
}

TDocumentBusy &TDocumentBusy::operator=(TDocumentBusy &&other) noexcept
{
    if (this != &other) {
        Drop();
        m_document = std::exchange(other.m_document, nullptr);
    }
    return *this;
}

bool TDocumentBusy::Released() const
{
    return m_document && m_document->fbReleased;
}

int TDocumentBusy::Count(const TJovFile &document)
{
    return document.fBusyCount;
}

void TDocumentBusy::Drop()
{
    // The pointer is cleared before the count drops, so a later destructor or move-assignment on
    // this guard lowers no count.
    TJovFile *doc = std::exchange(m_document, nullptr);
    if (doc && --doc->fBusyCount == 0 && doc->fbReleased)
        delete doc;
}

void TJovFileDeleter::operator()(TJovFile *document) const
{
    if (!document)
        return;
    // A count of zero means no guard holds it, so the document is deleted at once.
    if (document->fBusyCount > 0)
        document->fbReleased = true; // the last guard destroys it
    else
        delete document;
}

TJovFilePtr MakeJovFilePtr(std::unique_ptr<TJovFile> document)
{
    return TJovFilePtr(document.release());
}

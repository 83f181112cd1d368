#pragma once
// Requests that open or create a document on the GUI thread (WM_OPENQELFILE,
// WM_NEWWORKSPACE, WM_CREATEWORKSPACE). Each request has its own id and its
// own result slot, carried by the event, so two requests in flight never take
// each other's document. The poster waits for its own request only.

#include "common/orlixmessages.h"

#include <QString>

#include <cstdint>

class TJovFile;

class TDocumentRequests
{
public:
    using RequestId = std::int64_t;

    // The event of a request: the message's parameters and the request id.
    class Event : public orlix::OrlixMessageEvent
    {
    public:
        Event(orlix::OrlixMessage message, std::int64_t wParam, std::int64_t lParam, RequestId id)
            : OrlixMessageEvent(message, wParam, lParam), m_id(id)
        {
        }
        RequestId requestId() const { return m_id; }

    private:
        RequestId m_id;
    };

    // Posts a request to the message's receiver; 0 when nobody receives it.
    // fileName is the file of WM_OPENQELFILE (kept with the request).
    static RequestId Post(orlix::OrlixMessage message, std::int64_t wParam, std::int64_t lParam,
                          const QString &fileName = {});
    // The file name of a pending request; empty for an unknown id.
    static QString FileName(RequestId id);
    // The handler's answer: the document the request added (null: none).
    static void Complete(RequestId id, TJovFile *document);
    static bool IsComplete(RequestId id);
    // Hands the request to its receiver (on the GUI thread), which answers it
    // in its handler, then forgets it and returns its document (null when
    // none was added, or the receiver is gone).
    static TJovFile *Wait(RequestId id);
    // Post and Wait in one step.
    static TJovFile *PostAndWait(orlix::OrlixMessage message, std::int64_t wParam,
                                 std::int64_t lParam, const QString &fileName = {});
};

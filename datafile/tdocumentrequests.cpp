#include "datafile/tdocumentrequests.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>

namespace {

struct Slot
{
    QString fileName;
    orlix::OrlixMessage message{};
    bool done = false;
    TJovFile *document = nullptr;
};

// Requests are posted, handled and waited for on the GUI thread alone.
QHash<TDocumentRequests::RequestId, Slot> &pending()
{
    static QHash<TDocumentRequests::RequestId, Slot> map;
    return map;
}

} // namespace

TDocumentRequests::RequestId TDocumentRequests::Post(orlix::OrlixMessage message,
                                                     std::int64_t wParam, std::int64_t lParam,
                                                     const QString &fileName)
{
    static RequestId next = 0;
    QObject *receiver = orlix::OrlixMessageReceiver(message);
    if (!receiver)
        return 0;
    const RequestId id = ++next;
    pending().insert(id, Slot{fileName, message, false, nullptr});
    QCoreApplication::postEvent(receiver, new Event(message, wParam, lParam, id));
    return id;
}

QString TDocumentRequests::FileName(RequestId id)
{
    return pending().value(id).fileName;
}

void TDocumentRequests::Complete(RequestId id, TJovFile *document)
{
    const auto it = pending().find(id);
    if (it == pending().end())
        return;
    it->done = true;
    it->document = document;
}

bool TDocumentRequests::IsComplete(RequestId id)
{
    return pending().value(id).done;
}

TJovFile *TDocumentRequests::Wait(RequestId id)
{
    auto it = pending().find(id);
    if (it == pending().end())
        return nullptr;
    // The receiver answers in its handler: the request, and those of its kind
    // posted before it, are handed to it here, and no other event runs
    // meanwhile. A receiver destroyed before that leaves nobody to answer.
    if (!it->done)
        if (QObject *receiver = orlix::OrlixMessageReceiver(it->message))
            QCoreApplication::sendPostedEvents(receiver, orlix::OrlixEventType(it->message));
    it = pending().find(id);
    if (it == pending().end())
        return nullptr;
    TJovFile *document = it->document;
    pending().erase(it);
    return document;
}

TJovFile *TDocumentRequests::PostAndWait(orlix::OrlixMessage message, std::int64_t wParam,
                                         std::int64_t lParam, const QString &fileName)
{
    const RequestId id = Post(message, wParam, lParam, fileName);
    return id ? Wait(id) : nullptr;
}

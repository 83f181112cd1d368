#pragma once
// The oscilloscope's keep-alive for handlers that run event loops.

#include "datafile/tdocumentbusy.h"
#include "viewer/tscope.h"

// Modal dialogs and the playback loops run event loops inside the window's
// handlers: a close that arrives meanwhile hides the window and reports it,
// and the window is deleted only when the outermost such handler has
// returned; its document, too, stays until then.
class TScope::HandlerScope
{
public:
    explicit HandlerScope(TScope *scope) : m_scope(scope), m_busy(scope->jovFile)
    {
        if (m_scope->m_handlerDepth++ == 0)
            m_scope->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~HandlerScope()
    {
        if (--m_scope->m_handlerDepth > 0)
            return;
        if (m_scope->bClosing)
            m_scope->deleteLater();
        else
            m_scope->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    TScope *m_scope;
    TDocumentBusy m_busy;
};

#include "datafile/guithreadcall.h"

#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orlix {

HRESULT CallOnGuiThread(const std::function<HRESULT()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return work();
    HRESULT hr = E_UNEXPECTED;
    IErrorInfo *info = nullptr;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [&] {
            hr = work();
            if (FAILED(hr))
                GetErrorInfo(0, &info);
        },
        Qt::BlockingQueuedConnection);
    if (!queued)
        return E_UNEXPECTED;
    SetErrorInfo(0, info);
    if (info)
        info->Release();
    return hr;
}

} // namespace orlix

#include "datafile/guithreadcall.h"

#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orlix {

namespace {

// One lock and one condition for every waiting caller: calls from other
// threads are few, and the program's closing must wake them all.
std::mutex g_lock;
std::condition_variable g_changed;
// The application being watched, and the one whose loop has ended (from
// then until it is destroyed).
QCoreApplication *g_watched = nullptr;
QCoreApplication *g_closed = nullptr;

enum class CallState { Queued, Running, Done, Abandoned };

struct PendingCall
{
    CallState state = CallState::Queued;
    HRESULT hr = E_UNEXPECTED;
    IErrorInfo *info = nullptr;
};

// Travels with the queued work. When the event is dropped unhandled (the
// application destroyed first), its last copy marks the call abandoned.
struct AbandonGuard
{
    std::shared_ptr<PendingCall> call;
    ~AbandonGuard()
    {
        const std::lock_guard lock(g_lock);
        if (call && call->state == CallState::Queued) {
            call->state = CallState::Abandoned;
            g_changed.notify_all();
        }
    }
};

// Under g_lock. Both signals come on the GUI thread.
void watch(QCoreApplication *app)
{
    if (g_watched == app)
        return;
    g_watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { EndGuiThreadCalls(); });
    QObject::connect(app, &QObject::destroyed, [app] {
        const std::lock_guard lock(g_lock);
        if (g_watched == app)
            g_watched = nullptr;
        if (g_closed == app)
            g_closed = nullptr;
    });
}

HRESULT closingError()
{
    return com::setError(E_ABORT, u"Orlix", u"The program is closing.");
}

} // namespace

void EndGuiThreadCalls()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const std::lock_guard lock(g_lock);
    watch(app);
    g_closed = app;
    g_changed.notify_all();
}

HRESULT CallOnGuiThread(const std::function<HRESULT()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return work();
    auto call = std::make_shared<PendingCall>();
    {
        const std::lock_guard lock(g_lock);
        watch(app);
        if (g_closed == app)
            return closingError();
    }
    auto guard = std::make_shared<AbandonGuard>();
    guard->call = call;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [guard, &work] {
            PendingCall &c = *guard->call;
            {
                const std::lock_guard lock(g_lock);
                if (c.state != CallState::Queued)
                    return; // the caller gave up; its work refers to its own frame
                c.state = CallState::Running;
            }
            const HRESULT hr = work();
            IErrorInfo *info = nullptr;
            if (FAILED(hr))
                GetErrorInfo(0, &info);
            const std::lock_guard lock(g_lock);
            c.hr = hr;
            c.info = info;
            c.state = CallState::Done;
            g_changed.notify_all();
        },
        Qt::QueuedConnection);
    guard.reset();
    if (!queued)
        return E_UNEXPECTED;
    std::unique_lock lock(g_lock);
    // Work already running finishes; work not yet started is given up when
    // the program closes.
    g_changed.wait(lock, [&] {
        if (g_closed == app && call->state == CallState::Queued)
            call->state = CallState::Abandoned;
        return call->state == CallState::Done || call->state == CallState::Abandoned;
    });
    if (call->state == CallState::Abandoned) {
        lock.unlock();
        return closingError();
    }
    const HRESULT hr = call->hr;
    IErrorInfo *info = std::exchange(call->info, nullptr);
    lock.unlock();
    SetErrorInfo(0, info);
    if (info)
        info->Release();
    return hr;
}

} // namespace orlix

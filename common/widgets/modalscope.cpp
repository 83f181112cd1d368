#include "common/widgets/modalscope.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace {

// The mark of a window closed under a wait: later scopes on it count as
// closed until the window shows again, which lifts the mark (a kept window
// that is reopened, then hidden by the program, is no longer closed).
class ClosedMark : public QObject
{
public:
    static const ClosedMark *of(const QWidget *window)
    {
        return window->findChild<ClosedMark *>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    }
    static void set(QWidget *window)
    {
        if (!of(window))
            new ClosedMark(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // Not deleted here: the window may be running its filters.
            setParent(nullptr);
            deleteLater();
        }
        return false;
    }

private:
    static constexpr const char *kName = "orlix_closed_under_modal";
    explicit ClosedMark(QWidget *window) : QObject(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }
};

} // namespace

// One per held window, whatever the number of nested waits on it: it keeps
// the window's deletion back and notes a close from outside.
class ModalScope::WindowHold : public QObject
{
public:
    explicit WindowHold(QWidget *window)
        : QObject(window), m_window(window),
          m_deleteOnClose(window->testAttribute(Qt::WA_DeleteOnClose))
    {
        setObjectName(QLatin1String(kName));
        // A close meanwhile only hides the window; the deletion it would
        // ask for is asked when the last wait is over.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->installEventFilter(this);
    }

    static WindowHold *of(QWidget *window)
    {
        return window->findChild<WindowHold *>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    }

    void acquire() { ++m_depth; }
    int depth() const { return m_depth; }
    // The last release lets the window go: a deletion asked for meanwhile is
    // asked again, now that the handler is about to return to the event loop.
    void release()
    {
        if (--m_depth > 0)
            return;
        QWidget *window = m_window;
        window->setAttribute(Qt::WA_DeleteOnClose, m_deleteOnClose);
        const bool closedForGood = m_deleteOnClose && m_closeSeen && window->isHidden();
        const bool deletePending = m_deletePending;
        // Gone at once, so that the next wait on the window makes a fresh hold.
        delete this;
        if (closedForGood && !deletePending) {
            window->deleteLater();
        } else if (deletePending) {
            // The window's first deleteLater() was held back here, and Qt
            // drops a second one while the window has events queued.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [w = QPointer<QWidget>(window)] { delete w.data(); },
                Qt::QueuedConnection);
        }
    }
    bool closed() const { return m_closed; }
    // The window was closed under an earlier wait and has not been shown since.
    static bool closedBefore(const QWidget *window)
    {
        return ClosedMark::of(window) && !window->isVisible();
    }
    // Called once when the window closes during the wait.
    std::size_t onClose(std::function<void()> action)
    {
        m_onClose.push_back(std::move(action));
        return m_onClose.size() - 1;
    }
    void dropOnClose(std::size_t id)
    {
        if (id < m_onClose.size())
            m_onClose[id] = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::DeferredDelete) {
            m_deletePending = true;
            setClosed();
            return true;
        }
        if (event->type() == QEvent::Close)
            m_closeSeen = true;
        // A hide that the window system did not cause is a close of ours
        // (a closed window is hidden, and kept or deleted later).
        if (event->type() == QEvent::Hide && !event->spontaneous())
            setClosed();
        return false;
    }

private:
    static constexpr const char *kName = "orlix_modal_hold";
    void setClosed()
    {
        if (m_closed)
            return;
        m_closed = true;
        // Remembered for later waits in the same handler, until it shows again.
        ClosedMark::set(m_window);
        // Actions stay in their slots (dropped by their scopes); each runs once.
        for (std::size_t i = 0; i < m_onClose.size(); ++i)
            if (auto action = std::exchange(m_onClose[i], nullptr))
                action();
    }
    QWidget *m_window;
    const bool m_deleteOnClose;
    int m_depth = 0;
    bool m_closeSeen = false; // asked to close; hidden at the release, it did
    bool m_deletePending = false;
    bool m_closed = false;
    std::vector<std::function<void()>> m_onClose;
};

ModalScope::ModalScope(QWidget *window, std::unique_ptr<ModalHold> extra)
    : m_extraHold(std::move(extra))
{
    if (!window)
        return;
    QWidget *top = window->window();
    m_window = top;
    m_hadWindow = true;
    m_closedBefore = WindowHold::closedBefore(top);
    WindowHold *hold = WindowHold::of(top);
    if (!hold)
        hold = new WindowHold(top);
    hold->acquire();
    m_windowHold = hold;
    if (auto *owner = dynamic_cast<IModalOwner *>(top))
        m_ownerHold = owner->HoldForModal();
}

ModalScope::~ModalScope()
{
    // After a close the document goes only once the handler has returned to
    // the event loop: until then it may still be on the handler's stack.
    if (closed())
        for (std::unique_ptr<ModalHold> *hold : {&m_ownerHold, &m_extraHold})
            if (*hold)
                QMetaObject::invokeMethod(QCoreApplication::instance(),
                                          [h = std::shared_ptr<ModalHold>(std::move(*hold))] {},
                                          Qt::QueuedConnection);
    m_ownerHold.reset();
    m_extraHold.reset();
    if (m_windowHold) {
        for (const std::size_t id : m_actions)
            m_windowHold->dropOnClose(id);
        m_windowHold->release();
    }
}

bool ModalScope::closed() const
{
    if (m_extraHold && m_extraHold->Closing())
        return true;
    if (!m_hadWindow)
        return false;
    if (m_closedBefore || !m_window || !m_windowHold || m_windowHold->closed())
        return true;
    return m_ownerHold && m_ownerHold->Closing();
}

void ModalScope::onClose(std::function<void()> action)
{
    if (m_windowHold)
        m_actions.push_back(m_windowHold->onClose(std::move(action)));
}

void ModalScope::pump(QEventLoop::ProcessEventsFlags flags) const
{
    QCoreApplication::processEvents(flags);
}

void ModalScope::wait(QEventLoop &loop) const
{
    loop.exec();
}

orlix::EventPumpScope ModalScope::serveWaits() const
{
    return orlix::EventPumpScope([this](QEventLoop::ProcessEventsFlags flags) { pump(flags); });
}

int ModalScope::depth(const QWidget *window)
{
    const WindowHold *hold = window ? WindowHold::of(const_cast<QWidget *>(window)) : nullptr;
    return hold ? hold->depth() : 0;
}

namespace {

// The dialogs running under a scope, innermost last.
std::vector<std::pair<const QDialog *, const ModalScope *>> runningDialogs;

} // namespace

int ModalScope::run(QDialog &dialog)
{
    if (closed())
        return QDialog::Rejected;
    // A dialog whose window closes under it closes too; a document closed
    // while its window stays is seen within a tenth of a second.
    const QPointer<QDialog> guard(&dialog);
    const auto closeDialog = [guard] {
        if (guard && guard->isVisible())
            guard->reject();
    };
    onClose(closeDialog);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [this, closeDialog] {
        if (closed())
            closeDialog();
    });
    poll.start(100);
    runningDialogs.emplace_back(&dialog, this);
    const int result = dialog.exec();
    runningDialogs.pop_back();
    return closed() ? int(QDialog::Rejected) : result;
}

int execGuarded(QWidget *window, QDialog &dialog, std::unique_ptr<ModalHold> extra)
{
    ModalScope scope(window, std::move(extra));
    return scope.run(dialog);
}

int execGuarded(QDialog &dialog)
{
    return execGuarded(dialog.parentWidget(), dialog);
}

bool modalDialogOrphaned(const QDialog *dialog)
{
    for (const auto &[running, scope] : runningDialogs)
        if (running == dialog && scope->closed())
            return true;
    return false;
}

#include "common/widgets/modalscope.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// One per held window, whatever the number of nested waits on it: it keeps
// the window's deletion back and notes a close from outside.
class ModalScope::WindowHold : public QObject
{
public:
    explicit WindowHold(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    static WindowHold *of(QWidget *window)
    {
        return window->findChild<WindowHold *>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    }

    void acquire() { ++m_depth; }
    // The last release lets the window go: a deletion asked for meanwhile is
    // asked again, now that the handler is about to return to the event loop.
    void release()
    {
        if (--m_depth > 0)
            return;
        const bool deleteWindow = m_deletePending;
        QWidget *window = m_window;
        // Gone at once, so that the next wait on the window makes a fresh hold.
        delete this;
        if (deleteWindow)
            window->deleteLater();
    }
    bool closed() const { return m_closed; }
    // The window was closed under an earlier wait and has not been shown since.
    static bool closedBefore(const QWidget *window)
    {
        return window->property(kClosedProperty).toBool() && !window->isVisible();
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
        // A hide that the window system did not cause is a close of ours
        // (a closed window is hidden, and kept or deleted later).
        if (event->type() == QEvent::Hide && !event->spontaneous())
            setClosed();
        return false;
    }

private:
    static constexpr const char *kName = "orlix_modal_hold";
    static constexpr const char *kClosedProperty = "orlixClosedUnderModal";
    void setClosed()
    {
        if (m_closed)
            return;
        m_closed = true;
        // Remembered for later waits in the same handler, until it shows again.
        m_window->setProperty(kClosedProperty, true);
        // Actions stay in their slots (dropped by their scopes); each runs once.
        for (std::size_t i = 0; i < m_onClose.size(); ++i)
            if (auto action = std::exchange(m_onClose[i], nullptr))
                action();
    }
    QWidget *m_window;
    int m_depth = 0;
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

namespace {

// The dialogs running under execGuarded, innermost last.
std::vector<std::pair<const QDialog *, const ModalScope *>> runningDialogs;

} // namespace

int execGuarded(QWidget *window, QDialog &dialog, std::unique_ptr<ModalHold> extra)
{
    ModalScope scope(window, std::move(extra));
    if (scope.closed())
        return QDialog::Rejected;
    // A dialog whose window closes under it closes too; a document closed
    // while its window stays is seen within a tenth of a second.
    const QPointer<QDialog> guard(&dialog);
    const auto closeDialog = [guard] {
        if (guard && guard->isVisible())
            guard->reject();
    };
    scope.onClose(closeDialog);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&scope, closeDialog] {
        if (scope.closed())
            closeDialog();
    });
    poll.start(100);
    runningDialogs.emplace_back(&dialog, &scope);
    const int result = dialog.exec();
    runningDialogs.pop_back();
    return scope.closed() ? int(QDialog::Rejected) : result;
}

bool modalDialogOrphaned(const QDialog *dialog)
{
    for (const auto &[running, scope] : runningDialogs)
        if (running == dialog && scope->closed())
            return true;
    return false;
}

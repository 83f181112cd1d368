#pragma once
// The one guard of every nested event loop in a window's handler: a modal
// dialog, box or file dialog, a loop that pumps the message queue between
// steps (playback, a long operation's progress), a wait on a QEventLoop.
// While the guard lasts the window stays alive and so does what it works on
// (a window that implements IModalOwner hands over a hold on its document):
// a close meanwhile only hides the window, its deletion waits until the
// guard is over and the handler has returned to the event loop, and a dialog
// made as the window's child is never destroyed under its own wait. After
// each wait or pump the handler asks whether the window or its document is
// closing; it then stops without touching either. The loops run only through
// a ModalScope (pump(), wait(), run()); PromptService waits through one on
// its parent; dialogs run through execGuarded(); code below the window tiers
// waits through the pump a scope installs (serveWaits()). scripts/check-modal-waits
// keeps the raw forms, and the waits that block the event queue, out of the tree.

#include "platform/base/eventpump.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QDialog;

// What a window hands a modal wait beside itself: it keeps what the window
// works on (its document) alive while it lasts.
class ModalHold
{
public:
    virtual ~ModalHold() = default;
    // True once the window or what it works on is closing, or what it worked
    // on when the hold was taken is gone from it.
    virtual bool Closing() const = 0;
};

// A window whose document can close from outside implements this beside QWidget.
class IModalOwner
{
public:
    virtual std::unique_ptr<ModalHold> HoldForModal() = 0;

protected:
    ~IModalOwner() = default;
};

class ModalScope
{
public:
    // Holds window's top-level window (none for null) for the scope's lifetime,
    // and extra beside the window's own hold (a document the window does not own).
    explicit ModalScope(QWidget *window, std::unique_ptr<ModalHold> extra = nullptr);
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

    // True once the window was closed, hidden from outside, deleted or asked
    // to be, or its owner reports closing: the handler stops here.
    bool closed() const;
    // The held window, null when none was given or it is gone.
    QWidget *window() const { return m_window; }
    // Runs action once when the window closes while this scope lasts.
    void onClose(std::function<void()> action);

    // One pass of the message queue: the one way a handler's loop pumps.
    void pump(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) const;
    // Runs loop until it quits.
    void wait(QEventLoop &loop) const;
    // Serves the waits below the window tiers (the MATLAB link's) through
    // pump() while the returned object lasts; the handler asks closed()
    // after each call that waited.
    [[nodiscard]] orlix::EventPumpScope serveWaits() const;
    // Runs dialog modally: its result, or QDialog::Rejected without showing
    // it when the scope is closed already, and also when it closed while the
    // dialog was up; the dialog is then closed as soon as that is seen (at
    // once for the window's close, within a tenth of a second for its
    // document's).
    int run(QDialog &dialog);

    // The number of scopes holding window now.
    static int depth(const QWidget *window);

private:
    class WindowHold;
    QPointer<QWidget> m_window;
    bool m_hadWindow = false;
    bool m_closedBefore = false;
    std::unique_ptr<ModalHold> m_ownerHold;
    std::unique_ptr<ModalHold> m_extraHold;
    QPointer<WindowHold> m_windowHold;
    std::vector<std::size_t> m_actions;
};

// Runs dialog modally for a handler of window under a ModalScope on it (and
// extra): see ModalScope::run().
int execGuarded(QWidget *window, QDialog &dialog, std::unique_ptr<ModalHold> extra = nullptr);
// The same for a dialog that belongs to the window it was made in (its
// parent's); one made without a parent belongs to no window (the login,
// before any window is up).
int execGuarded(QDialog &dialog);
// True while dialog runs under execGuarded and what it works on has closed:
// a dialog's own buttons ask this before they touch the document.
bool modalDialogOrphaned(const QDialog *dialog);

#pragma once
// The one way a window's handler waits on a modal dialog, box or file dialog.
// While the wait lasts the window stays alive and so does what it works on (a
// window that implements IModalOwner hands over a hold on its document): a
// close meanwhile only hides the window, its deletion waits until the wait is
// over and the handler has returned to the event loop, and a dialog made as
// the window's child is never destroyed under its own exec(). After the wait
// the handler is told whether the window or its document is closing; it then
// stops without touching either. PromptService waits through a ModalScope on
// its parent; dialogs run through execGuarded().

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

// Runs dialog modally for a handler of window: its result, or QDialog::Rejected
// without showing it when window is closing already, and also when window or
// its document (or extra's) closed while it was up; the dialog is then closed
// as soon as that is seen.
int execGuarded(QWidget *window, QDialog &dialog, std::unique_ptr<ModalHold> extra = nullptr);
// True while dialog runs under execGuarded and what it works on has closed:
// a dialog's own buttons ask this before they touch the document.
bool modalDialogOrphaned(const QDialog *dialog);

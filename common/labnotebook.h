#pragma once
// The program's lab notebook as the analysis windows reach it: pictures
// ("Send Screenshot to Lab Notebook", "Paste Frame to Lab Notebook Entry...")
// and cursor values go into the entry that is kept as a blog draft when the
// program closes. The shell registers how the notebook is made, and the first
// LabNotebook() makes it; a window calls
//
//   if (ILabNotebook *notebook = LabNotebook())
//       notebook->SendBitmapToBlog(frameImage);
//
// without knowing the notebook's class. Both calls run on the GUI thread and
// never process pending events, so a caller's loop is not re-entered.

#include <functional>

class QImage;
class QString;

class ILabNotebook
{
public:
    // Shows the notebook and inserts the picture at its caret; the picture is
    // kept as a file in the data directory, which the entry refers to. A
    // picture that cannot be written leaves the entry as it was, silently.
    virtual void SendBitmapToBlog(const QImage &bitmap) = 0;
    // Appends one paragraph holding the text (as text, never as markup) at the
    // end of the entry; the notebook stays hidden when it is.
    virtual void LogEntrySimple(const QString &entry) = 0;

protected:
    ~ILabNotebook() = default;
};

// The registered notebook, made at the first call when a maker is registered;
// null without one (or after it was withdrawn).
ILabNotebook *LabNotebook();
// Whether LabNotebook() would answer one, without making it: the windows'
// notebook commands are enabled by this as the windows open.
bool LabNotebookAvailable();
void SetLabNotebook(ILabNotebook *notebook);
// How the notebook is made at the first LabNotebook() (empty: none); the
// caller keeps what it makes alive until it registers something else.
void SetLabNotebookMaker(std::function<ILabNotebook *()> maker);
// Withdraws the notebook only when it is the registered one.
void WithdrawLabNotebook(ILabNotebook *notebook);

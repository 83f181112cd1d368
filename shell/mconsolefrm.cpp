#include "shell/mconsolefrm.h"

#include "common/widgets/windowplacement.h"

#include "shell/tmainform.h"

#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"

#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/octave/octavelink.h"
#include "platform/octave/octaveserver.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace orlix::com;
using orlix::octave::OctaveLink;
using orlix::octave::OctaveServer;

Tmconsole::Tmconsole(TMainform *owner) : QWidget(owner, Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("mconsole"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Matlab Console"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(false);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->installEventFilter(this);
    layout->addWidget(Memo1);
    FitInPlacementArea(this, QSize(640, 400));
}

void Tmconsole::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    CentreInPlacementArea(this);
    // Octave works in a folder of the user's data: say which, since a file
    // saved under a relative name lands there.
    if (const OctaveLink *link = OctaveServer::linkOf(m_owner->MatlabServer());
        link && !link->workFolder().isEmpty())
        Memo1->appendPlainText(
            tr("Octave works in \"%1\":\nfiles named without a folder are saved and read there.")
                .arg(QDir::toNativeSeparators(link->workFolder())));
    Memo1->appendPlainText(tr("Enter Matlab code after the prompt."));
    appendPrompt();
}

void Tmconsole::appendPrompt()
{
    QTextCursor c = Memo1->textCursor();
    c.movePosition(QTextCursor::End);
    if (!Memo1->toPlainText().endsWith(QLatin1Char('\n')))
        c.insertText(QStringLiteral("\n"));
    c.insertText(QStringLiteral(">"));
    Memo1->setTextCursor(c);
    Memo1->ensureCursorVisible();
    Memo1->viewport()->update();
}

bool Tmconsole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat())
            Memo1KeyUp();
    }
    return QWidget::eventFilter(watched, event);
}

void Tmconsole::Memo1KeyUp()
{
    QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the empty line after the final line break
    const QString last = lines.isEmpty() ? QString() : lines.constLast();
    if (last.startsWith(QLatin1Char('>'))) {
        // The call waits: the console stands meanwhile, and once closed it
        // shows nothing more.
        const ModalScope scope(this);
        const orlix::EventPumpScope serving = scope.serveWaits();
        // Held for the call: the connection may end while it runs.
        const ComPtr<IDispatch> hold(m_owner->MatlabServer());
        IDispatch *server = hold.get();
        QString output;
        HRESULT hr = E_POINTER;
        if (server) {
            // The command passed by reference as a variant.
            Variant command(BStr::fromUtf8(last.mid(1).toStdString()).str());
            VARIANT ref;
            VariantInit(&ref);
            ref.vt = VT_BYREF | VT_VARIANT;
            ref.pvarVal = &command;
            Variant arg = Variant::adopt(ref);
            Variant result;
            hr = callMethod(server, u"Execute", {&arg, 1}, &result);
            arg = Variant();
            if (scope.closed())
                return;
            if (SUCCEEDED(hr)) {
                Variant asText;
                if (SUCCEEDED(VariantChangeType(&asText, &result, 0, VT_BSTR)))
                    output = QString::fromStdString(BStr::copyOf(asText.bstrVal).toUtf8());
            }
        }
        if (FAILED(hr)) {
            const std::u16string why = currentErrorDescription();
            PromptService::messageDlg(server ? QString::fromStdU16String(why)
                                             : tr("Matlab is not connected."),
                                      mtError, {mbOK}, this);
        } else {
            if (output.endsWith(QLatin1Char('\n')))
                output.chop(1);
            QTextCursor c = Memo1->textCursor();
            c.movePosition(QTextCursor::End);
            if (!Memo1->toPlainText().endsWith(QLatin1Char('\n')))
                c.insertText(QStringLiteral("\n"));
            c.insertText(output + QLatin1Char('\n'));
        }
    }
    appendPrompt();
}

bool Tmconsole::event(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_owner->SetActiveWindow(this);
    return QWidget::event(event);
}

void Tmconsole::closeEvent(QCloseEvent *event)
{
    if (m_owner->activeWindow == this)
        m_owner->SetActiveWindow(nullptr);
    if (!m_owner->bAppTerminates)
        m_owner->ReleaseMatlab();
    event->accept();
}

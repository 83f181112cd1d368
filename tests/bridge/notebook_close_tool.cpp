// Closes a lab notebook as the main window's close step does: an entry logged,
// blogging ticked, then UpdateBlog. Prints "posted", or what went wrong (the
// error thrown or the message box shown) and exits with 1.
//   notebook_close <entry title> <log line> [closing]
// With "closing" the notebook is shown, and closed (for good) while the
// bridge holds its post: the bridge signals Orlix.Test.Held on /Orlix/Test
// once the post reaches it, and answers when told Orlix.Test.Answer, which
// is sent once the notebook is hidden. Then "closed" follows once the window
// has gone, which it may only after the post's wait.

#include "common/widgets/promptservice.h"
#include "shell/tlabnotebook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

// Tells the bridge to answer once the window it watches is hidden.
class AnswerOnHide : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !std::exchange(m_sent, true))
            QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
                QStringLiteral("qelwlw.qelwlw"), QStringLiteral("/Orlix/Test"),
                QStringLiteral("Orlix.Test"), QStringLiteral("Answer")));
        return false;
    }

private:
    bool m_sent = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool closing = args.size() == 4 && args[3] == QLatin1String("closing");
    if (args.size() != 3 && !closing)
        return 2;
    QTextStream out(stdout);
    ScriptedPrompts prompts;
    int code = 0;
    auto *notebook = new TLabNotebook;
    AnswerOnHide answer;
    if (closing) {
        notebook->setAttribute(Qt::WA_DeleteOnClose);
        notebook->show();
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/Orlix/Test"),
                                              QStringLiteral("Orlix.Test"), QStringLiteral("Held"),
                                              notebook, SLOT(close()));
        notebook->installEventFilter(&answer);
        // Its deletion, held back during the wait, comes once the handler
        // has returned to the event loop.
        QObject::connect(notebook, &QObject::destroyed, &app, [&] {
            out << "closed\n";
            app.quit();
        });
    }
    // Run from the event loop, as the main window's close handler is.
    QTimer::singleShot(0, &app, [&] {
        const QPointer<TLabNotebook> alive(notebook);
        notebook->LogEntrySimple(args[2]);
        notebook->TeCheckBox1->setChecked(true);
        notebook->Edit2->setText(args[1]);
        try {
            notebook->UpdateBlog();
        } catch (const std::exception &e) {
            out << "error: " << e.what() << '\n';
            code = 1;
        }
        for (const PromptRecord &r : prompts.records()) {
            out << "box: " << r.text << '\n';
            code = 1;
        }
        if (code == 0)
            out << "posted\n";
        if (!closing) {
            delete notebook;
            app.quit();
        } else if (!alive) {
            out << "deleted under the wait\n";
            app.exit(1);
        } else {
            QTimer::singleShot(10000, &app, [&] {
                out << "still open\n";
                app.exit(1);
            });
        }
    });
    const int result = app.exec();
    out.flush();
    return result ? result : code;
}

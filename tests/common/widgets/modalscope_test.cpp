// The guarded modal wait: a window closed (and deleted) from outside while its
// handler waits stays alive until the handler has returned, the wait answers
// as cancelled, a closing window gets no box, and what the window works on
// goes only after the handler.

#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

void processDeferredDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A document stand-in: counts its holds, and closes on demand.
struct FakeDocument
{
    int holds = 0;
    bool closing = false;
    bool destroyedWhileHeld = false;
};

class DocumentWindow : public QWidget, public IModalOwner
{
public:
    explicit DocumentWindow(FakeDocument &doc) : m_doc(doc)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    std::unique_ptr<ModalHold> HoldForModal() override
    {
        struct Hold final : ModalHold
        {
            explicit Hold(FakeDocument &d) : doc(d) { ++doc.holds; }
            ~Hold() override { --doc.holds; }
            bool Closing() const override { return doc.closing; }
            FakeDocument &doc;
        };
        return std::make_unique<Hold>(m_doc);
    }

private:
    FakeDocument &m_doc;
};

struct PromptCase
{
    const char *name;
    // Asks with its window, answered from the script; true when the answer was taken.
    std::function<bool(ScriptedPrompts &, QWidget *)> ask;
};

const PromptCase promptCases[] = {
    {"message box",
     [](ScriptedPrompts &s, QWidget *w) {
         s.answer(mrYes);
         return PromptService::messageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, w) == mrYes;
     }},
    {"input box",
     [](ScriptedPrompts &s, QWidget *w) {
         s.answerText("7");
         QString value = "1";
         return PromptService::inputQuery("Go to Frame", "Enter frame number", value, w);
     }},
    {"open dialog",
     [](ScriptedPrompts &s, QWidget *w) {
         s.answerFile("/tmp/x.qyf");
         QString name;
         return PromptService::openFileDialog("Open", {}, "All (*)", name, w);
     }},
    {"save dialog",
     [](ScriptedPrompts &s, QWidget *w) {
         s.answerFile("/tmp/x.bmp");
         QString name;
         return PromptService::saveFileDialog("Save", {}, "All (*)", name, w);
     }},
    {"colour dialog",
     [](ScriptedPrompts &s, QWidget *w) {
         s.answerColor(0xFF);
         TColor color = 0;
         return PromptService::colorDialog(color, w);
     }},
};

TEST(ModalScope, APromptWhoseWindowClosesMeanwhileAnswersCancelledAndTheWindowOutlivesIt)
{
    for (const PromptCase &c : promptCases) {
        SCOPED_TRACE(c.name);
        FakeDocument doc;
        QPointer<QWidget> window = new DocumentWindow(doc);
        window->show();
        ScriptedPrompts script;
        // Unclosed, the answer is taken.
        EXPECT_TRUE(c.ask(script, window));
        EXPECT_EQ(doc.holds, 0);

        script.whileShown([&](const PromptRecord &) {
            EXPECT_EQ(doc.holds, 1) << "the document is held while the prompt is up";
            window->close();
            processDeferredDeletes();
            EXPECT_TRUE(window) << "the window stands while its handler waits";
        });
        EXPECT_FALSE(c.ask(script, window));
        script.whileShown(nullptr);
        EXPECT_TRUE(window) << "deleted only once the handler is back in the event loop";
        // A closed window's handler gets no further box.
        const std::size_t asked = script.records().size();
        EXPECT_FALSE(c.ask(script, window));
        EXPECT_EQ(script.records().size(), asked);
        processDeferredDeletes();
        EXPECT_FALSE(window);
        EXPECT_EQ(doc.holds, 0);
    }
}

TEST(ModalScope, ADocumentClosedMeanwhileEndsTheWaitAndGoesOnlyAfterTheHandler)
{
    FakeDocument doc;
    DocumentWindow window(doc);
    ScriptedPrompts script;
    script.answer(mrOk);
    script.whileShown([&](const PromptRecord &) { doc.closing = true; });
    EXPECT_EQ(PromptService::messageDlg("Saved.", mtInformation, {mbOK}, &window), mrCancel);
    EXPECT_EQ(doc.holds, 1) << "the hold goes once the event loop runs";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(doc.holds, 0);
    // Still closing: no box at all.
    script.whileShown(nullptr);
    EXPECT_EQ(PromptService::messageDlg("Again", mtInformation, {mbOK}, &window), mrCancel);
    EXPECT_EQ(script.records().size(), 1u);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(doc.holds, 0);
}

TEST(ModalScope, ADialogOfAWindowDeletedUnderItIsClosedNotDestroyed)
{
    for (const bool child : {true, false}) {
        SCOPED_TRACE(child ? "child dialog" : "parentless dialog");
        FakeDocument doc;
        QPointer<QWidget> window = new DocumentWindow(doc);
        window->show();
        QPointer<QDialog> dialog = new QDialog(child ? window.data() : nullptr);
        bool orphanedSeen = false;
        QTimer::singleShot(0, dialog, [&] {
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_FALSE(modalDialogOrphaned(dialog));
            window->close();
            processDeferredDeletes();
            orphanedSeen = modalDialogOrphaned(dialog);
            // The user's OK would come too late: the dialog is closed already.
            if (dialog && dialog->isVisible())
                dialog->accept();
        });
        EXPECT_EQ(execGuarded(window, *dialog), QDialog::Rejected);
        EXPECT_TRUE(orphanedSeen);
        EXPECT_TRUE(window);
        EXPECT_TRUE(dialog);
        EXPECT_EQ(doc.holds, 1);
        if (!child)
            delete dialog.data();
        processDeferredDeletes();
        EXPECT_FALSE(window);
        EXPECT_FALSE(dialog);
        EXPECT_EQ(doc.holds, 0);
    }
}

TEST(ModalScope, ADialogOfAWindowThatStaysGivesItsResultAndAClosedWindowShowsNone)
{
    FakeDocument doc;
    DocumentWindow window(doc);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QDialog dialog(&window);
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    EXPECT_EQ(execGuarded(&window, dialog), QDialog::Accepted);
    EXPECT_EQ(doc.holds, 0);

    doc.closing = true;
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.accept();
    });
    EXPECT_EQ(execGuarded(&window, dialog), QDialog::Rejected);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(doc.holds, 0);
}

TEST(ModalScope, NestedWaitsKeepTheWindowUntilTheOutermostEnds)
{
    FakeDocument doc;
    QPointer<QWidget> window = new DocumentWindow(doc);
    window->show();
    ScriptedPrompts script;
    script.answer(mrOk);
    script.answer(mrOk);
    bool innerCancelled = false;
    script.whileShown([&](const PromptRecord &r) {
        if (r.text != "outer")
            return;
        window->close();
        processDeferredDeletes();
        innerCancelled =
            PromptService::messageDlg("inner", mtInformation, {mbOK}, window) == mrCancel;
        processDeferredDeletes();
        EXPECT_TRUE(window);
    });
    EXPECT_EQ(PromptService::messageDlg("outer", mtInformation, {mbOK}, window), mrCancel);
    EXPECT_TRUE(innerCancelled);
    ASSERT_TRUE(window);
    processDeferredDeletes();
    EXPECT_FALSE(window);
}

// Every nested loop runs through a scope: a pass of the queue, a wait on a
// QEventLoop, a dialog. The window closed inside stands until the scope is
// over, then goes, also when it has events queued at that moment.
TEST(ModalScope, EveryLoopFormKeepsTheWindowUntilTheScopeEndsThenItGoes)
{
    struct Form
    {
        const char *name;
        // Runs a loop of the scope's in which close is called.
        std::function<void(ModalScope &, const std::function<void()> &close)> run;
    };
    const Form forms[] = {
        {"pump",
         [](ModalScope &scope, const std::function<void()> &close) {
             QMetaObject::invokeMethod(qApp, close, Qt::QueuedConnection);
             scope.pump();
         }},
        {"wait",
         [](ModalScope &scope, const std::function<void()> &close) {
             QEventLoop loop;
             QMetaObject::invokeMethod(
                 &loop,
                 [&] {
                     close();
                     loop.quit();
                 },
                 Qt::QueuedConnection);
             scope.wait(loop);
         }},
        {"run",
         [](ModalScope &scope, const std::function<void()> &close) {
             QDialog dialog;
             QTimer::singleShot(0, &dialog, close);
             EXPECT_EQ(scope.run(dialog), QDialog::Rejected);
             EXPECT_FALSE(dialog.isVisible());
         }},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        FakeDocument doc;
        QPointer<QWidget> window = new DocumentWindow(doc);
        window->show();
        {
            ModalScope scope(window);
            EXPECT_EQ(ModalScope::depth(window), 1);
            form.run(scope, [&] {
                window->close();
                processDeferredDeletes();
            });
            EXPECT_TRUE(scope.closed());
            EXPECT_TRUE(window) << "the window stands while the scope lasts";
            EXPECT_EQ(doc.holds, 1);
            // Something still queued for the window when the scope ends.
            QCoreApplication::postEvent(window, new QEvent(QEvent::User));
        }
        EXPECT_TRUE(window) << "deleted only once the handler is back in the event loop";
        processDeferredDeletes();
        EXPECT_FALSE(window);
        EXPECT_EQ(doc.holds, 0);
    }
}

// The real boxes and dialogs, as the user sees them: one whose window closes
// while it is up closes too, and its answer is that of a cancel.
TEST(ModalScope, ARealBoxOrDialogClosesWithItsWindow)
{
    const struct
    {
        const char *name;
        std::function<bool(QWidget *)> ask; // true when answered as accepted
    } prompts[] = {
        {"message box",
         [](QWidget *w) {
             return PromptService::messageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, w) !=
                    mrCancel;
         }},
        {"input box",
         [](QWidget *w) {
             QString value = "1";
             return PromptService::inputQuery("Go to Frame", "Enter frame number", value, w);
         }},
        {"open dialog",
         [](QWidget *w) {
             QString name;
             return PromptService::openFileDialog("Open", {}, "All (*)", name, w);
         }},
        {"save dialog",
         [](QWidget *w) {
             QString name;
             return PromptService::saveFileDialog("Save", {}, "All (*)", name, w);
         }},
        {"colour dialog",
         [](QWidget *w) {
             TColor color = 0;
             return PromptService::colorDialog(color, w);
         }},
    };
    ScriptedPrompts script;
    script.showDialogs(true);
    for (const auto &prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        FakeDocument doc;
        QPointer<QWidget> window = new DocumentWindow(doc);
        window->show();
        QPointer<QWidget> shown;
        bool came = false, stayed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!came) {
                shown = QApplication::activeModalWidget();
                came = shown;
                if (came)
                    window->close();
                return;
            }
            if (!shown)
                return;
            // Still up after the close: pressed as a user would, then failed.
            if (shown->isVisible()) {
                stayed = true;
                if (auto *d = qobject_cast<QDialog *>(shown.data()))
                    d->accept();
            }
        });
        poll.start(10);
        EXPECT_FALSE(prompt.ask(window));
        poll.stop();
        EXPECT_TRUE(came) << "the box came up";
        EXPECT_FALSE(stayed) << "it stayed up after its window closed";
        processDeferredDeletes();
        EXPECT_FALSE(window);
    }
    EXPECT_TRUE(script.records().empty());
}

} // namespace

/*
 * Checks the prompt service in two modes. While a ScriptedPrompts object lives, message boxes,
 * input boxes, file dialogs and colour dialogs are not shown: each call is recorded with its kind,
 * type, caption, text, default text and buttons, and answered from the script's queue in order.
 * Without a script, the real Qt dialogs run. Those tests reach into each dialog through a
 * zero-delay single-shot timer, which fires inside the dialog's own modal loop.
 */
#include "common/widgets/captionfit.h"
#include "common/widgets/promptservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(PromptService, MessageBoxesAreRecordedAndAnsweredFromTheScript)
{
    ScriptedPrompts script;
    // Queued answers are taken first in, first out: the first message box gets mrNo, the second
    // mrYes.
    script.answer(mrNo);
    script.answer(mrYes);

    EXPECT_EQ(PromptService::messageDlg("Open it?", mtInformation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(PromptService::messageDlg("Close anyway?", mtConfirmation, {mbYes, mbNo}), mrYes);
    // Nothing queued: answered as if closed with Escape.
    EXPECT_EQ(PromptService::messageDlg("Failed.", mtError, {mbOK}), mrOk);
    // With an empty queue the answer depends on the buttons. Only OK gives mrOk, a set holding
    // Cancel gives mrCancel, and Yes/No without Cancel gives mrNo.
    EXPECT_EQ(PromptService::messageDlg("Save?", mtWarning, {mbYes, mbNo, mbCancel}), mrCancel);
    EXPECT_EQ(PromptService::messageDlg("Go on?", mtWarning, {mbYes, mbNo}), mrNo);
    // showMessage is recorded like a message box, with type mtCustom and the program's name as
    // caption.
    PromptService::showMessage("Done");
    // A title given replaces the kind's.
    PromptService::messageDlg("Titled", mtInformation, {mbOK}, nullptr, "My title");

    const auto &r = script.records();
    // All seven calls are recorded, including those answered with an empty queue and the
    // showMessage call.
    ASSERT_EQ(r.size(), 7u);
    struct
    {
        TMsgDlgType type;
        const char *caption;
        const char *text;
    } expected[] = {
        {mtInformation, "Information", "Open it?"},
        {mtConfirmation, "Confirm", "Close anyway?"},
        {mtError, "Error", "Failed."},
        {mtWarning, "Warning", "Save?"},
        {mtWarning, "Warning", "Go on?"},
        {mtCustom, "Orlix", "Done"},
        {mtInformation, "My title", "Titled"},
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].kind, PromptKind::Message);
        EXPECT_EQ(r[i].type, expected[i].type) << i;
        EXPECT_EQ(r[i].caption, expected[i].caption) << i;
        EXPECT_EQ(r[i].text, expected[i].text) << i;
    }
    EXPECT_EQ(r[0].buttons, (TMsgDlgButtons{mbYes, mbNo}));
}

TEST(PromptService, InputBoxesAndDialogs)
{
    ScriptedPrompts script;
    // The queue mixes answer kinds and is consumed across prompt types in call order. "12" goes to
    // inputQuery, the cancel to inputBox, the file to the open dialog, the second cancel to the
    // save dialog, and the colour to the first colorDialog.
    script.answerText("12");
    script.cancel();
    script.answerFile("/tmp/a.qyf");
    script.cancel();
    script.answerColor(0x00FF00);

    QString value = "1";
    EXPECT_TRUE(PromptService::inputQuery("Go to Frame", "Enter Frame Index", value));
    EXPECT_EQ(value, "12");
    // A cancelled inputBox returns its default text.
    EXPECT_EQ(PromptService::inputBox("FF/BB delay", "Enter delay in ms (0 to 1000)", "20"), "20");

    QString file;
    EXPECT_TRUE(PromptService::openFileDialog("Open", "/data", "Data files (*.qyf)", file));
    EXPECT_EQ(file, "/tmp/a.qyf");
    // A cancelled file dialog returns false and leaves the output string as it was.
    EXPECT_FALSE(PromptService::saveFileDialog("Save", "/data/x.tif", "TIFF (*.tif)", file));
    EXPECT_EQ(file, "/tmp/a.qyf");

    TColor color = 0;
    EXPECT_TRUE(PromptService::colorDialog(color));
    EXPECT_EQ(color, 0x00FF00u);
    // The queue is empty: a dialog is cancelled and leaves the colour alone.
    EXPECT_FALSE(PromptService::colorDialog(color));
    EXPECT_EQ(color, 0x00FF00u);

    const auto &r = script.records();
    // The colour dialog answered with an empty queue is recorded too, as the sixth record.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].kind, PromptKind::Input);
    EXPECT_EQ(r[0].caption, "Go to Frame");
    EXPECT_EQ(r[0].text, "Enter Frame Index");
    // defaultText holds the value as it stood before the answer replaced it.
    EXPECT_EQ(r[0].defaultText, "1");
    EXPECT_EQ(r[1].defaultText, "20");
    EXPECT_EQ(r[2].kind, PromptKind::OpenFile);
    // For file dialogs, defaultText records the starting directory.
    EXPECT_EQ(r[2].defaultText, "/data");
    EXPECT_EQ(r[3].kind, PromptKind::SaveFile);
    EXPECT_EQ(r[4].kind, PromptKind::Color);
}

TEST(PromptService, ScriptsNest)
{
    ScriptedPrompts outer;
    {
        ScriptedPrompts inner;
        inner.answer(mrYes);
        EXPECT_EQ(PromptService::messageDlg("inner", mtConfirmation, {mbYes, mbNo}), mrYes);
        EXPECT_EQ(inner.records().size(), 1u);
    }
    // Once the inner script is destroyed, prompts go to the outer one again. The inner prompt
    // never reached it.
    PromptService::messageDlg("outer", mtError, {mbOK});
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].text, "outer");
}

TEST(PromptService, RealMessageBoxShowsTheClassLibraryButtons)
{
    // Without a script the real box runs; press its "&No" from inside its loop.
    QStringList captions;
    QString title;
    // A zero-delay timer fires only once the box's modal loop is running, so the box is the active
    // modal widget. A failed ASSERT in the lambda returns from the lambda, not from the test.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        // Captions are collected before clicking, because the click closes the box.
        for (QAbstractButton *b : box->buttons())
            captions << b->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "&No")
                b->click();
    });
    EXPECT_EQ(PromptService::messageDlg("Open it?", mtConfirmation, {mbYes, mbNo, mbCancel}), mrNo);
    EXPECT_EQ(title, "Confirm");
    // Sorted so the check does not depend on the order in which the box lays out its buttons.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"&No", "&Yes", "Cancel"}));

    // A short message under a longer caption: the box fits the caption.
    int width = 0;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        width = box->width();
        box->close();
    });
    PromptService::messageDlg("Saved.", mtInformation, {mbOK}, nullptr,
                              QStringLiteral("The file of the movie"));
    // Even for a short message, the box is at least as wide as CaptionWidth reports for its title.
    EXPECT_GE(width, CaptionWidth(QStringLiteral("The file of the movie")));
}

// The input box is as wide as its caption (a saved file's name) needs: the
// title bar shows it whole.
TEST(PromptService, RealInputBoxFitsItsCaption)
{
    const QString caption = QStringLiteral("Save ws1.QYF");
    int width = 0;
    QString title;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        width = box->width();
        title = box->windowTitle();
        box->close();
    });
    QString value = QStringLiteral("Workspace 1");
    // Closing the box counts as cancelling: inputQuery returns false and the value keeps its text.
    EXPECT_FALSE(PromptService::inputQuery(caption, QStringLiteral("Comments"), value));
    EXPECT_EQ(title, caption);
    EXPECT_GE(width, CaptionWidth(caption));
    EXPECT_EQ(value, QStringLiteral("Workspace 1"));
}

// Names and texts from files, folders, scripts, the cloud and outside clients
// reach the boxes as they are: each box shows them literally, never as markup.
TEST(PromptService, RealBoxesShowNamesAsPlainText)
{
    // Texts holding tags, entities and a plain name. Each must come back unchanged from the box.
    const QString texts[] = {
        QStringLiteral("File <h1><font color=red>INJECTED <a href=\"https://x.example\">click "
                       "here.qyf is already opened in Orlix."),
        QStringLiteral("<b>bold</b> & <i>italic</i>"),
        QStringLiteral("a &amp; b &lt;tag&gt;"),
        QStringLiteral("<qt><img src=\"/etc/passwd\"></qt>"),
        QStringLiteral("plain name.qyf"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The format starts as AutoText, so a box never reached by the timer fails the PlainText
        // check.
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            format = box->textFormat();
            shown = box->text();
            box->close();
        });
        PromptService::messageDlg(text, mtError, {mbOK});
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, text);

        QList<std::pair<Qt::TextFormat, QString>> labels;
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // Only non-empty labels are kept. The prompt text must be the single one, shown as
            // plain text.
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    labels.append({label->textFormat(), label->text()});
            box->close();
        });
        QString value = QStringLiteral("x");
        PromptService::inputQuery(QStringLiteral("Rename"), text, value);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first, Qt::PlainText);
        EXPECT_EQ(labels[0].second, text);
    }
}

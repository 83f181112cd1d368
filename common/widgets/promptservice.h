#pragma once
// The one way the program talks to the user in a modal box: message boxes with
// the class library's kinds, buttons, titles and results; input boxes; file
// and colour dialogs. Tests install a ScriptedPrompts object, which answers
// every prompt from a queue and records what was asked, without a modal loop.
//
// A prompt given its window waits through a ModalScope on it: the window and
// its document outlive the wait, a window that is closing gets no box at all,
// and a box or dialog whose window or document closes while it is up closes
// with it and answers as cancelled (mrCancel, false) whatever was pressed.
// Window handlers therefore always pass their window.

#include "common/jov21.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

class QPrinter;
class QWidget;

enum TMsgDlgType : std::uint8_t {
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

enum TMsgDlgBtn : std::uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};

// A set of buttons: TMsgDlgButtons{mbYes, mbNo}.
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (const TMsgDlgBtn b : buttons)
            m_bits |= 1u << b;
    }
    constexpr bool contains(TMsgDlgBtn b) const { return (m_bits & (1u << b)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
    std::uint32_t m_bits = 0;
};

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrOK = mrOk,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

enum class PromptKind { Message, Input, OpenFile, SaveFile, Color, PrinterSetup };

// What a prompt asked. For file dialogs text holds the filter and
// defaultText the initial folder or file; for input boxes text is the prompt.
struct PromptRecord
{
    PromptKind kind = PromptKind::Message;
    TMsgDlgType type = mtCustom;
    QString caption;
    QString text;
    TMsgDlgButtons buttons;
    QString defaultText;
};

class ScriptedPrompts
{
public:
    // Installs itself for the prompts that follow; the destructor restores the
    // previous script (or the real dialogs).
    ScriptedPrompts();
    ~ScriptedPrompts();
    ScriptedPrompts(const ScriptedPrompts &) = delete;
    ScriptedPrompts &operator=(const ScriptedPrompts &) = delete;

    // Queue the next answers. A message box takes a modal result; an input box
    // or dialog takes a text, files or a colour, or is cancelled. A prompt with
    // no answer queued is answered as if closed with Escape (the message box's
    // cancel button, a cancelled dialog).
    void answer(TModalResult result);
    void answerText(const QString &text);
    void answerFile(const QString &fileName);
    void answerFiles(const QStringList &fileNames);
    void answerColor(TColor color);
    void cancel();
    // Runs while each following prompt is up (as if from the prompt's own
    // event loop), before its answer is taken.
    void whileShown(std::function<void(const PromptRecord &)> action)
    {
        m_whileShown = std::move(action);
    }

    // While set, the prompts come up as the real boxes and dialogs, for a
    // test that drives them as a user would; they are not recorded.
    void showDialogs(bool shown) { m_showDialogs = shown; }
    bool showsDialogs() const { return m_showDialogs; }

    const std::vector<PromptRecord> &records() const { return m_records; }
    std::size_t pendingAnswers() const { return m_answers.size(); }

private:
    friend class PromptService;
    struct Answer
    {
        int modalResult = mrNone;
        bool accepted = false;
        QString text;
        QStringList files;
        TColor color = 0;
    };
    bool take(const PromptRecord &record, Answer &answer);

    std::deque<Answer> m_answers;
    std::vector<PromptRecord> m_records;
    std::function<void(const PromptRecord &)> m_whileShown;
    ScriptedPrompts *m_previous = nullptr;
    bool m_showDialogs = false;
};

class PromptService
{
public:
    // The class library's message dialog: title "Warning", "Error",
    // "Information", "Confirm" or, for mtCustom, the application's title;
    // a title given takes their place.
    static int messageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons,
                          QWidget *parent = nullptr, const QString &title = {});
    // A plain box with OK titled with the application's title.
    static void showMessage(const QString &message, QWidget *parent = nullptr);
    // The application's default exception handler box: the application's
    // title, the error icon, OK; a full stop is added when the text lacks one.
    static void showException(const QString &message, QWidget *parent = nullptr);

    // value holds the default and receives the text; false when cancelled.
    static bool inputQuery(const QString &caption, const QString &prompt, QString &value,
                           QWidget *parent = nullptr);
    // The text, or the default when cancelled.
    static QString inputBox(const QString &caption, const QString &prompt,
                            const QString &defaultText, QWidget *parent = nullptr);

    // filter in Qt's form ("Data files (*.qyf);;All files (*)").
    static bool openFileDialog(const QString &caption, const QString &initial,
                               const QString &filter, QString &fileName, QWidget *parent = nullptr);
    static bool openFilesDialog(const QString &caption, const QString &initial,
                                const QString &filter, QStringList &fileNames,
                                QWidget *parent = nullptr);
    static bool saveFileDialog(const QString &caption, const QString &initial,
                               const QString &filter, QString &fileName, QWidget *parent = nullptr);
    static bool colorDialog(TColor &color, QWidget *parent = nullptr);
    // The printer setup dialog over printer (printer, paper, orientation);
    // false when cancelled. A script answers it with a modal result.
    static bool printerSetupDialog(QPrinter &printer, QWidget *parent = nullptr);

    static QString messageTitle(TMsgDlgType type);

private:
    // A file dialog answered by the installed script: the files, none when cancelled.
    static QStringList scriptedFiles(PromptKind kind, const QString &caption,
                                     const QString &initial, const QString &filter);
};

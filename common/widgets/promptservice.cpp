#include "common/widgets/promptservice.h"

#include "common/colorconv.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/modalscope.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

ScriptedPrompts *currentScript = nullptr;

// The installed script, unless it lets the real boxes and dialogs come up.
ScriptedPrompts *script()
{
    return currentScript && !currentScript->showsDialogs() ? currentScript : nullptr;
}

// A file dialog as the class library's functions make it, run under scope:
// the chosen files, none when cancelled or closed with its window.
QStringList runFileDialog(ModalScope &scope, QWidget *parent, const QString &caption,
                          const QString &initial, const QString &filter, QFileDialog::FileMode mode,
                          QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(parent, caption, initial, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (scope.run(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

struct ButtonInfo
{
    TMsgDlgBtn button;
    const char *caption;
    TModalResult result;
};

// The class library's order, captions and results.
constexpr ButtonInfo buttonTable[] = {
    {mbYes, "&Yes", mrYes},
    {mbNo, "&No", mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel},
    {mbAbort, "&Abort", mrAbort},
    {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore},
    {mbAll, "&All", mrAll},
    {mbNoToAll, "N&o to All", mrNoToAll},
    {mbYesToAll, "Yes to &All", mrYesToAll},
    {mbHelp, "&Help", mrHelp},
    {mbClose, "&Close", mrClose},
};

TModalResult resultOf(TMsgDlgBtn b)
{
    for (const ButtonInfo &info : buttonTable)
        if (info.button == b)
            return info.result;
    return mrNone;
}

// Escape presses Cancel, else No, else OK (the first button when none is there).
TModalResult escapeResult(TMsgDlgButtons buttons)
{
    for (const TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (buttons.contains(b))
            return resultOf(b);
    for (const ButtonInfo &info : buttonTable)
        if (buttons.contains(info.button))
            return info.result;
    return mrCancel;
}

QString applicationTitle()
{
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

int runMessageBox(const PromptRecord &record, QWidget *parent, ModalScope &scope)
{
    QMessageBox box(iconOf(record.type), record.caption, record.text, QMessageBox::NoButton,
                    parent);
    // Messages carry names and texts from files, folders, scripts and clients:
    // shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // A short message still gets a box wide enough for its whole caption.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    std::vector<std::pair<QAbstractButton *, TModalResult>> mapping;
    for (const ButtonInfo &info : buttonTable) {
        if (!record.buttons.contains(info.button))
            continue;
        QPushButton *b = box.addButton(QString::fromLatin1(info.caption), QMessageBox::ActionRole);
        mapping.emplace_back(b, info.result);
        if (info.result == escapeResult(record.buttons))
            box.setEscapeButton(b);
    }
    // The default button is OK, else Yes, else the first one.
    for (const TModalResult wanted : {mrOk, mrYes}) {
        auto it = std::find_if(mapping.begin(), mapping.end(),
                               [wanted](const auto &m) { return m.second == wanted; });
        if (it != mapping.end()) {
            box.setDefaultButton(static_cast<QPushButton *>(it->first));
            break;
        }
    }
    scope.run(box);
    for (const auto &[button, result] : mapping)
        if (box.clickedButton() == button)
            return result;
    return escapeResult(record.buttons);
}

} // namespace

ScriptedPrompts::ScriptedPrompts() : m_previous(std::exchange(currentScript, this)) {}

ScriptedPrompts::~ScriptedPrompts()
{
    currentScript = m_previous;
}

void ScriptedPrompts::answer(TModalResult result)
{
    Answer a;
    a.modalResult = result;
    a.accepted = result != mrCancel;
    m_answers.push_back(a);
}

void ScriptedPrompts::answerText(const QString &text)
{
    Answer a;
    a.modalResult = mrOk;
    a.accepted = true;
    a.text = text;
    m_answers.push_back(a);
}

void ScriptedPrompts::answerFile(const QString &fileName)
{
    answerFiles({fileName});
}

void ScriptedPrompts::answerFiles(const QStringList &fileNames)
{
    Answer a;
    a.modalResult = mrOk;
    a.accepted = true;
    a.files = fileNames;
    a.text = fileNames.value(0);
    m_answers.push_back(a);
}

void ScriptedPrompts::answerColor(TColor color)
{
    Answer a;
    a.modalResult = mrOk;
    a.accepted = true;
    a.color = color;
    m_answers.push_back(a);
}

void ScriptedPrompts::cancel()
{
    Answer a;
    a.modalResult = mrCancel;
    m_answers.push_back(a);
}

bool ScriptedPrompts::take(const PromptRecord &record, Answer &answer)
{
    m_records.push_back(record);
    if (m_whileShown)
        m_whileShown(record);
    if (m_answers.empty())
        return false;
    answer = m_answers.front();
    m_answers.pop_front();
    return true;
}

QString PromptService::messageTitle(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    default:
        return applicationTitle();
    }
}

int PromptService::messageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons,
                              QWidget *parent, const QString &title)
{
    PromptRecord record{PromptKind::Message, type, title.isEmpty() ? messageTitle(type) : title,
                        message, buttons, {}};
    ModalScope scope(parent);
    if (scope.closed())
        return mrCancel;
    int result = escapeResult(buttons);
    if (ScriptedPrompts *prompts = script()) {
        ScriptedPrompts::Answer a;
        if (prompts->take(record, a))
            result = a.modalResult;
    } else {
        result = runMessageBox(record, parent, scope);
    }
    return scope.closed() ? int(mrCancel) : result;
}

void PromptService::showMessage(const QString &message, QWidget *parent)
{
    messageDlg(message, mtCustom, {mbOK}, parent);
}

void PromptService::showException(const QString &message, QWidget *parent)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    PromptRecord record{PromptKind::Message, mtError, applicationTitle(), text, {mbOK}, {}};
    ModalScope scope(parent);
    if (scope.closed())
        return;
    if (ScriptedPrompts *prompts = script()) {
        ScriptedPrompts::Answer a;
        prompts->take(record, a);
        return;
    }
    runMessageBox(record, parent, scope);
}

bool PromptService::inputQuery(const QString &caption, const QString &prompt, QString &value,
                               QWidget *parent)
{
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    bool ok = false;
    QString text;
    if (ScriptedPrompts *prompts = script()) {
        ScriptedPrompts::Answer a;
        const PromptRecord record{PromptKind::Input, mtCustom, caption, prompt,
                                  {mbOK, mbCancel},  value};
        ok = prompts->take(record, a) && a.accepted;
        text = a.text;
    } else {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        for (QLabel *label : dialog.findChildren<QLabel *>())
            label->setTextFormat(Qt::PlainText);
        dialog.setTextValue(value);
        // Wide enough for the whole caption (a file's name) in the title bar.
        const QSize hint = dialog.sizeHint();
        dialog.resize(WidthForCaption(&dialog, hint.width()), hint.height());
        ok = scope.run(dialog) == QDialog::Accepted;
        text = dialog.textValue();
    }
    if (!ok || scope.closed())
        return false;
    value = text;
    return true;
}

QString PromptService::inputBox(const QString &caption, const QString &prompt,
                                const QString &defaultText, QWidget *parent)
{
    QString value = defaultText;
    return inputQuery(caption, prompt, value, parent) ? value : defaultText;
}

QStringList PromptService::scriptedFiles(PromptKind kind, const QString &caption,
                                         const QString &initial, const QString &filter)
{
    ScriptedPrompts::Answer a;
    const PromptRecord record{kind, mtCustom, caption, filter, {}, initial};
    if (!script()->take(record, a) || !a.accepted)
        return {};
    return a.files;
}

bool PromptService::openFileDialog(const QString &caption, const QString &initial,
                                   const QString &filter, QString &fileName, QWidget *parent)
{
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    const QStringList chosen =
        script() ? scriptedFiles(PromptKind::OpenFile, caption, initial, filter)
                 : runFileDialog(scope, parent, caption, initial, filter, QFileDialog::ExistingFile,
                                 QFileDialog::AcceptOpen);
    if (scope.closed())
        return false;
    if (chosen.value(0).isEmpty())
        return false;
    fileName = chosen.front();
    return true;
}

bool PromptService::openFilesDialog(const QString &caption, const QString &initial,
                                    const QString &filter, QStringList &fileNames, QWidget *parent)
{
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    const QStringList chosen =
        script() ? scriptedFiles(PromptKind::OpenFile, caption, initial, filter)
                 : runFileDialog(scope, parent, caption, initial, filter,
                                 QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    if (scope.closed())
        return false;
    if (chosen.isEmpty())
        return false;
    fileNames = chosen;
    return true;
}

bool PromptService::saveFileDialog(const QString &caption, const QString &initial,
                                   const QString &filter, QString &fileName, QWidget *parent)
{
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    const QStringList chosen = script()
                                   ? scriptedFiles(PromptKind::SaveFile, caption, initial, filter)
                                   : runFileDialog(scope, parent, caption, initial, filter,
                                                   QFileDialog::AnyFile, QFileDialog::AcceptSave);
    if (scope.closed())
        return false;
    if (chosen.value(0).isEmpty())
        return false;
    fileName = chosen.front();
    return true;
}

bool PromptService::printerSetupDialog(QPrinter &printer, QWidget *parent)
{
    const QString caption = QObject::tr("Printer Setup");
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    if (ScriptedPrompts *prompts = script()) {
        ScriptedPrompts::Answer a;
        const PromptRecord record{PromptKind::PrinterSetup, mtCustom, caption, QString(), {}, {}};
        return prompts->take(record, a) && a.accepted && !scope.closed();
    }
    // The dialog chooses the printer and its paper and prints nothing itself,
    // so page range, collation and print-to-file are hidden.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(caption);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    return scope.run(dialog) == QDialog::Accepted;
}

bool PromptService::colorDialog(TColor &color, QWidget *parent)
{
    ModalScope scope(parent);
    if (scope.closed())
        return false;
    if (ScriptedPrompts *prompts = script()) {
        ScriptedPrompts::Answer a;
        const PromptRecord record{PromptKind::Color, mtCustom, QString(), QString(), {}, {}};
        if (!prompts->take(record, a) || !a.accepted || scope.closed())
            return false;
        color = a.color;
        return true;
    }
    QColorDialog dialog(toQColor(color), parent);
    if (scope.run(dialog) != QDialog::Accepted)
        return false;
    color = fromQColor(dialog.selectedColor());
    return true;
}

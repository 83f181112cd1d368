/*
 * Helpers shared by the small dialogs: channel lists keyed by channel index, file names for the
 * save dialogs, a bitmap save, and the error and frame-delay boxes.
 */
#include "viewer/dialogs/dialogsupport.h"

#include "common/bmpfile.h"
#include "common/convert.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "datafile/tjovfile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

QFont DialogFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    return font;
}

void FillChannelList(QComboBox *list, const TJovFile &file)
{
    list->clear();
    for (int c = 0; c < ScanningChCount; ++c)
        if (file.GetScanningChsEnabled(c))
            list->addItem(file.GetScanningChsName(c), c);
}

void SelectChannel(QComboBox *list, int chIndex)
{
    const int i = list->findData(chIndex);
    // A channel that is not listed selects the first entry, or nothing (-1) when the list is
    // empty.
    list->setCurrentIndex(i >= 0 ? i : (list->count() > 0 ? 0 : -1));
}

int SelectedChannel(const QComboBox *list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

void SaveBitmapAs(const QImage &bitmap, const QString &title, const QString &filter,
                  QString fileName, QWidget *parent, const std::function<bool()> &writeNow)
{
    // fileName is both the dialog's start and its answer; Cancel, or writeNow returning false,
    // ends here without writing.
    if (!PromptService::saveFileDialog(title, fileName, filter, fileName, parent) ||
        (writeNow && !writeNow()))
        return;
    QString error;
    // A chosen name without a suffix gets ".BMP"; a failed write shows the error text from
    // SaveBitmapFile.
    if (!SaveBitmapFile(bitmap, WithDefaultExtension(fileName, QStringLiteral("BMP")), &error))
        PromptService::showException(error, parent);
}

void ShowDialogError(const QString &text, QWidget *parent)
{
    PromptService::messageDlg(text, mtError, {mbOK}, parent);
}

void AskFrameDelay(int &frameDelay, QWidget *parent)
{
    QString text = QString::number(frameDelay);
    if (!PromptService::inputQuery(QStringLiteral("FF/BB delay"),
                                   QStringLiteral("Enter delay in ms (0 to 1000)"), text, parent))
        return;
    // Text that is not an integer, or a value outside 0..1000, leaves frameDelay unchanged; "250"
    // sets it to 250.
    const std::optional<std::int32_t> delay = tryStrToInt(text);
    if (delay && *delay >= 0 && *delay <= 1000)
        frameDelay = *delay;
}

QString WithExtension(const QString &fileName, const QString &extension)
{
    const QFileInfo info(fileName);
    // A workspace's name ("Workspace 1") has no folder: its files start in
    // the data directory, not in the process's working folder.
    const QDir folder =
        fileName.contains(QLatin1Char('/')) ? info.dir() : QDir(Orlixu::DataDirectory());
    // completeBaseName drops only the last suffix: "a/run.x.qyf" with ".BMP" becomes
    // "a/run.x.BMP".
    return folder.filePath(info.completeBaseName() + extension);
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    // "scan" becomes "scan.BMP"; "scan.bmp" is kept as it is.
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QLatin1Char('.') + extension
                                                  : fileName;
}

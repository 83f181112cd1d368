/*
 * Helpers that the viewer's dialogs share: their font, a channel list whose entries carry channel
 * numbers, and an error box.
 */
#include "viewer/dialogsupport.h"

#include "common/widgets/promptservice.h"
#include "datafile/tjovfile.h"

#include <QApplication>
#include <QComboBox>

QFont DialogFont()
{
    QFont font = QApplication::font();
    // A pixel size, so the text height in pixels is the same at any screen DPI.
    font.setPixelSize(13);
    return font;
}

void FillChannelList(QComboBox *list, const TJovFile &file)
{
    list->clear();
    // For example, with channels 0 and 2 enabled, the list gets two entries with data 0 and 2.
    for (int c = 0; c < ScanningChCount; ++c)
        if (file.GetScanningChsEnabled(c))
            list->addItem(file.GetScanningChsName(c), c);
}

void SelectChannel(QComboBox *list, int chIndex)
{
    const int i = list->findData(chIndex);
    // A channel not in the list falls back to the first entry, or to no selection when the list is
    // empty.
    list->setCurrentIndex(i >= 0 ? i : (list->count() > 0 ? 0 : -1));
}

int SelectedChannel(const QComboBox *list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

void ShowDialogError(const QString &text, QWidget *parent)
{
    PromptService::messageDlg(text, mtError, {mbOK}, parent);
}

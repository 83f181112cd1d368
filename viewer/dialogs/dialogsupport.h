#pragma once
// What the small option and frame-operation dialogs share: their font, the
// channel lists that carry each entry's channel index, and the error box.

#include <QFont>

#include <functional>

class QComboBox;
class QImage;
class QString;
class QWidget;
class TJovFile;

// The dialogs' face: the desktop's sans-serif at 13 pixels.
QFont DialogFont();

// Clears the list and adds the name of every enabled imaging channel 0..3 of
// the document, in channel order, each with its channel index as data.
void FillChannelList(QComboBox *list, const TJovFile &file);
// Selects the entry of channel chIndex, the first entry when it is not listed.
void SelectChannel(QComboBox *list, int chIndex);
// The channel index of the selected entry, -1 when none is selected.
int SelectedChannel(const QComboBox *list);


// The save dialogs' names: the file name with another extension (".BMP"),
// in the data directory for a name without a folder (a workspace's), and a
// chosen name given the default extension ("BMP") when it has none.
QString WithExtension(const QString &fileName, const QString &extension);
QString WithDefaultExtension(const QString &fileName, const QString &extension);

// A window's "save as bitmap" command: asks under title (filter: the dialog's
// file types), starting from fileName, then writes bitmap as a BMP file,
// "BMP" added to a name without extension; a failed write shows its box.
// writeNow, when given, is asked once the dialog is answered: false (the
// window closed meanwhile) writes nothing.
void SaveBitmapAs(const QImage &bitmap, const QString &title, const QString &filter,
                  QString fileName, QWidget *parent, const std::function<bool()> &writeNow = {});

// The error box with an OK button.
void ShowDialogError(const QString &text, QWidget *parent);

// The "FF/BB delay" box of the playback windows: an integer 0 .. 1000 typed
// there becomes frameDelay; anything else (or Cancel) changes nothing.
void AskFrameDelay(int &frameDelay, QWidget *parent);


#pragma once
// TStatDlg: statistics of a rectangle of one frame of one channel (average,
// maximum and minimum with their positions), computed in the dialog. The
// viewer's "Area Stats" tool calls Initialize and shows it modally. Made at
// its first use.

#include "common/geometry.h"
#include "common/madeatfirstuse.h"
#include "common/widgets/elidedlabel.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TJovFile;

class TStatDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TStatDlg(QWidget *parent = nullptr);

    void Initialize(TJovFile *ampFile, std::int32_t framenumber, int channelnumber,
                    const TRect &areaRC);
    // Reads the four edits and shows the statistics, or an error box and
    // leaves the edits as typed; false after an error box.
    bool UpdateArea();

    TJovFile *fMPFile = nullptr;
    int fchIndex = 0;
    std::int32_t fFrameIndex = 0;

    ElidedLabel *Label6 = nullptr; // the channel's name
    // Left, Top, Right, "Botton".
    std::array<QLineEdit *, 4> MaskEdits{};
    QToolButton *SpeedButton1 = nullptr;
    QLabel *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label15 = nullptr,
           *Label17 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    // Also forgets the document.
    void done(int result) override;
};

// The program's one dialog: the shell sets how it is made, and its first
// command's Get() makes it; kept hidden between uses.
extern MadeAtFirstUse<TStatDlg> StatDlg;

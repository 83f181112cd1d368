#pragma once
// TExportROIDlg: sends the pixels of every ROI of a viewer to MATLAB, one
// n x 2 matrix [x y] per ROI named base name + "_" + its number. Made by the
// viewer for each use and shown modally; it closes after "Export" whatever
// happened.

#include "common/widgets/elidedlabel.h"

#include <QDialog>

#include <functional>

class IDispatch;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TROIList;
class TViewer;

// Sends ROI i (0-based) as baseName_(i + 1) into the workspace, in list
// order; stops at the first failure, whose message it returns (empty when
// every ROI was sent). The arrays sent before a failure stay. Each transfer
// waits; once closed() answers true after one, nothing more is read or sent.
QString ExportROIMasks(IDispatch *matlab, const TROIList &rois, const QString &baseName,
                       const QString &workspace, const std::function<bool()> &closed = {});

class TExportROIDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TExportROIDlg(QWidget *parent = nullptr);

    // Stores the viewer whose ROIs are exported and selects "base".
    void InitGUI(TViewer *aViewer);
    void Edit3Change();
    // "Export": starts MATLAB when there is no connection, sends the masks,
    // then closes the dialog with OK.
    void BitBtn1Click();
    // The workspace the selected entry names: "workspace" is the global one.
    QString SelectedWorkspace() const;

    TViewer *viewer = nullptr;
    QLineEdit *Edit3 = nullptr;
    ElidedLabel *Label6 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
};

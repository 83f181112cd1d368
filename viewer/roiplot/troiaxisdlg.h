#pragma once
// "Axes": the visible range and tick counts of a ROI plot, typed by the user.
// OK checks every value and names the last one that is wrong; the plot is
// changed only when all are right (its previous view is stored first).

#include <QDialog>

class QPushButton;
class QSpinBox;
class QTabWidget;
class TROIFrm;

class TROIAxisDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TROIAxisDlg(TROIFrm *plot);

    // Fills the edits from the plot.
    void FormShow();
    // The checks; on success the plot takes the values and the dialog closes with OK.
    void BitBtn1Click();
    // The message of the last failing check, empty when all pass.
    QString CheckValues() const;

    TROIFrm *ROIfrm = nullptr;
    QTabWidget *PageControl1 = nullptr; // " X-Axis", " Y-Axis "
    QSpinBox *fromFrameEdit = nullptr, *toFrameEdit = nullptr, *cXTicksEdit = nullptr;
    QSpinBox *FromYEdit = nullptr, *ToYEdit = nullptr, *cYTicksEdit = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

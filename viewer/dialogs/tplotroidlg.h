#pragma once
// "Plot ROI": which ROI to plot and over which frames, or only to create a
// new ROI. The viewer fills and reads it and reports its own messages. One
// dialog serves the whole program (the shell registers how it is made, and
// the first use makes it), so its tick box keeps its state from one use to
// the next.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

class TPlotROIDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TPlotROIDlg(QWidget *parent = nullptr);

    // Enables both frame edits exactly when the box is not ticked.
    void CheckBox1Click();

    QComboBox *ComboBox1 = nullptr; // "Index of ROI": "1" .. "n"
    QCheckBox *CheckBox1 = nullptr; // "Create ROI but do not plot"
    QSpinBox *SpinEdit1 = nullptr;  // "Plot From Frame"
    QSpinBox *SpinEdit2 = nullptr;  // "To Frame"
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

protected:
    // Each show places the dialog in the middle of the desktop.
    void showEvent(QShowEvent *event) override;
};

// The registered dialog, made at the first call when a maker is registered;
// null without one.
TPlotROIDlg *PlotROIDlg();
// Registers the dialog (null: none). The caller keeps it alive until exit.
void SetPlotROIDlg(TPlotROIDlg *dialog);
// How the dialog is made at the first PlotROIDlg() (empty: none); the caller
// keeps what it makes alive until it registers something else.
void SetPlotROIDlgMaker(std::function<TPlotROIDlg *()> maker);

#pragma once
// The file recovery dialog: shows what survives in a damaged data file, lets
// the user confirm or re-enter the acquisition settings that cannot be
// derived, checks them against the data found and writes a new property set
// (see datafile/filerecovery.h for how the file is replaced). Created hidden
// at its first use and reused; each showing starts over from the file.

#include "datafile/filerecovery.h"

#include <QDialog>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TFilerecovdlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFilerecovdlg(QWidget *parent = nullptr);
    ~TFilerecovdlg() override;

    // Starts over from damagedFile and shows the dialog modally; mrOk when
    // "Start Recovery" wrote (or tried to write) the file, else mrCancel.
    // window: the window whose handler waits on it.
    int ShowModal(QWidget *window = nullptr);

    QString damagedFile;
    // The file was recovered: imaging data was found and the new file written.
    bool bRecoverySuccess = false;

    // Read-only views.
    int AnalogChsCount() const { return m_rec.r.AnalogChsCount(); }
    double FrameDuration() const { return m_rec.FrameDuration(); }
    const TRecoveryRecord &record() const { return m_rec.r; }
    TRecoveryRecord &record() { return m_rec.r; }

    // The controls, for tests and for the dialog's own layout.
    QPlainTextEdit *report = nullptr;
    QTabWidget *pages = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QProgressBar *progress = nullptr;
    // "Standard"
    QComboBox *scanModeBox = nullptr;
    QComboBox *triggerBox = nullptr;
    QRadioButton *galvoButton = nullptr;
    QRadioButton *resonantButton = nullptr;
    QSpinBox *pixelClockEdit = nullptr;
    QCheckBox *symmetricBox = nullptr;
    QSpinBox *widthEdit = nullptr;
    QSpinBox *heightEdit = nullptr;
    QSpinBox *zSpanEdit = nullptr;
    // "Imaging Chs"
    QComboBox *imagingChBox = nullptr;
    QCheckBox *imagingEnabledBox = nullptr;
    QLineEdit *imagingNameEdit = nullptr;
    QComboBox *intensityBox = nullptr;
    QComboBox *colorSchemeBox = nullptr;
    QPushButton *saturationButton = nullptr;
    // "Analog Chs"
    QComboBox *analogChBox = nullptr;
    QCheckBox *analogEnabledBox = nullptr;
    QLineEdit *analogNameEdit = nullptr;
    QComboBox *analogRangeBox = nullptr;
    QLineEdit *unitEdit = nullptr;
    QComboBox *prefixBox = nullptr;
    QLineEdit *convFactorEdit = nullptr;
    QLabel *convFactorUnit = nullptr;
    QLineEdit *offsetEdit = nullptr;
    QLabel *offsetUnit = nullptr;
    QLineEdit *frequencyEdit = nullptr;
    // "Stack" and "Fast Stack"
    QSpinBox *stackSectionsEdit = nullptr;
    QLineEdit *stackZEdit = nullptr;
    QSpinBox *stackAveragingEdit = nullptr;
    QSpinBox *stackRepeatEdit = nullptr;
    QSpinBox *fastSectionsEdit = nullptr;
    QLineEdit *fastZEdit = nullptr;
    QSpinBox *fastRepeatEdit = nullptr;
    // "Behavioral Cam"
    QComboBox *cameraBox = nullptr;

    // The red "?" beside an entry; empty once the user edited the entry.
    QLabel *markOf(QWidget *entry) const;

protected:
    // Cancel, Escape and the window's close; refused while the file is written.
    void reject() override;

private:
    void buildPages();
    QWidget *row(QWidget *entry, QWidget *after = nullptr);
    void touched(QWidget *entry);
    void Load();
    void FillControls();
    void ScanModeChanged();
    void ScanningKindChanged();
    void ImagingChannelChanged();
    void AnalogChannelChanged();
    void UpdateUnitLabels();
    void StartRecovery();

    TFileRecovery m_rec;
    bool bLoading = false;
    bool m_writing = false;
    struct Mark
    {
        QWidget *entry;
        QLabel *mark;
        QWidget *row;
    };
    std::vector<Mark> m_marks;
    QWidget *rowOf(QWidget *entry) const;
};

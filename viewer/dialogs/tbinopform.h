#pragma once
// TBinOpForm: the tool window that writes Result = gain1 x Frame 1 + gain2 x
// Frame 2 into a frame of a workspace. At most one exists: Open makes it only
// while the host's binary-operation flag is clear and sets the flag; closing
// clears it and frees the window. Its lists are filled once, at creation;
// each entry keeps its document's id and finds the document again through the
// open-documents list at every use, so a document closed meanwhile reads as
// absent.

#include <QWidget>

#include <cstdint>

class IViewerHost;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TJovFile;

class TBinOpForm : public QWidget
{
    Q_OBJECT
public:
    // The viewer's "Binary Frame Operations..." command: shows a new window
    // unless one is open; null then.
    static TBinOpForm *Open(IViewerHost &host);

    TBinOpForm(IViewerHost &host, QWidget *parent = nullptr);

    void ComboBox1Change();
    void ComboBox2Change();
    void TrackBar1Change();
    void TrackBar2Change();
    void SpeedButton1Click(); // "Create Result Frame"
    void BitBtn2Click();      // "Update Result Frame"
    void BitBtn1Click();      // "Close"

    std::int32_t resultFrameIndex = -1;

    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr;
    QComboBox *ComboBox4 = nullptr, *ComboBox5 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QSlider *TrackBar1 = nullptr, *TrackBar2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QLabel *Label9 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QGroupBox *createFrameGroup(const QString &title, QComboBox *&file, QComboBox *&channel,
                                QSpinBox *&frame, QSlider *&gain, QLineEdit *&gainEdit);
    // The document of a list's selected entry, null when it is no longer open.
    TJovFile *Selected(const QComboBox *list) const;
    void FillChannels(const QComboBox *file, QComboBox *channels, QSpinBox *frame);
    bool FramesCompatible(const TJovFile *d1, const TJovFile *d2) const;

    IViewerHost &m_host;
};

#pragma once
// TFRETWindow: the ratio of two imaging channels of the document behind one
// viewer, frame by frame (acceptor over donor after background subtraction and
// median filtering), through a false-colour scale with its colour bar, over an
// averaged background image when asked. It plays the frames, reports a frame's
// ratio range and writes the ratio movie, the frame as a bitmap, the frame into
// the lab notebook and all frames as a floating-point result file. One window
// lives for the program's run; a viewer's "FRET Window..." binds it to that
// viewer, and a closing viewer unbinds it. The arithmetic is FRETRatio's.

#include "common/lookuptable.h"
#include "common/madeatfirstuse.h"
#include "common/widgets/modalscope.h"
#include "datafile/avimovie.h"
#include "viewer/tcommandlist.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class ToolStrip;
class TJovFile;
class TViewer;

class TFRETWindow : public QWidget, public IModalOwner
{
    Q_OBJECT

public:
    explicit TFRETWindow(QWidget *parent = nullptr);
    ~TFRETWindow() override;

    // Binds the window to aViewer and shows its document's frame 0.
    void AssignViewer(TViewer *aViewer);
    // The bound viewer; null when none is bound or it has closed.
    TViewer *Viewer() const;
    // A closing viewer lets the window go (the window then does nothing).
    void ViewerClosed(const TViewer *aViewer);
    // A modal wait in a handler keeps the bound viewer and its document; it
    // ends as closed when the window loses that viewer meanwhile.
    std::unique_ptr<ModalHold> HoldForModal() override;

    int CurrentFrameIndex() const { return fCurrentFrameIndex; }
    // Taken only with a viewer and 0 <= v < frame count.
    void SetCurrentFrameIndex(int v);
    double MinFRETValue() const { return fminFRETValue; }
    double MaxFRETValue() const { return fmaxFRETValue; }
    // Taken only when 0 < x < 5.
    void SetMinFRETValue(double x);
    void SetMaxFRETValue(double x);
    double Zoom() const { return fZoom; }
    int FrameDelay() const { return frameDelay; }
    QRect DisplayArea() const { return displayArea; }
    const QImage &OffscreenBitmap() const { return offscreenBitmap; }
    const std::vector<double> &RatioData() const { return ratioData; }
    const std::vector<std::int16_t> &BackgroundData() const { return backgroundData; }
    const TLookupTable &LookupTable() const { return lookupTable; }

    // Where the result file goes once written: the file manager opens it and
    // refreshes its list (the shell sets these; unset, nothing happens).
    std::function<bool(const QString &)> openDataFile;
    std::function<void()> updateFileView;

    // ---- commands ----
    void NextFrameClick();
    void PrevFrameClick();
    void FirstFrameClick();
    void LastFrameClick();
    void GoToFrameClick();
    void DelayClick();
    void FastForwardClick();
    void FastReverseClick();
    void StopClick();
    void IncreaseZoom();
    void DecreaseZoom();
    void FRETStatsClick();
    void MakeAVIMovieClick();
    void SaveScreenAsBitmapClick();
    void PasteToNotebookClick();
    void MakeQYFDataFileClick();

    // Recomputes and renders the current frame, and repaints.
    void Redraw();
    // The ratio of frame f into ratioData; false (ratioData unchanged) when no
    // ratio can be computed.
    bool ComputeRatio(int f);
    // Frame f rendered into image (R, G, B rows of the frame's size).
    void RenderRatio(int f, QImage &image);
    void AverageBackground();

    // Controls, named as the window's handlers know them.
    QMenuBar *MenuBar = nullptr;
    ToolStrip *TeToolBar1 = nullptr, *TeToolBar2 = nullptr;
    // "BB", "B", "Stop", "F", "FF".
    QToolButton *OpenDataFileButton = nullptr, *TeSpeedButton2 = nullptr,
                *newWorkspaceButton = nullptr, *TeSpeedButton1 = nullptr,
                *TeSpeedButton3 = nullptr;
    QSlider *TeTrackBar1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QComboBox *TeComboBox1 = nullptr, *TeComboBox2 = nullptr, *TeComboBox3 = nullptr,
              *TeComboBox4 = nullptr, *colorSchemeComboBox = nullptr;
    QSpinBox *TeSpinEdit3 = nullptr, *TeSpinEdit1 = nullptr, *TeSpinEdit2 = nullptr;
    QLineEdit *TeSEdit3 = nullptr, *TeSEdit4 = nullptr;
    QToolButton *TeSpinButton3Up = nullptr, *TeSpinButton3Down = nullptr,
                *TeSpinButton4Up = nullptr, *TeSpinButton4Down = nullptr;
    QPushButton *ButtonColor3 = nullptr, *ButtonColor4 = nullptr;
    QCheckBox *TeCheckBox2 = nullptr;
    QWidget *PaintBox1 = nullptr, *BottomPanel = nullptr;
    QLabel *Label1 = nullptr, *StatusLabel1 = nullptr, *Label3 = nullptr, *Label5 = nullptr;

    // The menu commands, for a check that each one a user can click is built.
    const TCommandList &Commands() const { return m_commands; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class FrameSource;
    void CreateMenus();
    void CreateToolBars();
    void CreatePages();
    void CreateBottomPanel();
    void LayoutDisplay();
    int PagesTop() const;
    void SetLeastSize();
    void PlaceControls();
    void PaintColorBar();
    TJovFile *Document() const;
    int FrameCount() const;
    // A loop runs only while this holds: a viewer is bound and the window shows.
    bool CanRun() const;
    // The playback loop of button, stepping by step until it fails.
    void RunLoop(QToolButton *button, int step);
    void SpinScale(QLineEdit *edit, double delta);
    void ScaleTextChanged(QLineEdit *edit);
    void ColorButtonClick(QPushButton *button);
    void SetButtonColor(QPushButton *button, TColor color);
    void colorSchemeComboBoxClick(int index);
    void colorSchemeComboBoxChange();
    void BackgroundChanged();
    void WriteAVI(const QString &fileName, int from, int to, int rate);
    // Writes the frames until Cancel or the viewer's close (written: how many
    // the file holds); false after the error box when the file failed.
    bool WriteRatioFile(const QString &fileName, int &written);
    // The first line of what is told of a movie or file that a Cancel or the
    // viewer's close cut short.
    QString CutShortText(const QString &what) const;
    // The frame's samples of channel c (width x height of them, short frames padded).
    const std::int16_t *Samples(int f, int c, std::vector<std::int16_t> &scratch) const;

    TCommandList m_commands;
    double fZoom = 1.0;
    int fCurrentFrameIndex = 0;
    QRect displayArea;
    std::vector<double> ratioData;
    std::vector<std::int16_t> filteredDonorData, filteredAcceptorData, backgroundData;
    QImage offscreenBitmap;
    bool fbAssigningChannel = false;
    TLookupTable lookupTable;
    int frameDelay = 20;
    double fminFRETValue = 1.0, fmaxFRETValue = 2.0;
    QPointer<TViewer> viewer;
    std::vector<std::uint8_t> m_rgb;
};

// The program's one FRET window: none until it is first asked for.
extern MadeAtFirstUse<TFRETWindow> FRETWindow;
// The program sets how its FRET window is made; TheFRETWindow() makes it at
// the first call and returns it from then on (null without a maker).
void SetFRETWindowMaker(std::function<TFRETWindow *()> maker);
TFRETWindow *TheFRETWindow();

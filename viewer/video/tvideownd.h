#pragma once
// TVideoWnd: the behaviour video that a data file holds beside its images,
// one 8-bit grey frame at a time, unscaled. It steps and plays through the
// frames, follows a synchronised viewer and the document's episode, saves a
// frame as a bitmap or sends it to the lab notebook, and exports frame ranges
// as an AVI movie or as matrices to MATLAB.
//
// A closed video window hides, reports its close to the file manager
// (WM_CLOSEORLIXWINDOW with its window id) unless its document closes or the
// program ends, and from then on never touches its document; it stays hidden
// until the program's main window goes.

#include "common/orlixmessages.h"
#include "common/widgets/modalscope.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/iorlixwindow.h"
#include "viewer/tcommandlist.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class IJovFileWindowFactory;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QSlider;
class QToolButton;
class ToolStrip;
class TJovFile;

class TVideoWnd : public QWidget,
    public IJovFileWindow,
    public IOrlixWindow,
    public IModalOwner
{
    Q_OBJECT

public:
    explicit TVideoWnd(IJovFileWindowFactory *ui = nullptr, QWidget *parent = nullptr);
    ~TVideoWnd() override;

    // Binds the window to its document; once, before it shows. wndIndex is
    // the window's 1-based place in the document's list of video windows.
    void InitVideoWnd(TJovFile *aJovFile, int wndIndex);

    // ---- IJovFileWindow ----
    void SetCurrentFrameIndex(std::int32_t) override {}
    // Follows the document to an episode and a video frame (both from 0); a
    // frame out of range keeps the picture and stores the index.
    void SetEpisodeAndFrameIndice(std::int32_t newepisodeIndex,
                                  std::int32_t newframeIndex) override;
    void SelectEpisode(std::int32_t) override {}
    void Close() override { close(); }

    // ---- IModalOwner: a modal wait in a handler keeps the window and its document ----
    std::unique_ptr<ModalHold> HoldForModal() override;

    // ---- IOrlixWindow ----
    TJovFile *Document() const override { return jovFile; }

    // ---- properties ----
    int CurrentEpisodeIndex() const;
    std::int32_t FrameIndex() const { return fFrameIndex; }
    void SetFrameIndex(std::int32_t v);
    bool LockTrackBar() const { return fLockTrackBar; }
    void SetLockTrackBar(bool value);
    // The video's frame count; 0 without an open video stream.
    std::int32_t VideoFrameCount() const;
    int FrameDelay() const { return frameDelay; }
    bool Closing() const { return bClosing; }
    orlix::WindowId WindowId() const { return m_windowId; }
    const QImage &FrameBitmap() const { return frameBitmap; }

    // ---- routines and handlers ----
    void LoadFrame(std::int32_t i);
    void ResetTrackBar();
    void NextScreen1Click();
    void PrevScreen1Click();
    void GotoFrame1Click();
    void CustomItem5Click();    // fast forward
    void CustomItem6Click();    // stop
    void CustomItem7Click();    // fast reverse
    void CustomItem8Click();    // FF/BB delay
    void TeSpeedButton4Click(); // replay
    void SendScreenshottoLabNotebook1Click();
    void SaveScreenAsBitmap1Click();
    void CustomItem2Click(); // AVI export
    void CustomItem3Click(); // MATLAB export
    void ExportFramesToMatlab(int first, int last, const QString &baseName, int firstNumber,
                              const QString &workspace);
    void TeTrackBar1Change();
    void TeTrackBar1MouseDown();
    void TeTrackBar1MouseUp();
    void ComboBox1Change();

    // ---- controls (tests reach them) ----
    QMenuBar *MenuBar() const { return m_menuBar; }
    QAction *Command(const QString &caption) const { return m_commands.find(caption); }
    QSlider *TrackBar() const { return TeTrackBar1; }
    QComboBox *EpisodeBox() const { return ComboBox1; }
    QLabel *FrameLabel() const { return Label1; }
    QLabel *RateLabel() const { return Label2; }
    QWidget *PaintBox() const { return PaintBox1; }
    QToolButton *FastForwardButton() const { return TeSpeedButton3; }
    QToolButton *FastReverseButton() const { return OpenDataFileButton; }
    QToolButton *ReplayButton() const { return TeSpeedButton4; }

    // The menu commands, for a check that each one a user can click is built.
    const TCommandList &Commands() const { return m_commands; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateMenus();
    void CreateControls();
    QToolButton *speedButton(const QString &caption, const char *name, bool toggles);
    // Paints the buffer into frameBitmap through the grey palette.
    void UpdateBitmap();
    void PaintFrame();
    // A playback loop: press button, step with next until it answers -1, the
    // button is released or the window closes.
    void RunLoop(QToolButton *button, std::int32_t (TVideoWnd::*next)() const);
    std::int32_t NextForward() const;
    std::int32_t NextReverse() const;
    std::int32_t NextReplay() const;
    void SetTrackBarPosition(int position);

    IJovFileWindowFactory *m_ui;
    orlix::WindowId m_windowId = 0;
    bool m_closePosted = false;

    bool bChangingEpisode = false;
    bool bLoaded = false;
    std::array<std::array<std::uint8_t, 3>, 256> pixelValues{};
    bool bLockTrackBar = false;
    bool fLockTrackBar = false;
    bool bClosing = false;
    int frameDelay = 20;
    QImage frameBitmap;
    std::vector<std::uint8_t> pFrameArray;
    std::int32_t fFrameIndex = 0;
    TJovFile *jovFile = nullptr;

    QMenuBar *m_menuBar = nullptr;
    ToolStrip *TeToolBar1 = nullptr, *TeToolBar2 = nullptr;
    QToolButton *OpenDataFileButton = nullptr, *TeSpeedButton2 = nullptr, *TeSpeedButton4 = nullptr,
                *newWorkspaceButton = nullptr, *TeSpeedButton1 = nullptr, *TeSpeedButton3 = nullptr;
    QSlider *TeTrackBar1 = nullptr;
    QFrame *TePanel1 = nullptr, *TePanel2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QWidget *PaintBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    TCommandList m_commands;
    QAction *NextScreen1 = nullptr, *PrevScreen1 = nullptr, *GotoFrame1 = nullptr,
            *CustomItem5 = nullptr, *CustomItem6 = nullptr, *CustomItem7 = nullptr,
            *CustomItem8 = nullptr, *SendScreenshot = nullptr, *SaveScreenAsBitmap1 = nullptr,
            *CustomItem2 = nullptr, *CustomItem3 = nullptr;
};

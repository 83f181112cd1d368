#pragma once
// Windows, error boxes and message boxes without widgets for the tests of the
// document and its list: they record what was asked of them.

#include "datafile/ifilelistprompts.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tqyfproperties.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class RecordingWindow : public IJovFileWindow
{
public:
    void SetCurrentFrameIndex(std::int32_t frame) override { shownFrames.push_back(frame); }
    void SetEpisodeAndFrameIndice(std::int32_t, std::int32_t) override {}
    void SelectEpisode(std::int32_t) override {}
    void Close() override { closed = true; }
    void SetCaption(const QString &text) override { caption = text; }
    bool closed = false;
    QString caption;
    std::vector<std::int32_t> shownFrames;
};

class RecordingUi : public IJovFileWindowFactory, public IFileListPrompts
{
public:
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t) override { return make(); }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return make(); }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return make(); }
    bool AppTerminates() const override { return false; }
    void ShowErrorBox(const QString &text) override { errorBoxes << text; }
    void ShowInformationBox(const QString &text) override { infoBoxes << text; }
    void DocumentOpened(TJovFile &) override { ++liveDocuments; }
    void DocumentDestroyed(TJovFile &) override { --liveDocuments; }

    std::vector<std::unique_ptr<RecordingWindow>> windows;
    QStringList errorBoxes;
    QStringList infoBoxes;
    int liveDocuments = 0;

private:
    IJovFileWindow *make()
    {
        windows.push_back(std::make_unique<RecordingWindow>());
        return windows.back().get();
    }
};

// A one-channel data file of frames width x height frames; sample i of frame
// f is (f * 7 + i) mod 4096.
inline void writeDataFile(const QString &path, TQYFProperties props, int frames)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
    ASSERT_EQ(props.WriteProperties(*set, "tester"), S_OK);
    std::vector<std::int16_t> samples;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < props.fFrameWidth * props.fFrameHeight; ++i)
            samples.push_back(std::int16_t((f * 7 + i) % 4096));
    if (props.fScanningChsEnabled[0]) {
        ASSERT_EQ(QYFWriteStream(*root, QYFImagingStreamName(0), QYFEncodeSamples(samples)), S_OK);
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

inline TQYFProperties movieOf(int width, int height)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = width;
    p.fFrameHeight = height;
    p.fScanningChsEnabled[0] = true;
    return p;
}

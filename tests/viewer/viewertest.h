#pragma once
// The fixture of the viewer tests: data files written on the fly, documents
// opened through a window factory that makes real viewers and recording
// oscilloscope and video windows, and the file manager's close handling.

#include "common/iprogress.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/tjovfile.h"
#include "testsupport.h"
#include "viewer/image/tviewer.h"
#include "viewer/torlixwindowfactory.h"
#include "viewerfixtures.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace orlix::test {

// An oscilloscope or video window that records the frames it was sent.
class RecordingWindow : public IJovFileWindow
{
public:
    void SetCurrentFrameIndex(std::int32_t) override {}
    void SetEpisodeAndFrameIndice(std::int32_t episode, std::int32_t frame) override
    {
        received.push_back({episode, frame});
    }
    void SelectEpisode(std::int32_t) override {}
    void Close() override {}
    std::vector<std::pair<int, int>> received;
};

class TestWindowFactory : public TOrlixWindowFactory
{
public:
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return make(scopes); }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return make(videos); }
    void DocumentDestroyed(TJovFile &) override { ++destroyedDocuments; }
    std::vector<std::unique_ptr<RecordingWindow>> scopes, videos;
    int destroyedDocuments = 0;

private:
    static IJovFileWindow *make(std::vector<std::unique_ptr<RecordingWindow>> &list)
    {
        list.push_back(std::make_unique<RecordingWindow>());
        return list.back().get();
    }
};

// The document's viewers, by their number.
inline std::vector<TViewer *> viewersOf(const TJovFile *doc)
{
    std::vector<TViewer *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc && !v->Closing())
            found.push_back(v);
    std::sort(found.begin(), found.end(),
              [](TViewer *a, TViewer *b) { return a->viewerNumber < b->viewerNumber; });
    return found;
}

inline void processPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The caption of every entry of a menu; a submenu by its title, a separator as "-".
inline QStringList captions(const QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

inline QMenu *submenu(const QWidget *owner, const QString &title)
{
    for (QMenu *m : owner->findChildren<QMenu *>())
        if (m->title() == title)
            return m;
    return nullptr;
}

inline QAction *command(const QWidget *owner, const QString &caption)
{
    for (QMenu *m : owner->findChildren<QMenu *>())
        for (QAction *a : m->actions())
            if (a->text() == caption)
                return a;
    return nullptr;
}

// Where the thumb of bar stands at value, in the bar's coordinates: the point
// a user clicks to reach that value.
inline QPoint thumbCentre(const QSlider *bar, int value)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.tickPosition = bar->tickPosition();
    opt.tickInterval = bar->tickInterval();
    // As QSlider sets it: an upright bar has its minimum at the bottom.
    opt.upsideDown = bar->orientation() == Qt::Horizontal ? bar->invertedAppearance()
                                                          : !bar->invertedAppearance();
    opt.sliderPosition = value;
    opt.sliderValue = value;
    return bar->style()
        ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar)
        .center();
}

// Pixel (x, y) of a 24-bit image as 0x00BBGGRR.
inline TColor pixel(const QImage &image, int x, int y)
{
    const std::uint8_t *p = image.constScanLine(y) + 3 * x;
    return TColor(p[0]) << 16 | TColor(p[1]) << 8 | p[2];
}

// Answers dialog once it shows modally: sets it up, then OK or Cancel.
template <typename T> void AnswerDialog(T *dialog, std::function<void(T &)> setUp, bool ok = true)
{
    auto *poll = new QTimer(dialog);
    poll->setObjectName(QStringLiteral("answerDialog"));
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, setUp, ok, poll] {
        if (!dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (setUp)
            setUp(*dialog);
        ok ? dialog->accept() : dialog->reject();
    });
    poll->start();
}

// Drops the answers queued for a dialog that was never shown.
inline void DropAnswers(QObject *dialog)
{
    for (QTimer *poll : dialog->findChildren<QTimer *>(QStringLiteral("answerDialog")))
        delete poll;
}

// The progress window as the exports see it; does `step` at every count.
class ScriptedProgress : public IProgress
{
public:
    ScriptedProgress() { SetProgressForm(this); }
    ~ScriptedProgress() override { SetProgressForm(nullptr); }
    void InitProgress(int) override { cancelled = false; }
    void SetFilename(const QString &) override {}
    void SetMaxCount(int) override {}
    void SetCurrentCount(int count) override
    {
        if (step)
            step(count);
    }
    bool Cancelled() const override { return cancelled; }
    void ShowProgress() override
    {
        ++shows;
        visible = true;
    }
    void HideProgress() override { visible = false; }
    bool cancelled = false;
    int shows = 0;
    bool visible = false;
    std::function<void(int)> step;
};

class ViewerTest : public testing::Test
{
protected:
    ~ViewerTest() override
    {
        std::vector<QPointer<TViewer>> viewers;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TViewer *>(w))
                viewers.emplace_back(v);
        for (const QPointer<TViewer> &v : viewers)
            delete v.data();
        processPostedEvents();
    }
    TJovFile *open(const ViewerFile &spec = {})
    {
        EXPECT_TRUE(writeViewerFile(path, spec));
        docs.documents.push_back(MakeJovFilePtr(TJovFile::CreateFromFile(path, ui)));
        EXPECT_TRUE(docs.documents.back()->OpenedOK());
        return docs.documents.back().get();
    }
    TViewer *firstViewer(const TJovFile *doc)
    {
        const auto v = viewersOf(doc);
        return v.empty() ? nullptr : v.front();
    }
    template <typename T> T *child(TViewer *v, const char *name)
    {
        T *c = v->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    ScratchDir dir;
    QString path = dir.file("data.qyf");
    TestWindowFactory ui;
    CloseReceiver docs;
};

} // namespace orlix::test

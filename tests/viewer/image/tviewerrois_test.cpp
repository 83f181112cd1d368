// The viewer's ROI commands through real events: the double click and its
// popup, the Shift+digit moves, the plot dialog, the ROI file and detection.

#include "tests/viewer/mousetest.h"

#include "common/floatformat.h"
#include "common/widgets/promptservice.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"
#include "viewer/dialogs/tdetectroidlg.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>

using namespace orlix::test;

namespace {

// Runs answer on a dialog each time it shows, then closes it with OK or Cancel.
class AnswerOnShow : public QObject
{
public:
    AnswerOnShow(QDialog &dlg, std::function<bool()> answer)
        : m_dlg(dlg), m_answer(std::move(answer))
    {
        dlg.installEventFilter(this);
    }
    ~AnswerOnShow() override { m_dlg.removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            ++shows;
            QTimer::singleShot(0, &m_dlg, [this] { m_answer() ? m_dlg.accept() : m_dlg.reject(); });
        }
        return false;
    }

private:
    QDialog &m_dlg;
    std::function<bool()> m_answer;
};

QAction *item(const QMenu *menu, const char *caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String(caption))
            return a;
    return nullptr;
}

QAction *roisItem(TViewer *v, const char *caption)
{
    for (const QMenu *m : v->findChildren<QMenu *>())
        if (QAction *a = item(m, caption))
            return a;
    return nullptr;
}

void releaseKey(TViewer *v, int key, quint32 scanCode, const QString &text, bool repeat = false)
{
    QKeyEvent e(QEvent::KeyRelease, key, Qt::ShiftModifier, scanCode, 0, 0, text, repeat);
    QApplication::sendEvent(v, &e);
}

class ROICommandsTest : public MouseTest
{
protected:
    TViewer *viewerWithROI(ViewerFile spec = {})
    {
        spec.width = 40;
        spec.height = 30;
        TViewer *v = shown(spec, 1);
        v->ROIList.AddRectangularROI(0, TRect{10, 10, 19, 19}, 0xFF);
        v->UpdateROIMenu();
        return v;
    }
    ScriptedPrompts prompts;
};

} // namespace

TEST_F(ROICommandsTest, DoubleClickSelectsAndOpensThePopup)
{
    TViewer *v = viewerWithROI();
    QTest::mouseDClick(v->PictureArea(), Qt::LeftButton, {}, at(v, 0, 12, 12));
    EXPECT_EQ(v->ROIList.SelectedROIIndex(), 0);
    EXPECT_TRUE(v->PopupMenu2->isVisible());
    // Every item works but the move item, a hint at its keys.
    const QString hint = QStringLiteral("Move ROI (Shift + 1,2,3, or 4 keys)");
    for (QAction *a : v->PopupMenu2->actions())
        EXPECT_EQ(a->isEnabled(), a->text() != hint) << a->text().toStdString();
    ASSERT_NE(item(v->PopupMenu2, "Move ROI (Shift + 1,2,3, or 4 keys)"), nullptr);
    v->PopupMenu2->hide();

    // Outside every ROI: no selection, no popup.
    QTest::mouseDClick(v->PictureArea(), Qt::LeftButton, {}, at(v, 0, 30, 25));
    EXPECT_EQ(v->ROIList.SelectedROIIndex(), -1);
    EXPECT_FALSE(v->PopupMenu2->isVisible());
}

TEST_F(ROICommandsTest, ShiftDigitsMoveTheSelectedROI)
{
    TViewer *v = viewerWithROI();
    const auto left = [v] { return v->ROIList.GetROIs(0)->ROIRect().left; };
    const auto top = [v] { return v->ROIList.GetROIs(0)->ROIRect().top; };
    releaseKey(v, Qt::Key_1, 0, QStringLiteral("1")); // no selection: nothing
    EXPECT_EQ(left(), 10);
    v->ROIList.SetSelectedROIIndex(0);
    struct Case
    {
        int key;
        quint32 scanCode;
        const char *text;
        bool repeat;
        int left, top;
    } cases[] = {
        {Qt::Key_1, 0, "1", false, 9, 10},       // a keyboard reporting the digit
        {Qt::Key_Exclam, 10, "!", false, 8, 10}, // X11 on a US layout
        {Qt::Key_Exclam, 10, "!", true, 8, 10},  // a held key's repeats are ignored
        {Qt::Key_QuoteDbl, 11, "\"", false, 9, 10}, {Qt::Key_3, 0, "3", false, 9, 9},
        {Qt::Key_Dollar, 13, "$", false, 9, 10},    {Qt::Key_5, 0, "5", false, 9, 10},
    };
    for (const Case &c : cases) {
        releaseKey(v, c.key, c.scanCode, QString::fromLatin1(c.text), c.repeat);
        EXPECT_EQ(left(), c.left) << c.text;
        EXPECT_EQ(top(), c.top) << c.text;
    }
    // Shift let go before the digit: the press saw it held.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, 0, 0,
                    QStringLiteral("!"));
    QApplication::sendEvent(v, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, 10, 0, 0, QStringLiteral("1"));
    QApplication::sendEvent(v, &release);
    EXPECT_EQ(left(), 8);
    // A plain digit does nothing.
    QApplication::sendEvent(v, &release);
    EXPECT_EQ(left(), 8);
}

TEST_F(ROICommandsTest, PlotROIDialogAveragesPlotsOrRefuses)
{
    ViewerFile spec;
    spec.frames = 6;
    TViewer *v = viewerWithROI(spec);
    v->ROIList.AddRectangularROI(0, TRect{0, 0, 3, 3}, 0xFF);
    std::vector<TROIPlotData> plots;
    ROIPlots::SetPlotHandler([&plots](TROIPlotData d) { plots.push_back(std::move(d)); });

    // From = To = 5: the average of frame 5 instead of a plot.
    script.ok(5, 5);
    EXPECT_TRUE(v->PlotROIDialog(true, 0));
    ASSERT_EQ(prompts.records().size(), 1u);
    const double average = v->Document()->GetROIAverageValue(v->ROIList, 0, 4);
    EXPECT_EQ(prompts.records()[0].text,
              QStringLiteral("Average ROI value = ") + formatGeneral(average));
    EXPECT_TRUE(plots.empty());
    EXPECT_TRUE(script.shown.back().listEnabled);
    EXPECT_EQ(script.shown.back().entries, QStringList({"1", "2"}));

    // From the popup: the ROI's entry, the list fixed; the plot over frames 2..6.
    v->ROIList.SetSelectedROIIndex(1);
    script.ok(2, 6);
    item(v->PopupMenu2, "Plot ROI")->trigger();
    EXPECT_FALSE(script.shown.back().listEnabled);
    EXPECT_EQ(script.shown.back().selected, 1);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].roiIndex, 1);
    EXPECT_EQ(plots[0].fromFrame, 1);
    EXPECT_EQ(plots[0].toFrame, 5);

    script.ok(4, 3);
    EXPECT_FALSE(v->PlotROIDialog(true, 0));
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("Invalid parameters"));
    script.ok(1, 7);
    EXPECT_FALSE(v->PlotROIDialog(true, 0));
    EXPECT_EQ(prompts.records().size(), 3u);
}

TEST_F(ROICommandsTest, MenuTogglesAndDeletes)
{
    TViewer *v = viewerWithROI();
    QAction *hide = roisItem(v, "&Hide ROIs"), *numbers = roisItem(v, "Show ROI &numbers");
    ASSERT_TRUE(hide->isEnabled());
    hide->trigger();
    EXPECT_TRUE(hide->isChecked());
    numbers->trigger();
    EXPECT_TRUE(numbers->isChecked());
    hide->trigger();
    EXPECT_FALSE(hide->isChecked());

    // Deleting the last ROI, alone or with "Delete all", leaves nothing to plot,
    // save, export or delete.
    const char *const needROIs[] = {"&Hide ROIs", "Save ROIs...", "&Plot ROI...",
                                    "&Delete all ROIs", "E&xport ROI Masks to Matlab..."};
    v->ROIList.SetSelectedROIIndex(0);
    item(v->PopupMenu2, "Delete ROI")->trigger();
    EXPECT_EQ(v->ROIList.Count(), 0);
    for (const char *c : needROIs)
        EXPECT_FALSE(roisItem(v, c)->isEnabled()) << c;
    v->ROIList.AddRectangularROI(0, TRect{1, 1, 5, 5}, 0xFF);
    v->UpdateROIMenu();
    EXPECT_TRUE(roisItem(v, "&Delete all ROIs")->isEnabled());
    roisItem(v, "&Delete all ROIs")->trigger();
    EXPECT_EQ(v->ROIList.Count(), 0);
    for (const char *c : needROIs)
        EXPECT_FALSE(roisItem(v, c)->isEnabled()) << c;

    // The colour dialog's choice becomes the selected ROI's colour.
    v->ROIList.AddRectangularROI(0, TRect{1, 1, 5, 5}, 0xFF);
    v->ROIList.SetSelectedROIIndex(0);
    prompts.answerColor(0x00FF00);
    item(v->PopupMenu2, "Change Color...")->trigger();
    EXPECT_EQ(v->ROIList.GetROIs(0)->Color(), TColor(0x00FF00));
}

TEST_F(ROICommandsTest, SaveAndLoadTheROIFile)
{
    TViewer *v = viewerWithROI();
    v->ROIList.AddEllipticalROI(0, TRect{2, 2, 8, 6}, 0xFF00);
    QTemporaryDir dir;
    // Proposed: the document's name with ".ROI" in its folder; ".ROI" added to a bare name.
    prompts.answerFile(dir.filePath(QStringLiteral("rois")));
    roisItem(v, "Save ROIs...")->trigger();
    const QFileInfo doc(v->Document()->Filename());
    EXPECT_EQ(prompts.records()[0].defaultText,
              doc.dir().filePath(doc.completeBaseName() + QStringLiteral(".ROI")));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("rois.ROI"))));

    v->ROIList.Clear();
    v->UpdateROIMenu();
    prompts.answerFile(dir.filePath(QStringLiteral("rois.ROI")));
    roisItem(v, "Load ROIs...")->trigger();
    EXPECT_EQ(v->ROIList.Count(), 2);
    EXPECT_TRUE(roisItem(v, "Save ROIs...")->isEnabled());

    // A file another reader holds is not replaced; a file that is not a ROI file is refused.
    QFile held(dir.filePath(QStringLiteral("held.ROI")));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("keep");
    held.flush();
    ASSERT_EQ(::flock(held.handle(), LOCK_SH), 0);
    prompts.answerFile(held.fileName());
    roisItem(v, "Save ROIs...")->trigger();
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("Unable to save ROI list file."));
    prompts.answerFile(held.fileName());
    roisItem(v, "Load ROIs...")->trigger();
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("Unable to open ROI list file."));
    EXPECT_EQ(v->ROIList.Count(), 2);

    // A ROI file refused at its second ROI leaves the viewer's ROIs as they were.
    const QString refused = dir.filePath(QStringLiteral("refused.ROI"));
    ASSERT_TRUE(writeFile(
        refused, "<?xml version=\"1.0\"?><ROIs><Signature>QEL ROI file v.1.0</Signature>"
                 "<Count>2</Count><ROI0><ROIType>Rectangle</ROIType><ROIRect>0,0,1,1</ROIRect>"
                 "<Channel>0</Channel><Color>0</Color></ROI0><ROI1><ROIType>Rectangle</ROIType>"
                 "<ROIRect>0,0,1,1</ROIRect><Channel>9</Channel><Color>0</Color></ROI1></ROIs>"));
    const TRect first = v->ROIList.GetROIs(0)->ROIRect();
    prompts.answerFile(refused);
    roisItem(v, "Load ROIs...")->trigger();
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("Unable to open ROI list file."));
    ASSERT_EQ(v->ROIList.Count(), 2);
    EXPECT_EQ(v->ROIList.GetROIs(0)->ROIRect(), first);
}

TEST_F(ROICommandsTest, DetectROIsProposesAndChecks)
{
    TDetectROIDlg detect;
    DetectROIDlg.Set(&detect);
    ViewerFile spec;
    spec.frames = 5;
    spec.adjust = [](TQYFProperties &p) { p.fFrameResolution = RESOLUTION_16_BITS; };
    spec.sample = [](int, int, int x, int y) {
        return std::int16_t(x >= 4 && x < 12 && y >= 4 && y < 10 ? 30000 : 10);
    };
    TViewer *v = viewerWithROI(spec);
    v->ROIList.Clear();
    int templateTo = 0;
    {
        AnswerOnShow answer(detect, [&] {
            templateTo = detect.SpinEdit6->value();
            return true;
        });
        // Template frames 1 to 10 on 5 frames are proposed, and refused.
        roisItem(v, "Detect ROIs...")->trigger();
    }
    EXPECT_EQ(templateTo, 10);
    EXPECT_EQ(prompts.records().back().text,
              QStringLiteral("Invalid parameter(s) to detect ROIs."));
    EXPECT_EQ(detect.ThresholdLabel->text(), QStringLiteral("Threshold (1..32767)"));
    EXPECT_EQ(detect.SpinEdit3->maximum(), 32767);

    // With the template inside the file and a 16-bit threshold, the object is found.
    AnswerOnShow fix(detect, [&] {
        detect.SpinEdit6->setValue(5);
        detect.SpinEdit3->setValue(32767 - 3000);
        detect.SpinEdit4->setValue(10);
        return true;
    });
    roisItem(v, "Detect ROIs...")->trigger();
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("1 ROIs found."));
    EXPECT_EQ(v->ROIList.Count(), 1);
    EXPECT_TRUE(roisItem(v, "Save ROIs...")->isEnabled());
    DetectROIDlg.Set(nullptr);
}

// A viewer closed while a result box is up (the box's loop runs the pending
// deletions) stands until the box is answered, then goes; nothing after the
// box touches it.
TEST_F(ROICommandsTest, AViewerClosedDuringAResultBoxGoesAfterIt)
{
    const auto closeWhileShown = [&](QPointer<TViewer> &v) {
        prompts.whileShown([&v](const PromptRecord &r) {
            if (r.kind != PromptKind::Message)
                return;
            if (v)
                v->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(v) << "the viewer stands while its box is up";
        });
    };

    // The load's error box.
    QPointer<TViewer> loading = viewerWithROI();
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bad.ROI")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a ROI file");
    bad.close();
    prompts.answerFile(bad.fileName());
    closeWhileShown(loading);
    roisItem(loading, "Load ROIs...")->trigger();
    prompts.whileShown(nullptr);
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("Unable to open ROI list file."));
    processPostedEvents();
    EXPECT_FALSE(loading);

    // The detection's count.
    TDetectROIDlg detect;
    DetectROIDlg.Set(&detect);
    path = dir.filePath(QStringLiteral("second.qyf"));
    ViewerFile spec;
    spec.frames = 2;
    spec.adjust = [](TQYFProperties &p) { p.fFrameResolution = RESOLUTION_16_BITS; };
    spec.sample = [](int, int, int x, int y) {
        return std::int16_t(x >= 4 && x < 12 && y >= 4 && y < 10 ? 30000 : 10);
    };
    QPointer<TViewer> detecting = viewerWithROI(spec);
    detecting->ROIList.Clear();
    AnswerOnShow settings(detect, [&] {
        detect.SpinEdit6->setValue(2);
        detect.SpinEdit3->setValue(32767 - 3000);
        detect.SpinEdit4->setValue(10);
        return true;
    });
    closeWhileShown(detecting);
    roisItem(detecting, "Detect ROIs...")->trigger();
    prompts.whileShown(nullptr);
    EXPECT_EQ(prompts.records().back().text, QStringLiteral("1 ROIs found."));
    processPostedEvents();
    EXPECT_FALSE(detecting);
    DetectROIDlg.Set(nullptr);
}

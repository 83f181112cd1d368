// The ROI plot window and its axes dialog under the offscreen platform, its
// text file read back by Python, its clipboard text.

#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "controls/cursortrackbars.h"
#include "viewer/roiplot/roiplotview.h"
#include "viewer/roiplot/troiaxisdlg.h"
#include "viewer/roiplot/troifrm.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

TROIPlotData series(std::vector<double> values, TPlotType type = ptROI)
{
    TROIPlotData d;
    d.PlotType = type;
    d.dataBuffer = std::move(values);
    d.frameRate = type == ptLineProfile ? 0 : 0.5;
    d.caption = QStringLiteral("plot");
    return d;
}

struct PlotWindow
{
    explicit PlotWindow(TROIPlotData data) : frm(ShowROIPlot(std::move(data), nullptr)) {}
    ~PlotWindow() { delete frm.data(); }
    TROIFrm *operator->() const { return frm.data(); }
    QPointer<TROIFrm> frm;
};

// Python's reading of a UTF-16LE text file: whether it starts with a BOM, and its lines.
QStringList pythonRows(const QString &path, bool &bom)
{
    QProcess py;
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "b = open(sys.argv[1], 'rb').read()\n"
                        "print('BOM' if b[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else 'NOBOM')\n"
                        "t = b.decode('utf-16-le')\n"
                        "assert t.endswith('\\r\\n') and '\\n' not in t.replace('\\r\\n', '')\n"
                        "for row in t.split('\\r\\n')[:-1]: print(row.replace('\\t', '|'))\n"),
         path});
    py.waitForFinished();
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeLast();
    bom = !lines.isEmpty() && lines.takeFirst() == QStringLiteral("BOM");
    return lines;
}

} // namespace

TEST(ROIPlotView, MapsFollowTheRoundedIntegerRules)
{
    const TPlotView v{10, 101, 100, 201, 51, 21};
    enum Map { ColumnToIndex, IndexToColumn, RowToValue, ValueToRow };
    struct Case
    {
        Map map;
        int in, out;
    } cases[] = {
        {ColumnToIndex, 0, 10},  {ColumnToIndex, 1, 12},   {ColumnToIndex, 50, 110},
        {IndexToColumn, 10, 0},  {IndexToColumn, 11, 1}, // 0.5 rounds away from zero
        {IndexToColumn, 35, 13}, {IndexToColumn, 110, 50}, {RowToValue, 0, 100},
        {RowToValue, 1, 90},     {RowToValue, 20, -100},   {ValueToRow, 100, 0},
        {ValueToRow, 95, 1},     {ValueToRow, 86, 1},      {ValueToRow, -100, 20},
    };
    for (const Case &c : cases) {
        const int got = c.map == ColumnToIndex   ? v.ColumnToIndex(c.in)
                        : c.map == IndexToColumn ? v.IndexToColumn(c.in)
                        : c.map == RowToValue    ? v.RowToValue(c.in)
                                                 : v.ValueToRow(c.in);
        EXPECT_EQ(got, c.out) << int(c.map) << " " << c.in;
    }
    // One value wide: the divisor is 0 and the maps give -1.
    const TPlotView one{0, 1, 0, 1, 10, 10};
    EXPECT_EQ(one.IndexToColumn(0), -1);
    EXPECT_EQ(one.ValueToRow(0), -1);
}

TEST(ROIPlotView, TraceAndAutoscale)
{
    // Four values over eight columns: every column shows its one value,
    // columns past the series are not drawn.
    TPlotView v{0, 4, 2047, 4095, 8, 100};
    const std::vector<double> data{1.4, 2.5, 3.5, 40};
    TColumnTrace t = ComputeTrace(v, data);
    EXPECT_EQ(t.firstColumn, 0);
    EXPECT_EQ(t.lastColumn, 7);
    // Halves round to even.
    EXPECT_EQ(t.trace[0].MaxPt.y, 1);
    EXPECT_EQ(t.trace[2].MaxPt.y, 2);
    EXPECT_EQ(t.trace[5].MinPt.y, 4);

    // Eight values over two columns: each column spans its values.
    TPlotView narrow{0, 8, 2047, 4095, 2, 100};
    t = ComputeTrace(narrow, std::vector<double>{5, 1, 9, 3, 7, 2, 8, 0});
    EXPECT_EQ(t.trace[0].MaxPt.y, 9); // indices 0 .. 6
    EXPECT_EQ(t.trace[0].MinPt.y, 1);
    EXPECT_EQ(t.trace[1].MinPt.y, 0); // index 7 alone

    // Autoscale: b = 40, c = 1: top = 10 * 20 / 9 + 20 = 42, height = 10 * 40 / 9 = 44.
    t = ComputeTrace(v, data);
    EXPECT_EQ(AutoscaleRange(t, 2047), std::make_pair(42, 44));
    // A span below 10 leaves the range alone.
    EXPECT_FALSE(AutoscaleRange(ComputeTrace(v, std::vector<double>{1, 2, 5, 10}), 2047));
    // Near the top the range stays inside the limit.
    const auto high =
        AutoscaleRange(ComputeTrace(v, std::vector<double>{2000, 2040, 2047, 1900}), 2047);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->first, 2047);
    // A single drawn column draws nothing and does not scale.
    EXPECT_FALSE(ComputeTrace(TPlotView{0, 3, 0, 10, 2, 2}, std::vector<double>{3}).Drawable());
}

TEST(ROIFrm, LayoutFloorAndPrecision)
{
    PlotWindow w(series({1, 2, 3, 4, 5, 6, 7, 8, 9, 30}));
    // A plot is not printed: the program's Print stays disabled for it.
    EXPECT_FALSE(w->CanPrint());
    const int M = w->MainMenu->height();
    EXPECT_EQ(w->size(), QSize(592, 305));
    EXPECT_EQ(w->viewRect, QRect(QPoint(76, M + 17), QPoint(592 - 17, 305 - 26 - 35)));
    EXPECT_EQ(w->view.W, w->viewRect.width());
    EXPECT_EQ(w->HorzTrackBar1->geometry(), QRect(75, M, w->view.W, 17));
    EXPECT_EQ(w->HorzTrackBar1->Max(), w->view.W - 1);
    EXPECT_EQ(w->VertTrackBar1->Max(), w->view.H - 1);
    EXPECT_EQ(w->OffscreenBitmap().size(), QSize(w->view.W, w->view.H));
    // Autoscale went on at creation: the span 1..30 enlarged by 10/9.
    EXPECT_TRUE(w->YAxisAutoscale1->isChecked());
    EXPECT_EQ(w->view.yTop, 32);
    EXPECT_EQ(w->view.yHeight, 33);

    // Narrowed further the window stops where its four status panels are
    // whole side by side; plot and bars keep 2 pixels.
    w->resize(20, 20);
    EXPECT_EQ(w->size(), w->minimumSize());
    EXPECT_GE(w->width(), 100 + 100 + 100 + 50);
    EXPECT_GE(w->view.W, 2);
    EXPECT_GE(w->view.H, 2);
    EXPECT_GE(w->VertTrackBar1->height(), 2);
    EXPECT_FALSE(w->grab().isNull());

    // 16-bit data: the full range reaches 32767 (with 2047 it pinned such values to the top).
    TROIPlotData deep = series({30000, 32000, 100}, ptLineProfile);
    deep.maxYValue = 32767;
    PlotWindow p(deep);
    EXPECT_FALSE(p->YAxisAutoscale1->isChecked());
    EXPECT_EQ(p->view.yTop, 32767);
    p->YAxisFullRange1_oldClick();
    EXPECT_EQ(p->view.yHeight, 2 * 32767 + 2);
}

TEST(ROIFrm, AxisLabelsAndTicks)
{
    PlotWindow roi(series(std::vector<double>(10, 1.0)));
    EXPECT_EQ(roi->XAxisLabel(), QStringLiteral("2.50 frames / division"));
    roi->cXTickMarks = 1; // no division: no label
    EXPECT_EQ(roi->XAxisLabel(), QString());
    roi->cXTickMarks = 0;
    roi->cYTickMarks = 0;
    EXPECT_FALSE(roi->grab().isNull());
    PlotWindow profile(series(std::vector<double>(12, 1.0), ptLineProfile));
    EXPECT_EQ(profile->XAxisLabel(), QStringLiteral("Pixels"));

    // The picture: a white trace on black, blue ticks on the button face.
    PlotWindow ramp(series({0, 100, 200, 300, 400, 500}));
    const QImage shot = ramp->grab().toImage();
    const QImage &plot = ramp->OffscreenBitmap();
    int white = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            white += plot.pixelColor(x, y) == Qt::white;
    EXPECT_GT(white, plot.width() / 2);
    const QRect x = ramp->xAxisRect;
    EXPECT_EQ(shot.pixelColor(ramp->viewRect.left() - 1, x.top() + 5), QColor(Qt::blue));
}

TEST(ROIFrm, AxesDialogChecksInOrderAndAppliesTheView)
{
    PlotWindow w(series(std::vector<double>(20, 1.0)));
    ScriptedPrompts prompts;
    struct Case
    {
        int from, to, xTicks, fromY, toY, yTicks;
        const char *error;
    } cases[] = {
        {0, 19, 5, -10, 10, 5, ""},
        {5, 5, 5, -10, 10, 5,
         "X-Axis \"From Frame\" value must be inferior than the \"To Frame\" value."},
        {-1, 19, 5, -10, 10, 5, "Invalid \"From Frame\" value."},
        {0, 20, 5, -10, 10, 5, "Invalid \"To Frame\" value."},
        // The last failing check wins.
        {-1, 19, 5, 3000, 10, 5, "Y-Axis \"From\" value must be inferior than the \"To\" value."},
        {-1, 19, 5, -10, 10, 10, "Invalid \"From Frame\" value."},
        {0, 19, 5, -2049, 10, 5, "Invalid \"From\" value for the Y- axis."},
        {0, 19, 5, -10, 2048, 5, "Invalid \"To\" value for the Y- axis."},
    };
    for (const Case &c : cases) {
        TROIAxisDlg dlg(w.frm);
        dlg.fromFrameEdit->setValue(c.from);
        dlg.toFrameEdit->setValue(c.to);
        dlg.cXTicksEdit->setValue(c.xTicks);
        dlg.FromYEdit->setValue(c.fromY);
        dlg.ToYEdit->setValue(c.toY);
        dlg.cYTicksEdit->setValue(c.yTicks);
        EXPECT_EQ(dlg.CheckValues(), QString::fromUtf8(c.error)) << c.from << " " << c.to;
    }
    // The tick edits take 0 .. 10 only.
    TROIAxisDlg dlg(w.frm);
    dlg.cYTicksEdit->setValue(11);
    EXPECT_EQ(dlg.cYTicksEdit->value(), 10);

    // A refused OK keeps the plot and the dialog; an accepted one stores the previous view.
    const TPlotView before = w->view;
    dlg.fromFrameEdit->setValue(7);
    dlg.toFrameEdit->setValue(7);
    dlg.BitBtn1Click();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(w->view.xLeft, before.xLeft);
    dlg.fromFrameEdit->setValue(4);
    dlg.toFrameEdit->setValue(13);
    dlg.FromYEdit->setValue(-5);
    dlg.ToYEdit->setValue(50);
    dlg.cXTicksEdit->setValue(0);
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(w->view.xLeft, 4);
    EXPECT_EQ(w->view.xWidth, 10);
    EXPECT_EQ(w->view.yTop, 50);
    EXPECT_EQ(w->view.yHeight, 56);
    EXPECT_EQ(w->cXTickMarks, 0);
    w->PreviousMagnification1_oldClick();
    EXPECT_EQ(w->view.xLeft, before.xLeft);
    EXPECT_EQ(w->view.xWidth, before.xWidth);
    EXPECT_EQ(w->view.yTop, before.yTop);
}

TEST(ROIFrm, CursorsRepaintTheirStripsAndReadRelative)
{
    PlotWindow w(series({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    w->HorzTrackBar1->setPosition(w->view.W - 1);
    EXPECT_EQ(w->xCursorPos, 10);
    ASSERT_EQ(w->lastCursorRepaint.size(), 2u);
    const QRect oldStrip = w->lastCursorRepaint[0], newStrip = w->lastCursorRepaint[1];
    EXPECT_EQ(oldStrip, QRect(w->viewRect.left() - 1, w->viewRect.top(), 3, w->view.H));
    EXPECT_EQ(newStrip.left(), w->viewRect.left() + w->view.W - 2);
    EXPECT_EQ(w->StatusText(0), QStringLiteral("X: 10"));
    w->ResetCursorRelativeOrigins1_oldClick();
    w->HorzTrackBar1->setPosition(0);
    EXPECT_EQ(w->StatusText(2), QStringLiteral("rX: -10"));
    // The top of the vertical bar is the top of the Y range.
    w->VertTrackBar1->setPosition(w->view.H - 1);
    EXPECT_EQ(w->yCursorPos, w->view.yTop);
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Y: ") + QString::number(w->view.yTop));

    // A floating-point plot reads its cursor in physical units.
    TROIPlotData fp = series({0, 2047});
    fp.PlotType = ptFPROI;
    fp.minFPValue = -1;
    fp.maxFPValue = 1;
    PlotWindow f(fp);
    f->yCursorPos = 2047;
    f->refYCursorPos = 0;
    EXPECT_EQ(f->StatusText(1), QStringLiteral("Y: 1.000"));
    EXPECT_EQ(f->StatusText(3), QStringLiteral("rY: 2.000")); // from raw 0 = -1.000
}

class ROIFrmExport : public testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST_F(ROIFrmExport, TextFileRowsInBothModes)
{
    // Frames 10 to 19 of 0.5 s: times 5.0 .. 9.5.
    TROIPlotData d = series({0, 1.5, 2, 3, 4, 5, 6, 7, 8, 1e-7});
    d.fromFrame = 10;
    PlotWindow w(d);
    QString error;
    ASSERT_TRUE(w->SaveDataToFile(path("frames.txt"), false, error)) << error.toStdString();
    bool bom = true;
    QStringList rows = pythonRows(path("frames.txt"), bom);
    EXPECT_FALSE(bom);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], QStringLiteral("5.000000|0"));
    EXPECT_EQ(rows[1], QStringLiteral("5.500000|1.5"));
    EXPECT_EQ(rows[9], QStringLiteral("9.500000|1E-7"));

    // Analog samples of 0.125 s over frames of 0.5 s: n = 3 * 4 = 12 rows, the
    // value of the nearest frame, ties to the even index, rows past the last
    // frame left out.
    TROIPlotData a = series({10, 20, 30});
    a.fromFrame = 2;
    a.analogSamplingRate = 0.125;
    PlotWindow an(a);
    ASSERT_TRUE(an->SaveDataToFile(path("analog.txt"), true, error));
    rows = pythonRows(path("analog.txt"), bom);
    EXPECT_EQ(rows.join(QLatin1Char(' ')),
              QStringLiteral("1.000000|10 1.125000|10 1.250000|10 1.375000|20 1.500000|20 "
                             "1.625000|20 1.750000|30 1.875000|30 2.000000|30 2.125000|30 "
                             "2.250000|30"));

    // Floating-point values in physical units; a profile's first column is the pixel.
    TROIPlotData fp = series({0, 2047}, ptFPROI);
    fp.minFPValue = 0;
    fp.maxFPValue = 2;
    PlotWindow f(fp);
    ASSERT_TRUE(f->SaveDataToFile(path("fp.txt"), false, error));
    EXPECT_EQ(pythonRows(path("fp.txt"), bom).join(QLatin1Char(' ')),
              QStringLiteral("0.000000|0.000 0.500000|2.000"));
    TROIPlotData prof = series({7, 8}, ptLineProfile);
    prof.fromFrame = 30;
    PlotWindow p(prof);
    ASSERT_TRUE(p->SaveDataToFile(path("prof.txt"), false, error));
    EXPECT_EQ(pythonRows(path("prof.txt"), bom).join(QLatin1Char(' ')),
              QStringLiteral("30.000000|7 31.000000|8"));

    // A damaged sampling rate ends the export with an error and writes nothing.
    TROIPlotData bad = series({1, 2});
    bad.analogSamplingRate = 1e-320;
    PlotWindow b(bad);
    EXPECT_FALSE(b->SaveDataToFile(path("bad.txt"), true, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("bad.txt")));
}

TEST_F(ROIFrmExport, SaveCommandAsksForANameThenForTheMode)
{
    TROIPlotData d = series({1, 2});
    d.analogSamplingRate = 0.25;
    PlotWindow w(d);
    // A name with a wildcard is asked again; a name without extension gets ".TXT".
    prompts.answerFile(path("ROI?.TXT"));
    prompts.answerFile(path("trace"));
    prompts.answer(mrNo);
    w->CustomItem2Click();
    ASSERT_EQ(prompts.records().size(), 3u);
    EXPECT_EQ(prompts.records()[0].caption, QStringLiteral("Save ROI as Text File"));
    EXPECT_EQ(prompts.records()[0].defaultText, QStringLiteral("ROI?.TXT"));
    EXPECT_EQ(prompts.records()[2].text,
              QStringLiteral("Do you want to use the analog sampling rate?"));
    EXPECT_FALSE(QFile::exists(path("ROI?.TXT")));
    bool bom = false;
    EXPECT_EQ(pythonRows(path("trace.TXT"), bom).size(), 2);

    // A file an open document holds is refused with the file-creation error, intact.
    QFile held(path("held.txt"));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("keep");
    held.flush();
    ASSERT_EQ(::flock(held.handle(), LOCK_SH), 0);
    prompts.answerFile(path("held.txt"));
    prompts.answer(mrNo);
    w->CustomItem2Click();
    EXPECT_TRUE(prompts.records().back().text.startsWith(QStringLiteral("Cannot create file")))
        << prompts.records().back().text.toStdString();
    QFile check(path("held.txt"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
}

TEST_F(ROIFrmExport, ClipboardTextAndMatlabValues)
{
    TROIPlotData d = series({1.5, 2});
    d.analogSamplingRate = 0.25;
    PlotWindow w(d);
    prompts.answer(mrNo);
    w->Copydatatoclipboard1_oldClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("0.000000\t1.500000\r\n0.500000\t2.000000\r\n"));
    prompts.answer(mrYes);
    w->Copydatatoclipboard1_oldClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("0.000000\t1.5\r\n0.250000\t1.5\r\n0.500000\t2\r\n"));

    // MATLAB takes the same rows as numbers; analog rows past the end stay 0.
    std::vector<double> values;
    QString error;
    d.dataBuffer = {1, 2, 3};
    d.frameRate = 0.5;
    d.analogSamplingRate = 0.125;
    PlotWindow a(d);
    ASSERT_TRUE(a->MatlabValues(true, values, error));
    EXPECT_EQ(values, (std::vector<double>{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 0}));
}

// Each plot opens a cascade step below and right of the one opened before,
// so a second ROI's plot leaves the first one's title bar in view; a plot
// that would leave the screen starts again at its top left.
TEST(ROIFrm, EachNewPlotOpensAStepBelowTheLastOne)
{
    const QRect area = PlacementArea(QGuiApplication::primaryScreen());
    PlotWindow first(series({1, 2, 3}));
    PlotWindow second(series({4, 5, 6}));
    const int step = CascadeStep(first.frm);
    // Until a window is framed its frame is a guess: a title bar's height.
    const int guess = first->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QPoint moved = second->frameGeometry().topLeft() - first->frameGeometry().topLeft();
    EXPECT_NEAR(moved.x(), step, 4);
    EXPECT_NEAR(moved.y(), step, guess);
    // Far enough down, the next plot goes back to the top left.
    std::vector<std::unique_ptr<PlotWindow>> more;
    int lastTop = second->frameGeometry().top();
    bool wrapped = false;
    for (int i = 0; i < 40 && !wrapped; ++i) {
        more.push_back(std::make_unique<PlotWindow>(series({1, 2})));
        const QRect frame = (*more.back())->frameGeometry();
        EXPECT_TRUE(area.contains(frame.topLeft())) << i;
        wrapped = frame.top() < lastTop;
        if (wrapped)
            EXPECT_LE(frame.top(), area.top() + guess) << i;
        lastTop = frame.top();
    }
    EXPECT_TRUE(wrapped);
}

// The plot window has a system menu and a minimise box, no maximise box, and
// a sizeable border down to its status panels' width (50 x 50 at the least).
TEST(ROIFrm, BorderIconsAreTheSystemMenuMinimiseAndClose)
{
    PlotWindow w(series({1, 2, 3}));
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    for (const Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowCloseButtonHint, Qt::WindowTitleHint})
        EXPECT_TRUE(flags.testFlag(icon)) << icon;
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_GE(w->minimumWidth(), 100 + 100 + 100 + 50);
    EXPECT_GE(w->minimumHeight(), 50);
    EXPECT_GT(w->maximumWidth(), w->width());
}

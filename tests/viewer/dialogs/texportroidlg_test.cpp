// The ROI mask export against a real octave-cli through the MATLAB link.

#include "common/matlabconnection.h"
#include "common/widgets/promptservice.h"
#include "datafile/troilist.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatchcall.h"
#include "platform/octave/octaveserver.h"
#include "tests/support/testpump.h"
#include "tests/viewer/fakematlabprovider.h"
#include "viewer/dialogs/texportroidlg.h"
#include "viewer/image/tviewer.h"
#include "viewer/roiplot/troifrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlix::com;
using orlix::octave::OctaveServer;

namespace {

using FakeProvider = orlix::test::FakeMatlabProvider;

// Sends the command through the server's Execute method while a TestPump lives, and returns
// "<failed>" if the call fails or does not return a string.
std::string execute(IDispatch *server, const std::string &command)
{
    Variant arg(BStr::fromUtf8(command).str());
    Variant result;
    const orlix::test::TestPump pump;
    if (FAILED(callMethod(server, u"Execute", {&arg, 1}, &result)) || result.vt != VT_BSTR)
        return "<failed>";
    return BStr::copyOf(result.bstrVal).toUtf8();
}

// The matrix as Octave prints it: "rows cols: x y; x y; ...".
std::string matrixOf(IDispatch *server, const std::string &name, bool global = false)
{
    // Declaring the name global first reads the variable from Octave's global workspace. Printing
    // m' consumes m row by row, so a 2 x 2 matrix [1 2; 3 4] prints "2 2: 1 2; 3 4;".
    const std::string prefix = global ? "global " + name + "; " : std::string();
    return execute(server, prefix + "m = " + name +
                               "; printf ('%d %d:', rows (m), columns (m)); "
                               "printf (' %d %d;', m');");
}

std::string expectedOf(const TSimpleROI &roi)
{
    // The same text as matrixOf expects: one row per ROI pixel, two columns (x, y).
    std::string text = std::to_string(roi.PixelCount()) + " 2:";
    for (int j = 0; j < roi.PixelCount(); ++j)
        text += " " + std::to_string(roi.GetPixels(j).x) + " " +
                std::to_string(roi.GetPixels(j).y) + ";";
    return text;
}

class ExportROITest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Three ROIs of different kinds, so each export is checked against its own pixel list.
        viewer.ROIList.AddRectangularROI(0, {1, 2, 2, 3}, 0xFF);
        viewer.ROIList.AddObjectROI(1, TPtsArray{{7, 1}, {8, 2}, {7, 3}}, 0xFF);
        viewer.ROIList.AddEllipticalROI(0, {3, 3, 9, 7}, 0xFF);
    }
    void startOctave()
    {
        QString error;
        // The provider owns the started server; MatlabServer returns it only while connected is
        // true.
        provider.server = orlix::test::StartOctave(&error);
        ASSERT_TRUE(provider.server) << error.toStdString();
    }
    TViewer viewer;
    FakeProvider provider;
    ScriptedPrompts prompts;
};

} // namespace

TEST_F(ExportROITest, SendsOneXYMatrixPerROIAfterStartingMatlab)
{
    startOctave();
    TExportROIDlg dlg;
    dlg.InitGUI(&viewer);
    EXPECT_EQ(dlg.Label6->text(), QStringLiteral("Masks will be exported as ROI_XY_1 etc..."));
    // The first export starts MATLAB once through the provider, sends ROI_XY_1 to ROI_XY_3 and
    // accepts the dialog without any prompt.
    QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(provider.starts, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.records().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(matrixOf(provider.server.get(), "ROI_XY_" + std::to_string(i + 1)),
                  expectedOf(*viewer.ROIList.GetROIs(i)));

    // The entries' texts go to the server as they stand ("base" first);
    // "workspace" is the global workspace.
    EXPECT_EQ(dlg.SelectedWorkspace(), QStringLiteral("base"));
    // A second dialog with the prefix "G" and the second workspace entry; the provider is already
    // connected, so the start count stays 1.
    TExportROIDlg global;
    global.InitGUI(&viewer);
    global.Edit3->setText(QStringLiteral("G"));
    global.ListBox1->setCurrentRow(1);
    EXPECT_EQ(global.SelectedWorkspace(), QStringLiteral("workspace"));
    QTest::mouseClick(global.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(provider.starts, 1);
    EXPECT_EQ(matrixOf(provider.server.get(), "G_2", true), expectedOf(*viewer.ROIList.GetROIs(1)));

    // The first failure stops the export and reaches the error handler once.
    TExportROIDlg bad;
    bad.InitGUI(&viewer);
    // "1bad" gives a name beginning with a digit, which the server refuses; the message names the
    // first variable tried, "1bad_1", and there is exactly one message.
    bad.Edit3->setText(QStringLiteral("1bad"));
    QTest::mouseClick(bad.BitBtn1, Qt::LeftButton);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(prompts.records()[0].text.contains(QStringLiteral("1bad_1"))) <<
        prompts.records()[0].text.toStdString();
    EXPECT_EQ(bad.result(), QDialog::Accepted);
}

TEST_F(ExportROITest, NoConnectionSaysSoAndCloses)
{
    // StartMatlab still counts the start but leaves connected false, so MatlabServer returns null
    // and the dialog reports that MATLAB cannot be started.
    provider.startConnects = false;
    TExportROIDlg dlg;
    dlg.InitGUI(&viewer);
    QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(provider.starts, 1);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, QStringLiteral("Cannot start Matlab"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The ROI plot's "Send data to Matlab...": the series as one column.
TEST_F(ExportROITest, PlotSendsItsSeriesAsAColumn)
{
    startOctave();
    TROIPlotData data;
    // roiIndex 2 gives the default variable name "ROI_3", one more than the index.
    data.roiIndex = 2;
    data.frameRate = 0.5;
    data.dataBuffer = {1.5, -2, 3};
    std::unique_ptr<TROIFrm> plot(ShowROIPlot(data, nullptr));
    // Answers are used in order: the workspace box first, then the name box, which is why record 1
    // shows the default name.
    prompts.answerText(QStringLiteral("base"));
    prompts.answerText(QStringLiteral("ROI_3"));
    plot->CustomItem1Click();
    EXPECT_EQ(prompts.records()[1].defaultText, QStringLiteral("ROI_3"));
    // "%g" prints all three values as a single 3 x 1 column.
    EXPECT_EQ(execute(provider.server.get(),
                      "m = ROI_3; printf ('%d %d:', rows (m), columns (m)); printf (' %g', m);"),
              "3 1: 1.5 -2 3");
    EXPECT_EQ(prompts.records().size(), 2u);

    // A name the link refuses is its error, and nothing is sent.
    prompts.answerText(QStringLiteral("base"));
    prompts.answerText(QStringLiteral("1bad"));
    plot->CustomItem1Click();
    // Two earlier boxes, two new ones, and at index 4 the link's message; no variable was created.
    ASSERT_EQ(prompts.records().size(), 5u);
    EXPECT_EQ(prompts.records()[4].kind, PromptKind::Message);
    EXPECT_EQ(execute(provider.server.get(), "printf ('%d', exist ('bad'))"), "0");

    // A cancelled name box ends the command before MATLAB is asked.
    provider.connected = false;
    // With connected false, any attempt to reach MATLAB would call StartMatlab and raise the
    // count, so an unchanged count shows that the cancelled box stopped the command first.
    const int starts = provider.starts;
    prompts.cancel();
    plot->CustomItem1Click();
    EXPECT_EQ(provider.starts, starts);
}

#include "common/widgets/captionfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

// A window is widened for its caption up to nine tenths of the screen; a
// caption longer still (a long file name) is cut by the title bar instead.
TEST(CaptionFit, WindowsWidenForTheirCaptionButStayInsideTheScreen)
{
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    const QString longName = QStringLiteral("a very long file name, ").repeated(20) + ".qyf";
    const struct
    {
        const char *name;
        QString caption;
        int width;
        int expected;
    } rows[] = {
        {"short caption", QStringLiteral("Axes"), 400, 400},
        {"caption wider than the window", QStringLiteral("Export Frames to Matlab"), 50,
         CaptionWidth(QStringLiteral("Export Frames to Matlab"))},
        {"caption longer than the screen", QStringLiteral("File Properties of ") + longName, 50,
         screenWidth * 9 / 10},
    };
    for (const auto &row : rows) {
        QWidget w;
        w.setWindowTitle(row.caption);
        ResizeForCaption(&w, row.width, 120);
        EXPECT_EQ(w.size(), QSize(row.expected, 120)) << row.name;
        EXPECT_EQ(WidthForCaption(&w, row.width), row.expected) << row.name;
    }
}

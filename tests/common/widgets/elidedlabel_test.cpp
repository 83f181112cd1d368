#include "common/widgets/elidedlabel.h"

#include "testsupport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using orlix::test::mixedText;

QString tipText(const QString &tip)
{
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

} // namespace

// The label's least and wished sizes never follow its text, every width shows
// as much of the text as fits, cut with an ellipsis, and the tooltip holds it whole.
TEST(ElidedLabel, TextNeverSetsTheSizeAndShowsWholeInTheTooltip)
{
    const struct
    {
        const char *name;
        QString text;
    } rows[] = {
        {"empty", QString()},
        {"short", QStringLiteral("Ch 1")},
        {"markup", QStringLiteral("<b>BOLD</b> & <i>it")},
        {"comment of 300", mixedText(300)},
        {"file name of 255", mixedText(255)},
        {"line breaks", QStringLiteral("first line\nsecond\tline\r\nthird")},
        {"one long word", QString(300, QLatin1Char('W'))},
    };
    const ElidedLabel plain;
    for (const auto &row : rows) {
        ElidedLabel label(row.text);
        EXPECT_EQ(label.minimumSizeHint(), plain.minimumSizeHint()) << row.name;
        EXPECT_LE(label.sizeHint().width(), 40 * label.fontMetrics().averageCharWidth() + 2)
            << row.name;
        EXPECT_EQ(label.sizeHint().height(), plain.sizeHint().height()) << row.name;
        EXPECT_EQ(label.text(), row.text) << row.name;
        EXPECT_EQ(label.textFormat(), Qt::PlainText) << row.name;
        // A file's CR LF shows as one line break.
        const QString lines =
            QString(row.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(tipText(label.toolTip()), lines)
            << row.name << ": " << tipText(label.toolTip()).toUtf8().toHex().constData() << " for "
            << row.text.toUtf8().toHex().constData();

        const int whole = label.fontMetrics().horizontalAdvance(OneLine(row.text));
        for (int width = label.minimumSizeHint().width(); width <= 1600; ++width) {
            label.resize(width, label.sizeHint().height());
            const QString shown = label.shownText();
            ASSERT_LE(label.fontMetrics().horizontalAdvance(shown), width)
                << row.name << " at " << width;
            if (whole <= width) {
                ASSERT_EQ(shown, OneLine(row.text)) << row.name << " at " << width;
                ASSERT_FALSE(label.isElided()) << row.name << " at " << width;
            } else {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << row.name << " at " << width;
                ASSERT_TRUE(label.isElided()) << row.name << " at " << width;
            }
        }
        label.clear();
        EXPECT_TRUE(label.toolTip().isEmpty()) << row.name;
    }
}

// In a layout, a long text leaves the host's least width as it was.
TEST(ElidedLabel, HostKeepsItsLeastWidth)
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *label = new ElidedLabel(&host);
    row->addWidget(label, 1);
    const QSize least = host.minimumSizeHint();
    label->setText(mixedText(300));
    EXPECT_EQ(host.minimumSizeHint(), least);
}

// A check box that names a channel from a file: cut, '&' shown as itself.
TEST(ElidedLabel, ButtonCaptionsAreCutAndPlain)
{
    const QString rows[] = {QStringLiteral("A & B"), mixedText(255), QStringLiteral("<b>x</b>")};
    for (const QString &text : rows) {
        QCheckBox box;
        SetElidedCaption(&box, text, 120);
        QString shown = box.text();
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_LE(box.fontMetrics().horizontalAdvance(shown), 120);
        EXPECT_EQ(tipText(box.toolTip()), text);
        if (box.fontMetrics().horizontalAdvance(text) <= 120) {
            EXPECT_EQ(shown, text);
        }
    }
}

#include "common/widgets/columnfit.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// What the view itself asks for the column (protected in QTreeView).
int contentWidth(const QTreeView &view, int column)
{
    return static_cast<const QAbstractItemView &>(view).sizeHintForColumn(column);
}
} // namespace

// At every width every column shows its texts whole, the name column takes
// the rest where there is more room (no free space beside the last column),
// and the list scrolls where there is less.
TEST(ColumnFit, DatesWholeNamesTakeTheRestAtEveryWidth)
{
    QTreeWidget view;
    view.setHeaderLabels({"Full File Name", "Created On", "Size"});
    const ColumnFit *fit = ColumnFit::Install(&view, 0);
    ASSERT_TRUE(fit);
    view.header()->resizeSection(0, 630);
    view.header()->resizeSection(1, 150);
    view.resize(900, 300);
    view.show();
    QApplication::processEvents();
    // Empty, it keeps the widths it was given.
    EXPECT_EQ(view.columnWidth(0), 630);
    EXPECT_EQ(view.columnWidth(1), 150);

    view.addTopLevelItem(new QTreeWidgetItem(
        QStringList{"/home/user/Documents/QEL/a_long_folder_name/Mouse_12_acquisition.qyf",
                    "Tuesday, 15 December 2026 05:34:12", "12345678"}));
    view.addTopLevelItem(new QTreeWidgetItem(QStringList{"b.qyf", "Monday", "1"}));
    QApplication::processEvents();
    for (int width = 120; width <= 1600; ++width) {
        view.resize(width, 300);
        const int room = view.viewport()->width();
        const int dates = view.columnWidth(1), sizes = view.columnWidth(2);
        ASSERT_GE(dates, contentWidth(view, 1)) << width;
        ASSERT_GE(dates, view.fontMetrics().horizontalAdvance("Tuesday, 15 December 2026 05:34:12"))
            << width;
        ASSERT_GE(sizes, contentWidth(view, 2)) << width;
        ASSERT_GE(view.columnWidth(0), contentWidth(view, 0)) << width;
        ASSERT_GE(view.columnWidth(0), view.header()->sectionSizeHint(0)) << width;
        // No free space beside the last column where the names have room.
        if (room - dates - sizes >= contentWidth(view, 0)) {
            ASSERT_EQ(view.columnWidth(0) + dates + sizes, room) << width;
        }
    }
    // Rows added later are fitted too.
    view.resize(1000, 300);
    view.addTopLevelItem(new QTreeWidgetItem(
        QStringList{"c.qyf", "Wednesday, 30 September 2026 23:59:59 and a note", "1"}));
    QApplication::processEvents();
    EXPECT_GE(view.columnWidth(1), contentWidth(view, 1));
}

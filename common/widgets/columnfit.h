#pragma once
// Columns of a list sized to their contents: every column as wide as its
// widest text (and its header), the flexible one (a file's name) taking the
// rest of the view where there is more room; where there is less, the list
// scrolls and nothing is cut. Kept so as the view is resized and its rows
// change (a folder's dates arrive after its names); an empty list keeps its widths.

#include <QObject>

class QTreeView;
class QTimer;

class ColumnFit : public QObject
{
public:
    // The fit lives as long as view; flexible is the column that gives way.
    static ColumnFit *Install(QTreeView *view, int flexible);

    // Sizes the columns now.
    void Fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ColumnFit(QTreeView *view, int flexible);
    void Later();

    QTreeView *m_view;
    int m_flexible;
    QTimer *m_later;
    bool m_fitting = false;
};

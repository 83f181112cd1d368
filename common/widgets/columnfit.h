#pragma once
// Columns of a list sized to their contents where there is room: every column
// but one as wide as its widest text (and its header), the one left (a file's
// name) taking the rest of the view, no narrower than its header. Kept so as
// the view is resized and its rows change; an empty list keeps its widths.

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

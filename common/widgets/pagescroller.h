#pragma once
// A page of a page control that scrolls when the window is lower than the
// page (a small screen), with room beside it for the scroll bar so that the
// bar never covers a caption. It asks for the whole page where there is room.

#include <QScrollArea>
#include <QScrollBar>

class PageScroller : public QScrollArea
{
public:
    explicit PageScroller(QWidget *page)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(page);
    }
    QSize sizeHint() const override
    {
        return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
};

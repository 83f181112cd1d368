#include "common/widgets/columnfit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

ColumnFit *ColumnFit::Install(QTreeView *view, int flexible)
{
    return new ColumnFit(view, flexible);
}

ColumnFit::ColumnFit(QTreeView *view, int flexible)
    : QObject(view), m_view(view), m_flexible(flexible), m_later(new QTimer(this))
{
    m_view->header()->setStretchLastSection(false);
    m_view->viewport()->installEventFilter(this);
    m_later->setSingleShot(true);
    m_later->setInterval(0);
    connect(m_later, &QTimer::timeout, this, &ColumnFit::Fit);
    // The model may be set or replaced later: follow whichever it is.
    const auto follow = [this] {
        QAbstractItemModel *model = m_view->model();
        if (!model)
            return;
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFit::Later,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ColumnFit::Later,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFit::Later,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFit::Later,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFit::Later,
                Qt::UniqueConnection);
    };
    follow();
    connect(m_view->header(), &QHeaderView::sectionCountChanged, this, [this, follow] {
        follow();
        Later();
    });
    Later();
}

void ColumnFit::Later()
{
    m_later->start();
}

void ColumnFit::Fit()
{
    QHeaderView *header = m_view->header();
    const int count = header->count();
    // An empty list keeps the widths it was given.
    if (count == 0 || m_fitting || !m_view->model() ||
        m_view->model()->rowCount(m_view->rootIndex()) == 0)
        return;
    m_fitting = true;
    // Its widest text or its header, whichever is wider.
    const auto wanted = [&](int c) {
        return std::max(static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(c),
                        header->sectionSizeHint(c));
    };
    int others = 0;
    for (int c = 0; c < count; ++c) {
        if (c == m_flexible || header->isSectionHidden(c))
            continue;
        const int width = wanted(c);
        header->resizeSection(c, width);
        others += width;
    }
    if (m_flexible >= 0 && m_flexible < count && !header->isSectionHidden(m_flexible))
        header->resizeSection(m_flexible,
                              std::max(m_view->viewport()->width() - others, wanted(m_flexible)));
    m_fitting = false;
}

bool ColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        Fit();
    return QObject::eventFilter(watched, event);
}

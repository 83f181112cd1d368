#include "common/widgets/toolstrip.h"

#include <QActionEvent>
#include <QFrame>
#include <QLayout>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMargin = 2;
constexpr int kSpacing = 2;

} // namespace

// Lays the strip's items out left to right, a new row where the next one
// would pass the right edge. Its minimum height is that of the rows at the
// strip's present width, so the window above keeps room for every row.
class ToolStrip::RowLayout : public QLayout
{
public:
    explicit RowLayout(QWidget *parent) : QLayout(parent)
    {
        setContentsMargins(kMargin, kMargin, kMargin, kMargin);
        setSpacing(kSpacing);
    }
    ~RowLayout() override
    {
        for (QLayoutItem *item : m_items)
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    void insertWidgetAt(int index, QWidget *widget)
    {
        addChildWidget(widget);
        m_items.insert(m_items.begin() + std::clamp<int>(index, 0, int(m_items.size())),
                       new QWidgetItemV2(widget));
        invalidate();
    }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem *item = m_items[std::size_t(index)];
        m_items.erase(m_items.begin() + index);
        invalidate();
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // Everything in one row.
        const QMargins m = contentsMargins();
        int width = 0, height = 0, n = 0;
        for (const QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            width += hint.width() + (n++ ? spacing() : 0);
            height = std::max(height, hint.height());
        }
        return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
    }
    QSize minimumSize() const override
    {
        // As narrow as its widest item; as high as its rows are now.
        const QMargins m = contentsMargins();
        int width = 0;
        for (const QLayoutItem *item : m_items)
            if (!item->isEmpty())
                width = std::max(width, itemWidth(item));
        width += m.left() + m.right();
        // The rows are counted at the width the window's layout gave the strip
        // last (less than the window's by the margins around it); until the
        // strip is shown it counts on one row. A new width that changes the
        // rows asks for this again (setGeometry).
        const int now = m_givenWidth >= 0 && parentWidget() && parentWidget()->isVisible()
                            ? m_givenWidth
                            : sizeHint().width();
        m_reportedHeight = heightForWidth(std::max(now, width));
        return QSize(width, m_reportedHeight);
    }
    void setGeometry(const QRect &rect) override
    {
        m_givenWidth = rect.width();
        const bool rowsChanged = heightForWidth(rect.width()) != m_reportedHeight;
        QLayout::setGeometry(rect);
        place(rect, true);
        // The window's minimum height follows the rows.
        if (rowsChanged && parentWidget())
            parentWidget()->updateGeometry();
    }

private:
    // An item's width in its row: the width it asks for, or its least width
    // where it grows with the row (a track bar).
    static int itemWidth(const QLayoutItem *item)
    {
        if (item->expandingDirections() & Qt::Horizontal)
            return item->minimumSize().width();
        return item->sizeHint().width();
    }

    // Places the items in rows inside rect (when apply) and gives the height
    // the rows take.
    int place(const QRect &rect, bool apply) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        const QMargins m = contentsMargins();
        std::vector<const QLayoutItem *> row;
        int y = area.top();
        int rows = 0;
        const auto finishRow = [&] {
            if (row.empty())
                return;
            int used = 0, growing = 0, height = 0;
            for (const QLayoutItem *item : row) {
                used += itemWidth(item);
                height = std::max(height, item->sizeHint().height());
                if (item->expandingDirections() & Qt::Horizontal)
                    ++growing;
            }
            used += spacing() * int(row.size() - 1);
            if (apply) {
                int extra = std::max(area.width() - used, 0);
                int x = area.left();
                for (const QLayoutItem *item : row) {
                    int w = itemWidth(item);
                    if (growing && (item->expandingDirections() & Qt::Horizontal)) {
                        const int share = extra / growing--;
                        w += share;
                        extra -= share;
                    }
                    const int h = std::min(item->sizeHint().height(), height);
                    const_cast<QLayoutItem *>(item)->setGeometry(
                        QRect(x, y + (height - h) / 2, w, h));
                    x += w + spacing();
                }
            }
            y += height + spacing();
            ++rows;
            row.clear();
        };
        int x = 0;
        for (const QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const int w = itemWidth(item);
            if (!row.empty() && x + spacing() + w > area.width()) {
                finishRow();
                x = 0;
            }
            x += (row.empty() ? 0 : spacing()) + w;
            row.push_back(item);
        }
        finishRow();
        if (rows == 0)
            return m.top() + m.bottom();
        return y - spacing() - area.top() + m.top() + m.bottom();
    }

    std::vector<QLayoutItem *> m_items;
    // The height the minimum size gave last.
    mutable int m_reportedHeight = -1;
    // The width the strip was laid out at last.
    int m_givenWidth = -1;
};

ToolStrip::ToolStrip(QWidget *parent) : QWidget(parent), m_rows(new RowLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ToolStrip::~ToolStrip() = default;

QAction *ToolStrip::addWidget(QWidget *widget)
{
    auto *action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    addAction(action);
    return action;
}

QAction *ToolStrip::addSeparator()
{
    auto *action = new QAction(this);
    action->setSeparator(true);
    addAction(action);
    return action;
}

QWidget *ToolStrip::widgetForAction(QAction *action) const
{
    const auto found = m_widgets.find(action);
    return found == m_widgets.end() ? nullptr : found->second.data();
}

int ToolStrip::heightForWidth(int width) const
{
    return m_rows->heightForWidth(width);
}

void ToolStrip::actionEvent(QActionEvent *event)
{
    QAction *action = event->action();
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget *widget = nullptr;
        if (auto *wa = qobject_cast<QWidgetAction *>(action))
            widget = wa->requestWidget(this);
        if (!widget && action->isSeparator()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedWidth(6);
            widget = line;
        }
        if (!widget) {
            auto *button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setDefaultAction(action);
            widget = button;
        }
        m_widgets[action] = widget;
        widget->setVisible(action->isVisible());
        int index = m_rows->count();
        if (event->before())
            if (QWidget *next = widgetForAction(event->before()))
                index = m_rows->indexOf(next);
        m_rows->insertWidgetAt(index, widget);
        break;
    }
    case QEvent::ActionChanged:
        if (QWidget *widget = widgetForAction(action);
            widget && widget->isHidden() == action->isVisible()) {
            widget->setVisible(action->isVisible());
            m_rows->invalidate();
        }
        break;
    case QEvent::ActionRemoved:
        if (QWidget *widget = widgetForAction(action)) {
            delete m_rows->takeAt(m_rows->indexOf(widget));
            if (auto *wa = qobject_cast<QWidgetAction *>(action))
                wa->releaseWidget(widget);
            else
                delete widget;
        }
        m_widgets.erase(action);
        break;
    default:
        break;
    }
    QWidget::actionEvent(event);
}

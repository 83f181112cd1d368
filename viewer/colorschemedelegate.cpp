/*
 * Paints each colour-scheme entry: a framed swatch (three stripes for rows 1 and 2, else the row's
 * ColorItemRole colour) and then the name at TextOffset. sizeHint sizes an entry from the same
 * offset and the text width.
 */
#include "viewer/colorschemedelegate.h"

#include "common/jov21.h"
#include "common/widgets/listfillers.h"

#include <QApplication>
#include <QPainter>

#include "common/colorconv.h"

#include <algorithm>


void ColorSchemeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0)
        return;
    const QRect r = option.rect;
    // R and B are one past the last pixel, so QRect's inclusive right() and bottom() become
    // exclusive edges.
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.palette;
    painter->save();
    painter->fillRect(r, selected ? pal.highlight() : pal.base());
    // Right and bottom edges are exclusive, as the list's rectangles are.
    const auto fill = [&](int x1, int x2, const QColor &color) {
        // Stripes leave two pixels above and below; x2 is exclusive, so fill(L+2, L+11) covers
        // L+2..L+10.
        painter->fillRect(QRect(QPoint(x1, T + 2), QPoint(x2 - 1, B - 2)), color);
    };
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(L + 1, T + 1), QPoint(L + 25, B - 2)));
    switch (index.row()) {
    case 1: // "False Colors, Maximum Red"
        // Each stripe starts on the previous stripe's last column and overdraws it: L+2..L+10,
        // L+10..L+18, L+18..L+25.
        fill(L + 2, L + 11, toQColor(0xFF0000));
        fill(L + 10, L + 19, toQColor(0xFFFF00));
        fill(L + 18, L + 26, toQColor(0x0000FF));
        break;
    case 2: // "False Colors, Maximum White"
        fill(L + 2, L + 11, toQColor(0x00007F));
        fill(L + 10, L + 19, toQColor(0x7F7F00));
        fill(L + 18, L + 26, Qt::white);
        break;
    default:
        // Row 0 and any row past 2 use a single colour taken from the model.
        fill(L + 2, L + 26, toQColor(TColor(index.data(ColorItemRole).toUInt())));
        break;
    }
    painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    painter->setFont(option.font);
    painter->drawText(QRect(QPoint(L + TextOffset, T), QPoint(R - 1, B - 1)),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize ColorSchemeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const QFontMetrics fm(option.font);
    const int text = fm.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The width is the text start plus its advance plus 6 pixels of margin; the height is the font
    // height plus 4, but never below 16.
    return QSize(TextOffset + text + 6, std::max(fm.height() + 4, 16));
}

#pragma once
// Draws the entries of the viewer's colour-scheme list: a swatch in the
// scheme's colour (three stripes for the two false-colour schemes) and the
// scheme's name beside it.

#include <QStyledItemDelegate>

class ColorSchemeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the text of an entry starts, from the item's left edge.
    static constexpr int TextOffset = 29;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#include "controls/tvertbtn.h"

#include "common/widgets/elidedlabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>

TVertBtn::TVertBtn(QWidget *owner) : QToolButton(owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVertBtn::SetOrientation(TCaptionOrientation value)
{
    fOrientation = value;
    repaint();
}

QFont TVertBtn::captionFont() const
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    return f;
}

QStringList TVertBtn::WholeLines() const
{
    QStringList lines;
    for (const QString &l : {fFirstLine, fSecondLine})
        if (!l.isEmpty())
            lines << OneLine(l);
    return lines;
}

QStringList TVertBtn::ShownLines() const
{
    // A channel's name comes from its file: a line longer than the button is
    // cut with an ellipsis (the whole caption is in the tooltip), so that it
    // stays inside the button rather than running past both ends.
    const QFontMetrics fm(captionFont());
    const int room = fOrientation == coVertical ? height() : width();
    QStringList lines = WholeLines();
    for (QString &line : lines)
        line = CutToWidth(fm, line, room);
    return lines;
}

bool TVertBtn::IsElided() const
{
    return ShownLines() != WholeLines();
}

bool TVertBtn::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (IsElided()) {
            QStringList whole; // as given: the tooltip shows line breaks
            for (const QString &l : {fFirstLine, fSecondLine})
                if (!l.isEmpty())
                    whole << l;
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(),
                               PlainToolTip(whole.join(QLatin1Char('\n'))), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QToolButton::event(e);
}

QList<TVertBtn::LinePlace> TVertBtn::LinePlaces() const
{
    QList<LinePlace> places;
    const QStringList lines = ShownLines();
    if (lines.isEmpty())
        return places;
    const QFontMetrics fm(captionFont());
    const int W = width(), H = height();
    const int h = fm.height();
    if (fOrientation == coVertical) {
        // Text turned to read upwards: its width runs along the button's height.
        if (lines.size() == 1) {
            const int w = fm.horizontalAdvance(lines[0]);
            places.append({lines[0], {(W - h) / 2, H - (H - w) / 2}});
        } else {
            const int g = (W - 2 * h) / 3;
            for (int k = 0; k < 2; ++k) {
                const int w = fm.horizontalAdvance(lines[k]);
                places.append({lines[k], {k == 0 ? g : 2 * g + h, H - (H - w) / 2}});
            }
        }
    } else if (lines.size() == 1) {
        const int w = fm.horizontalAdvance(lines[0]);
        places.append({lines[0], {(W - w) / 2, (H - h) / 2}});
    } else {
        const int g = (H - 2 * h) / 3;
        for (int k = 0; k < 2; ++k) {
            const int w = fm.horizontalAdvance(lines[k]);
            places.append({lines[k], {(W - w) / 2, k == 0 ? g : 2 * g + h}});
        }
    }
    return places;
}

void TVertBtn::paintEvent(QPaintEvent *)
{
    QStylePainter sp(this);
    sp.fillRect(rect(), palette().button());
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    sp.drawComplexControl(QStyle::CC_ToolButton, option);
    const QList<LinePlace> places = LinePlaces();
    if (places.isEmpty())
        return;
    QPainter &p = sp;
    p.setFont(captionFont());
    p.setPen(palette().buttonText().color());
    const int ascent = QFontMetrics(captionFont()).ascent();
    for (const LinePlace &place : places) {
        p.save();
        if (fOrientation == coVertical) {
            // The line's top edge lies at x, its start at y; it runs upwards.
            p.translate(place.at.x(), place.at.y());
            p.rotate(-90);
            p.drawText(0, ascent, place.text);
        } else {
            p.drawText(place.at.x(), place.at.y() + ascent, place.text);
        }
        p.restore();
    }
}

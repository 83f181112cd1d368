#include "common/widgets/elidedlabel.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {
// A label is never narrower than this many average characters (with the
// ellipsis), nor asks for more than SizeHintChars of them.
constexpr int LeastChars = 3;
constexpr int SizeHintChars = 40;

int leastTextWidth(const QFontMetrics &fm)
{
    return LeastChars * fm.averageCharWidth() + fm.horizontalAdvance(QChar(0x2026));
}
} // namespace

QString CutToWidth(const QFontMetrics &fm, const QString &line, int width)
{
    // elidedText measures finer than the advance: a text that fits stays whole.
    return fm.horizontalAdvance(line) <= width ? line
                                               : fm.elidedText(line, Qt::ElideRight, std::max(width, 0));
}

QString OneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line;
}

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Rich text so that the tip wraps; escaped so that markup shows as written;
    // its lines as they are, a file's CR LF as one break.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + lines.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void SetElidedCaption(QAbstractButton *button, const QString &text, int width)
{
    QString shown = CutToWidth(button->fontMetrics(), OneLine(text), width);
    button->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setToolTip(PlainToolTip(text));
}

ElidedLabel::ElidedLabel(QWidget *parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    QLabel::setTextFormat(Qt::PlainText);
    QLabel::setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    setToolTip(PlainToolTip(text));
}

void ElidedLabel::clear()
{
    setText(QString());
}

QRect ElidedLabel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString ElidedLabel::shownText() const
{
    return CutToWidth(fontMetrics(), OneLine(text()), textRect().width());
}

bool ElidedLabel::isElided() const
{
    return shownText() != OneLine(text());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return around(leastTextWidth(fontMetrics()));
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int wanted =
        std::min(fm.horizontalAdvance(OneLine(text())), SizeHintChars * fm.averageCharWidth());
    return around(std::max(leastTextWidth(fm), wanted));
}

QSize ElidedLabel::around(int textWidth) const
{
    const QMargins frame = contentsMargins();
    return QSize(textWidth + frame.left() + frame.right() + 2 * margin(),
                 fontMetrics().height() + frame.top() + frame.bottom() + 2 * margin());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int flags =
        int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine;
    style()->drawItemText(&painter, textRect(), flags, option.palette, isEnabled(), shownText(),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    update();
}

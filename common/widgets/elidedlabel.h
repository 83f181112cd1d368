#pragma once
// A label for a text that comes from a file or from the user (a comment, a
// file or folder name, a channel name, a status text): the text never sets
// the window's size. It is shown on one line as plain text, cut with an
// ellipsis where the label is narrower, and whole in the label's tooltip.

#include <QLabel>

class QFontMetrics;

class QAbstractButton;

class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Hide QLabel's: the tooltip follows the text.
    void setText(const QString &text);
    void clear();

    // The text as it is drawn at the label's present width.
    QString shownText() const;
    bool isElided() const;

    // Neither depends on the text beyond a few characters.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    QSize around(int textWidth) const;
};

// The tooltip that shows text whole, never read as markup, wrapped where long.
QString PlainToolTip(const QString &text);

// text on one line: line breaks and tabs become spaces.
QString OneLine(const QString &text);

// line as drawn in width pixels: whole where it fits, else cut with an ellipsis.
QString CutToWidth(const QFontMetrics &fm, const QString &line, int width);

// A check box or button that names something from a file: its caption is cut
// to at most width pixels, '&' shows as itself, the whole name is in its tooltip.
void SetElidedCaption(QAbstractButton *button, const QString &text, int width);

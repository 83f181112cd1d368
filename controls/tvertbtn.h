#pragma once
// TVertBtn: a push button whose caption is one or two bold lines, written
// across (coHorizontal) or turned to read upwards (coVertical). The
// oscilloscope labels each channel panel with one: name above, unit below.

#include <QToolButton>

enum TCaptionOrientation { coHorizontal, coVertical };

class TVertBtn : public QToolButton
{
    Q_OBJECT

public:
    explicit TVertBtn(QWidget *owner = nullptr);

    QString FirstLine() const { return fFirstLine; }
    void SetFirstLine(const QString &text) { fFirstLine = text; }
    QString SecondLine() const { return fSecondLine; }
    void SetSecondLine(const QString &text) { fSecondLine = text; }
    TCaptionOrientation Orientation() const { return fOrientation; }
    void SetOrientation(TCaptionOrientation value);

    // Where each non-empty line is drawn: its text's left end on the baseline
    // side, in the button's unrotated coordinates (x across, y down); for a
    // vertical caption y is the point where the upward text starts.
    struct LinePlace
    {
        QString text;
        QPoint at;
    };
    QList<LinePlace> LinePlaces() const;
    // Whether a line is longer than the button and drawn cut; then the
    // button's tooltip shows both lines whole.
    bool IsElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont captionFont() const;
    QStringList WholeLines() const; // the lines that are not empty, each on one line
    QStringList ShownLines() const; // those as drawn at the button's size

    TCaptionOrientation fOrientation = coHorizontal;
    QString fFirstLine, fSecondLine;
};

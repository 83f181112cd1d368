#pragma once
// The cursor track bars: TVertTrackBar, a vertical bar (top = Max, bottom =
// Min) with a thumb pointing left and optional tick marks, and THorzTrackBar,
// its horizontal twin (left = Min, right = Max) with a thumb pointing down.
// The oscilloscope moves its cursors with them. A thumb move repaints only the
// thumb's 15 x 15 square at the old and the new place.

#include <QWidget>

class TVertTrackBar : public QWidget
{
    Q_OBJECT

public:
    explicit TVertTrackBar(QWidget *owner = nullptr);

    int Max() const { return fMax; }
    void setMax(int value);
    int Min() const { return fMin; }
    void setMin(int value);
    int PageSize() const { return fPageSize; }
    void setPageSize(int value) { fPageSize = std::uint16_t(value); }
    // Limited to Min .. Max; a change repaints the thumb and raises OnChange.
    int Position() const { return fPosition; }
    void setPosition(int value);
    bool Sliding() const { return fSliding; }
    // Tick marks in pixels, drawn at the next paint; an interval of 0: none.
    void SetTickPos(int majorInterval, int majorPos, int minorCount);
    // The row of the thumb's centre.
    int ThumbCentre() const;

    QSize sizeHint() const override { return {17, 150}; }

signals:
    void OnChange(TVertTrackBar *sender);

protected:
    virtual void Change() { emit OnChange(this); }
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect thumbRect() const;

    int fMax = 2250, fMin = -2250, fPosition = 0;
    std::uint16_t fPageSize = 200;
    bool fSliding = false;
    int fMajorTickInterval = 0, fFirstMajorTickPos = 0, fMinorTickCount = 0;
};

class THorzTrackBar : public QWidget
{
    Q_OBJECT

public:
    explicit THorzTrackBar(QWidget *owner = nullptr);
    // The cursor object is kept for its owner; the bar does not use it.
    THorzTrackBar(QWidget *owner, QObject *theCursor);

    int Max() const { return fMax; }
    void setMax(int value);
    int Min() const { return fMin; }
    void setMin(int value);
    int PageSize() const { return fPageSize; }
    void setPageSize(int value) { fPageSize = value; }
    // Not limited; a change repaints the thumb and raises OnChange.
    int Position() const { return fPosition; }
    void setPosition(int value);
    // The thumb's column; writing it sets the position without OnChange.
    int ScreenPos() const { return ValueToPixel(fPosition); }
    void setScreenPos(int x);
    bool CursorVisible() const { return fMin <= fPosition && fPosition <= fMax; }
    // Stores range and position, PageSize := range div 20; no repaint, no event.
    void SetParams(int theMax, int theMin, int thePos);
    bool Sliding() const { return fSliding; }
    QObject *Cursor() const { return fCursor; }

    int ValueToPixel(int v) const;
    int PixelToValue(int p) const;
    int ClampValue(int v) const;

    QSize sizeHint() const override { return {200, 17}; }

signals:
    void OnChange(THorzTrackBar *sender);

protected:
    virtual void Change() { emit OnChange(this); }
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect thumbRect() const;

    QObject *fCursor = nullptr;
    int fMax = 65536, fMin = 0, fPosition = 0;
    int fPageSize = 3276;
    bool fSliding = false;
};

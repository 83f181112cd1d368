#include "controls/cursortrackbars.h"
#include "controls/dualtrackglyphs.h"

#include "common/numeric.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int ThumbSize = 15;
const QColor SilverColor(0xC0, 0xC0, 0xC0);
const QColor Grey(0x80, 0x80, 0x80);

// The 8 x 8 dither brushes of a disabled bar, made once: white with every odd
// pixel black (vertical bar) or silver (horizontal bar, the dual track bar's).
const QBrush &blackDither()
{
    static const QBrush brush = [] {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::white);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                if ((i + j) % 2)
                    img.setPixelColor(i, j, Qt::black);
        return QBrush(img);
    }();
    return brush;
}

const QBrush &silverDither()
{
    static const QBrush brush(DualTrackDitherBitmap());
    return brush;
}

// A thumb in a 15 x 15 square at r: a silver rectangle whose half towards
// the bar's value narrows to a point (left for the vertical bar, down for
// the horizontal one), with a white highlight and grey and black edges.
void drawThumb(QPainter &p, const QRect &r, bool pointLeft, bool enabled, const QBrush &dither)
{
    const int l = r.left(), t = r.top(), R = r.left() + ThumbSize - 1, B = r.top() + ThumbSize - 1;
    const int mid = ThumbSize / 2;
    QPolygon shape;
    if (pointLeft)
        shape << QPoint(l, t + mid) << QPoint(l + mid, t) << QPoint(R, t) << QPoint(R, B)
              << QPoint(l + mid, B);
    else
        shape << QPoint(l, t) << QPoint(R, t) << QPoint(R, t + mid) << QPoint(l + mid, B)
              << QPoint(l, t + mid);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? QBrush(SilverColor) : dither);
    p.drawPolygon(shape);
    p.setBrush(Qt::NoBrush);
    // Edges: black outside, grey on the shaded sides, white on the lit ones.
    p.setPen(Qt::black);
    p.drawPolygon(shape);
    p.setPen(Qt::white);
    if (pointLeft) {
        p.drawLine(l + 1, t + mid, l + mid, t + 1);
        p.drawLine(l + mid, t + 1, R - 1, t + 1);
    } else {
        p.drawLine(l + 1, t + 1, R - 1, t + 1);
        p.drawLine(l + 1, t + 1, l + 1, t + mid);
    }
    p.setPen(Grey);
    if (pointLeft) {
        p.drawLine(l + 1, t + mid, l + mid, B - 1);
        p.drawLine(l + mid, B - 1, R - 1, B - 1);
        p.drawLine(R - 1, t + 1, R - 1, B - 1);
    } else {
        p.drawLine(R - 1, t + 1, R - 1, t + mid);
        p.drawLine(R - 1, t + mid, l + mid, B - 1);
    }
    p.restore();
}

} // namespace

// ---------------------------------------------------------------- vertical

TVertTrackBar::TVertTrackBar(QWidget *owner) : QWidget(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(17, 150);
}

void TVertTrackBar::SetTickPos(int majorInterval, int majorPos, int minorCount)
{
    fMajorTickInterval = majorInterval;
    fFirstMajorTickPos = majorPos;
    fMinorTickCount = minorCount;
}

int TVertTrackBar::ThumbCentre() const
{
    const int c = MulDiv(height() - 1, fMax - fPosition, fMax - fMin);
    return fMax == fMin || c < 0 ? 0 : c;
}

QRect TVertTrackBar::thumbRect() const
{
    return {1, ThumbCentre() - 7, ThumbSize, ThumbSize};
}

void TVertTrackBar::setPosition(int value)
{
    value = std::clamp(value, std::min(fMin, fMax), std::max(fMin, fMax));
    if (value == fPosition)
        return;
    const QRect old = thumbRect();
    fPosition = value;
    update(old);
    update(thumbRect());
    Change();
}

void TVertTrackBar::setMax(int value)
{
    if (value == fMax)
        return;
    fMax = value;
    if (fPosition > fMax)
        setPosition(fMax);
    update();
}

void TVertTrackBar::setMin(int value)
{
    if (value == fMin)
        return;
    fMin = value;
    if (fPosition < fMin)
        setPosition(fMin);
    update();
}

void TVertTrackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QBrush &dither = blackDither();
    p.fillRect(rect(), isEnabled() ? QBrush(Qt::white) : dither);
    if (fMajorTickInterval != 0) {
        p.setPen(QPen(Qt::black, 1));
        const int step = std::abs(fMajorTickInterval);
        for (int y = fFirstMajorTickPos + step; y >= -step; y -= step) {
            if (y >= 0 && y < height())
                p.drawLine(3, y, 13, y);
            for (int k = 1; k <= fMinorTickCount; ++k) {
                const int m = y + MulDiv(step, k, fMinorTickCount + 1);
                if (m >= 0 && m < height())
                    p.drawLine(6, m, 10, m);
            }
        }
    }
    drawThumb(p, thumbRect(), true, isEnabled(), dither);
}

void TVertTrackBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        setPosition(fPosition + fPageSize);
        break;
    case Qt::Key_PageDown:
        setPosition(fPosition - fPageSize);
        break;
    case Qt::Key_End:
        setPosition(fMin);
        break;
    case Qt::Key_Home:
        setPosition(fMax);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (fPosition > fMin)
            setPosition(fPosition - 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (fPosition < fMax)
            setPosition(fPosition + 1);
        break;
    case Qt::Key_0:
        setPosition(0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TVertTrackBar::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && thumbRect().contains(pos)) {
        fSliding = true;
        return;
    }
    const int d = fMax == fMin ? 0 : MulDiv(fPosition - fMin, height(), fMax - fMin);
    setPosition(pos.y() < height() - d - 1 ? fPosition + fPageSize : fPosition - fPageSize);
}

void TVertTrackBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    setCursor(thumbRect().contains(pos) || fSliding ? Qt::SizeVerCursor : Qt::ArrowCursor);
    if (!fSliding || height() <= 7)
        return;
    const int v = fMin + MulDiv(height() - pos.y() - 7, fMax - fMin, height() - 7);
    setPosition(std::clamp(v, fMin, fMax));
}

void TVertTrackBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        fSliding = false;
}

void TVertTrackBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TVertTrackBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TVertTrackBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// ---------------------------------------------------------------- horizontal

THorzTrackBar::THorzTrackBar(QWidget *owner) : QWidget(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 17);
}

THorzTrackBar::THorzTrackBar(QWidget *owner, QObject *theCursor) : THorzTrackBar(owner)
{
    fCursor = theCursor;
}

int THorzTrackBar::ValueToPixel(int v) const
{
    const int w = std::max(width(), 1);
    if (fMax == fMin)
        return 0;
    const std::int64_t p = Round((double(v) - fMin) * (w - 1) / (double(fMax) - fMin));
    return int(std::clamp<std::int64_t>(p, 0, w - 1));
}

int THorzTrackBar::PixelToValue(int p) const
{
    const int w = width();
    if (w <= 1)
        return fMin;
    return int(std::clamp<std::int64_t>(fMin + Round(double(p) * (double(fMax) - fMin) / (w - 1)),
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()));
}

int THorzTrackBar::ClampValue(int v) const
{
    return std::clamp(v, std::min(fMin, fMax), std::max(fMin, fMax));
}

QRect THorzTrackBar::thumbRect() const
{
    return {ScreenPos() - 7, 1, ThumbSize, ThumbSize};
}

void THorzTrackBar::setPosition(int value)
{
    if (value == fPosition)
        return;
    const QRect old = thumbRect();
    fPosition = value;
    update(old);
    update(thumbRect());
    Change();
}

void THorzTrackBar::setScreenPos(int x)
{
    x = std::clamp(x, 0, std::max(width() - 1, 0));
    fPosition = PixelToValue(x);
    update();
}

void THorzTrackBar::SetParams(int theMax, int theMin, int thePos)
{
    fMax = theMax;
    fMin = theMin;
    fPosition = thePos;
    fPageSize = int((std::int64_t(theMax) - theMin) / 20);
}

void THorzTrackBar::setMax(int value)
{
    if (value == fMax)
        return;
    fMax = value;
    if (fPosition > fMax)
        setScreenPos(ValueToPixel(fMax));
    fPageSize = int((std::int64_t(fMax) - fMin) / 20);
    update();
}

void THorzTrackBar::setMin(int value)
{
    if (value == fMin)
        return;
    fMin = value;
    if (fPosition < fMin)
        setScreenPos(ValueToPixel(fMin));
    fPageSize = int((std::int64_t(fMax) - fMin) / 20);
    update();
}

void THorzTrackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QBrush &dither = silverDither();
    p.fillRect(rect(), isEnabled() ? QBrush(Qt::white) : dither);
    drawThumb(p, thumbRect(), false, isEnabled(), dither);
}

void THorzTrackBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        setPosition(ClampValue(fPosition + fPageSize));
        break;
    case Qt::Key_PageDown:
        setPosition(ClampValue(fPosition - fPageSize));
        break;
    case Qt::Key_End:
        setPosition(fMin);
        break;
    case Qt::Key_Home:
        setPosition(fMax);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (fPosition > fMin)
            setPosition(ClampValue(fPosition - 1));
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (fPosition < fMax)
            setPosition(ClampValue(fPosition + 1));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void THorzTrackBar::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && thumbRect().contains(pos)) {
        fSliding = true;
        return;
    }
    setPosition(ClampValue(PixelToValue(pos.x()) < fPosition ? fPosition - fPageSize
                                                             : fPosition + fPageSize));
}

void THorzTrackBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    setCursor(thumbRect().contains(pos) || fSliding ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (!fSliding)
        return;
    setPosition(ClampValue(PixelToValue(pos.x())));
}

void THorzTrackBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        fSliding = false;
}

void THorzTrackBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void THorzTrackBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void THorzTrackBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

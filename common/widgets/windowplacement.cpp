#include "common/widgets/windowplacement.h"

#include "platform/settings/tregistryinifile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QPointer<const QWidget> &mainWindowStrip()
{
    static QPointer<const QWidget> strip;
    return strip;
}

TRect toRect(const QRect &r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Fits its window into the placement area whenever the window is shown.
class PlacementKeeper : public QObject
{
public:
    static constexpr const char *Name = "PlacementKeeper";
    explicit PlacementKeeper(QWidget *window) : QObject(window)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            FitInPlacementArea(window, window->size());
        }
        return false;
    }
};

// The frame the window manager puts, or will put, around a window's client
// area, and where the window's position lies in it.
struct FrameShape
{
    explicit FrameShape(const QWidget *window)
    {
        if (const QWindow *handle = window->windowHandle())
            border = handle->frameMargins();
        if (!border.isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint))
            return;
        // Before the window manager framed the window (its first show), the
        // title bar is still to come. Qt takes an unmade window's position as
        // its frame's, and a made one's as its client area's until then.
        border.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
        if (window->testAttribute(Qt::WA_WState_Created))
            clientOffset = QPoint(0, border.top());
    }
    QPoint corner(const QWidget *window) const { return window->pos() - clientOffset; }
    void moveCorner(QWidget *window, QPoint corner) const { window->move(corner + clientOffset); }

    QMargins border;
    QPoint clientOffset;
};

// Where frame's top left corner goes to keep it inside free: a frame larger
// than free keeps its top left corner (and its title bar) in it.
QPoint CornerInside(const QRect &frame, const QRect &free)
{
    return {std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width())),
            std::max(free.top(), std::min(frame.top(), free.bottom() + 1 - frame.height()))};
}

} // namespace

TWindowPlacement GetWindowPlacement(const QWidget *form)
{
    TWindowPlacement w;
    const Qt::WindowStates state = form->windowState();
    if (state & Qt::WindowMinimized) {
        w.showCmd = SW_SHOWMINIMIZED;
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
            w.flags = WPF_RESTORETOMAXIMIZED;
    } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        w.showCmd = SW_SHOWMAXIMIZED;
    } else {
        w.showCmd = SW_SHOWNORMAL;
    }
    // Windows reports (-1, -1) for positions it never set.
    w.ptMinPosition = {-1, -1};
    w.ptMaxPosition = {-1, -1};
    QRect normal = form->geometry();
    if (w.showCmd != SW_SHOWNORMAL && form->normalGeometry().isValid())
        normal = form->normalGeometry();
    w.rcNormalPosition = toRect(normal);
    return w;
}

void SetWindowPlacement(QWidget *form, const TWindowPlacement &w)
{
    form->setWindowState(form->windowState() &
                         ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    const TRect &r = w.rcNormalPosition;
    form->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void SavePosToRegistry(const QWidget *form, TRegistryIniFile &iniFile, const QString &section,
                       const QString &ident)
{
    iniFile.WriteString(section, ident, PlacementToStr(GetWindowPlacement(form)));
}

void RestorePosFromRegistry(QWidget *form, TRegistryIniFile &iniFile, const QString &section,
                            const QString &ident, bool useDefault)
{
    const QString text = iniFile.ReadString(section, ident, QString());
    if (!text.isEmpty()) {
        const TWindowPlacement w = StrToPlacement(text);
        if (PlacementRestorable(w))
            SetWindowPlacement(form, w);
        return;
    }
    if (!useDefault)
        return;
    TWindowPlacement w;
    w.showCmd = SW_SHOW;
    const QScreen *screen = QGuiApplication::primaryScreen();
    w.rcNormalPosition = screen ? toRect(screen->availableGeometry()) : TRect{0, 0, 799, 599};
    SetWindowPlacement(form, w);
}

void SetMainWindowStrip(const QWidget *strip)
{
    mainWindowStrip() = strip;
}

QRect PlacementArea(const QScreen *screen)
{
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    const QWidget *strip = mainWindowStrip().data();
    if (!strip || !strip->isVisible() || strip->screen() != screen)
        return area;
    int below = strip->frameGeometry().bottom() + 1;
    // Before the window manager framed it, the strip's title bar is not counted yet.
    if (strip->frameGeometry() == strip->geometry())
        below += strip->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Only a strip along the top is kept clear; a main window made tall is not.
    if (below > area.top() && below < area.center().y())
        area.setTop(below);
    return area;
}

void FitInPlacementArea(QWidget *window, QSize wanted)
{
    if (const QScreen *where = window->screen()) {
        const QRect free = PlacementArea(where);
        const FrameShape shape(window);
        wanted =
            wanted.boundedTo(QSize(free.width() - shape.border.left() - shape.border.right(),
                                   free.height() - shape.border.top() - shape.border.bottom()));
        const QRect frame(shape.corner(window), wanted.grownBy(shape.border));
        if (window->isVisible() && !free.contains(frame))
            shape.moveCorner(window, CornerInside(frame, free));
    }
    window->resize(wanted);
}

void MoveInPlacementArea(QWidget *window, QPoint corner)
{
    const QScreen *where = window->screen();
    if (!where)
        return;
    const FrameShape shape(window);
    const QRect frame(corner, window->size().grownBy(shape.border));
    shape.moveCorner(window, CornerInside(frame, PlacementArea(where)));
}

void CentreInPlacementArea(QWidget *window)
{
    const QScreen *where = window->screen();
    if (!where)
        return;
    const QRect free = PlacementArea(where);
    const FrameShape shape(window);
    QRect frame(QPoint(), window->size().grownBy(shape.border));
    frame.moveCenter(free.center());
    shape.moveCorner(window, CornerInside(frame, free));
}

void KeepInPlacementArea(QWidget *window, QSize wanted)
{
    FitInPlacementArea(window, wanted);
    if (!window->findChild<QObject *>(QLatin1String(PlacementKeeper::Name),
                                      Qt::FindDirectChildrenOnly))
        new PlacementKeeper(window);
}

#include "common/widgets/windowplacement.h"

#include "platform/settings/tregistryinifile.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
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

int &stripTallestHeight()
{
    static int height = 0;
    return height;
}

TRect toRect(const QRect &r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The frame the window manager puts, or will put, around a window's client
// area. Windows are moved by their client area (Qt asks the window manager to
// keep it where it is put, framed or not yet), so that a window lands where it
// is placed whether or not its frame is known yet.
struct FrameShape
{
    explicit FrameShape(const QWidget *window)
    {
        if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
            return;
        if (const QWindow *handle = window->windowHandle())
            border = handle->frameMargins();
        static QMargins lastKnown;
        if (!border.isNull()) {
            lastKnown = border;
            return;
        }
        // Before the window manager framed the window, its frame is taken to
        // be the last one seen, else a title bar and edges as the style draws
        // a framed window.
        border = lastKnown;
        if (border.isNull()) {
            const int edge = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
            border =
                QMargins(edge, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), edge, edge);
        }
    }
    QPoint offset() const { return {border.left(), border.top()}; }
    QPoint corner(const QWidget *window) const { return window->geometry().topLeft() - offset(); }
    void moveCorner(QWidget *window, QPoint corner) const
    {
        window->setGeometry(QRect(corner + offset(), window->size()));
    }

    QMargins border;
};

// How a window is placed at each show: marks a window kept by
// KeepInPlacementArea, centred or not.
class PlacementKeeper : public QObject
{
public:
    static constexpr const char *Name = "PlacementKeeper";
    PlacementKeeper(QWidget *window, bool centred) : QObject(window), centred(centred)
    {
        setObjectName(QLatin1String(Name));
    }
    const bool centred;
};

PlacementKeeper *keeperOf(const QWidget *window)
{
    return window->findChild<PlacementKeeper *>(QLatin1String(PlacementKeeper::Name),
                                                Qt::FindDirectChildrenOnly);
}

// A window placed before the window manager framed it was placed with a
// guessed frame. Its client area stays where it was put when the frame comes,
// so once the real frame is known (the window is on the screen) the window is
// fitted again if its frame leaves the free area: no edge of a frame larger
// than the guess is then off the screen.
class FramedRefit : public QObject
{
public:
    static constexpr const char *Name = "FramedRefit";
    // Watches a window placed with a guessed frame, once.
    static void watch(QWidget *window)
    {
        const QWindow *handle = window->windowHandle();
        if ((handle && !handle->frameMargins().isNull()) ||
            window->windowFlags().testFlag(Qt::FramelessWindowHint) ||
            window->findChild<QObject *>(QLatin1String(Name), Qt::FindDirectChildrenOnly))
            return;
        new FramedRefit(window);
    }

protected:
    explicit FramedRefit(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The native window exists once the window is shown.
        if (watched == m_window) {
            if (event->type() == QEvent::Show)
                if (QWindow *handle = m_window->windowHandle())
                    handle->installEventFilter(this);
            return false;
        }
        auto *handle = qobject_cast<QWindow *>(watched);
        if (!handle || event->type() != QEvent::Expose || !handle->isExposed() ||
            handle->frameMargins().isNull())
            return false;
        handle->removeEventFilter(this);
        m_window->removeEventFilter(this);
        deleteLater();
        if (const QScreen *where = m_window->screen();
            where && !PlacementArea(where).contains(m_window->frameGeometry())) {
            FitInPlacementArea(m_window, m_window->size());
            MoveInPlacementArea(m_window, FrameShape(m_window).corner(m_window));
        }
        return false;
    }

private:
    QWidget *m_window;
};

// Places the kept windows and every dialog as they are shown. A dialog centres
// itself over its parent in its own show handling, so the show event is
// handed on first (to every filter and the window) and the window placed
// after it, before it reaches the screen.
class ShowPlacer : public QObject
{
public:
    static void install()
    {
        static QPointer<ShowPlacer> placer;
        if (QCoreApplication *app = QCoreApplication::instance(); !placer && app) {
            placer = new ShowPlacer(app);
            app->installEventFilter(placer);
        }
    }

protected:
    explicit ShowPlacer(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || m_showing.contains(window) ||
            (!qobject_cast<QDialog *>(window) && !keeperOf(window)))
            return false;
        const QPointer<QWidget> alive(window);
        m_showing.append(window);
        QCoreApplication::sendEvent(window, event);
        m_showing.removeOne(window);
        if (!alive)
            return true;
        FitInPlacementArea(window, window->size());
        if (const PlacementKeeper *keeper = keeperOf(window); keeper && keeper->centred)
            CentreInPlacementArea(window);
        else
            MoveInPlacementArea(window, FrameShape(window).corner(window));
        // Shown again, a dialog stays where it was instead of being centred
        // over its parent anew.
        window->setAttribute(Qt::WA_Moved);
        return true;
    }

private:
    QList<QWidget *> m_showing;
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

void SetMainWindowStrip(const QWidget *strip, int tallestHeight)
{
    mainWindowStrip() = strip;
    stripTallestHeight() = tallestHeight;
    ShowPlacer::install();
}

QRect PlacementArea(const QScreen *screen)
{
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    const QWidget *strip = mainWindowStrip().data();
    if (!strip || !strip->isVisible() || strip->screen() != screen)
        return area;
    // The strip's frame, grown to the height it may take. The strip puts its
    // client area at the top of the screen, so its title bar lies above; until
    // the window manager framed it, its lower edge is guessed.
    int below =
        strip->frameGeometry().bottom() + 1 + std::max(0, stripTallestHeight() - strip->height());
    if (strip->frameGeometry() == strip->geometry())
        below += FrameShape(strip).border.bottom();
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
        FramedRefit::watch(window);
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
    FramedRefit::watch(window);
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

namespace {
void keepPlaced(QWidget *window, QSize wanted, bool centred)
{
    FitInPlacementArea(window, wanted);
    ShowPlacer::install();
    if (PlacementKeeper *old = keeperOf(window); old && old->centred != centred)
        delete old;
    if (!keeperOf(window))
        new PlacementKeeper(window, centred);
}
} // namespace

void KeepInPlacementArea(QWidget *window, QSize wanted)
{
    keepPlaced(window, wanted, false);
}

void KeepCentredInPlacementArea(QWidget *window, QSize wanted)
{
    keepPlaced(window, wanted, true);
    CentreInPlacementArea(window);
}

int CascadeStep(const QWidget *window)
{
    return window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
}

void PlaceAfter(QWidget *window, const QWidget *previous)
{
    const QScreen *where = window->screen();
    if (!where)
        return;
    const QRect free = PlacementArea(where);
    const FrameShape shape(window);
    QPoint corner = free.topLeft();
    if (previous && previous->isVisible()) {
        const int step = CascadeStep(previous);
        corner = FrameShape(previous).corner(previous) + QPoint(step, step);
    }
    // Back to the top left once the cascade would leave the area.
    if (!free.contains(QRect(corner, window->size().grownBy(shape.border))))
        corner = free.topLeft();
    MoveInPlacementArea(window, corner);
}

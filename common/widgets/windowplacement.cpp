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
        QMargins border =
            window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        // Before the window manager framed the window (its first show), its
        // position is its client area's and the title bar is still to come.
        const bool unframed = border.isNull();
        if (unframed)
            border.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
        wanted = wanted.boundedTo(QSize(free.width() - border.left() - border.right(),
                                        free.height() - border.top() - border.bottom()));
        const QPoint corner = unframed ? window->pos() - QPoint(0, border.top()) : window->pos();
        const QRect frame(corner, wanted.grownBy(border));
        if (window->isVisible() && !free.contains(frame)) {
            // A window whose controls need more than the area keeps its top
            // left corner (and its title bar) in it.
            const int x =
                std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width()));
            const int y =
                std::max(free.top(), std::min(frame.top(), free.bottom() + 1 - frame.height()));
            window->move(x, unframed ? y + border.top() : y);
        }
    }
    window->resize(wanted);
}

void KeepInPlacementArea(QWidget *window, QSize wanted)
{
    FitInPlacementArea(window, wanted);
    if (!window->findChild<QObject *>(QLatin1String(PlacementKeeper::Name),
                                      Qt::FindDirectChildrenOnly))
        new PlacementKeeper(window);
}

#include "commandreach.h"

#include "common/widgets/toolstrip.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>

#include <QToolBar>
#include <set>

namespace orlix::test {

namespace {

QString describe(const QWidget *w)
{
    return w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className())
                                     : w->objectName();
}

QString nameOf(QAction *a, QWidget *control)
{
    if (!a->text().isEmpty())
        return a->text();
    if (auto *b = qobject_cast<QAbstractButton *>(control); b && !b->text().isEmpty())
        return b->text();
    if (control)
        for (QLabel *l : control->findChildren<QLabel *>())
            return l->text();
    return control ? describe(control) : QStringLiteral("?");
}

QRect inWindow(const QWidget *w, const QWidget *window)
{
    return w == window ? window->rect() : QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Why the control is not seen whole in its window, or nothing.
QString hiddenPart(QWidget *control, QWidget *window)
{
    if (!control || !control->isVisible())
        return QStringLiteral("hidden");
    const QRect whole = inWindow(control, window);
    if (!window->rect().contains(whole))
        return QStringLiteral("outside the window");
    for (QWidget *a = control; a != window; a = a->parentWidget()) {
        QWidget *holder = a->parentWidget();
        if (!inWindow(holder, window).contains(whole))
            return QStringLiteral("cut by %1").arg(describe(holder));
        // The widgets stacked above it in its holder.
        const QObjectList &siblings = holder->children();
        for (qsizetype i = siblings.indexOf(a) + 1; i < siblings.size(); ++i) {
            auto *s = qobject_cast<QWidget *>(siblings[i]);
            if (s && !s->isWindow() && s->isVisible() && inWindow(s, window).intersects(whole))
                return QStringLiteral("covered by %1").arg(describe(s));
        }
    }
    return {};
}

} // namespace

QStringList unreachableCommands(QWidget *window)
{
    QStringList out;
    const auto check = [&](QAction *a, QWidget *control) {
        if (!a->isVisible() || a->isSeparator())
            return;
        if (const QString why = hiddenPart(control, window); !why.isEmpty())
            out << QStringLiteral("%1 (%2)").arg(nameOf(a, control), why);
    };
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (bar->window() != window)
            continue;
        // Outside a main window a tool bar's extension button opens nothing.
        if (!qobject_cast<QMainWindow *>(bar->parentWidget()))
            out << QStringLiteral("tool bar %1 outside a main window").arg(bar->objectName());
        for (QAction *a : bar->actions())
            check(a, bar->widgetForAction(a));
    }
    for (ToolStrip *strip : window->findChildren<ToolStrip *>())
        if (strip->window() == window && !strip->isHidden())
            for (QAction *a : strip->actions())
                check(a, strip->widgetForAction(a));
    return out;
}

namespace {

// The last size the window system reported for a window.
class ReportedSize : public QObject
{
public:
    explicit ReportedSize(QWindow *window) : m_window(window)
    {
        if (m_window)
            m_window->installEventFilter(this);
    }
    ~ReportedSize() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            size = static_cast<QResizeEvent *>(event)->size();
        return false;
    }
    QSize size;

private:
    QPointer<QWindow> m_window;
};

bool managedScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// As resizeToLeastHeight; waiting for the window manager's answer to each
// request, or only serving the layouts (which a managed window's geometry
// follows as soon as it asks: the window system answers later).
void resizeAt(QWidget *window, int width, bool waitForWindowSystem)
{
    const auto wanted = [&] {
        return QSize(width, window->minimumHeight())
            .expandedTo(window->minimumSize())
            .boundedTo(window->maximumSize());
    };
    ReportedSize reported(waitForWindowSystem ? window->windowHandle() : nullptr);
    bool asked = false;
    const auto answered = [&] {
        QElapsedTimer clock;
        clock.start();
        while (waitForWindowSystem && asked && reported.size != window->size() &&
               clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // A new width may change the tool bars' rows and so the least height,
    // which the layouts learn only once they have answered the resize.
    for (int round = 0; round < 8 && window->size() != wanted(); ++round) {
        window->resize(wanted());
        asked = true;
        answered();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    answered();
}

} // namespace

void resizeToLeastHeight(QWidget *window, int width)
{
    resizeAt(window, width, managedScreen());
}

QStringList walkWidths(QWidget *window, int from, int to)
{
    QStringList faults;
    const int step = from <= to ? 1 : -1;
    const QLatin1String direction(step > 0 ? "widening" : "narrowing");
    const auto check = [&](const char *how) {
        if (const QStringList out = unreachableCommands(window); !out.isEmpty())
            faults << QStringLiteral("%1 x %2 (%3%4): %5")
                          .arg(window->width())
                          .arg(window->height())
                          .arg(direction, QLatin1String(how), out.join(QStringLiteral(", ")));
    };
    // Every width as the layouts answer it; the widths where the least
    // height changed are those where a tool bar's rows change.
    std::set<int> rowsChange;
    int lastLeast = -1;
    for (int width = from;; width += step) {
        resizeAt(window, width, false);
        check("");
        if (window->minimumHeight() != lastLeast)
            rowsChange.insert(width);
        lastLeast = window->minimumHeight();
        if (width == to)
            break;
    }
    if (!managedScreen())
        return faults;
    // Under a window manager each request waits for its answer: too slow for
    // every width, so the widths around each change of rows (the first is
    // the start) and the last.
    rowsChange.insert(to);
    resizeAt(window, from, true);
    for (int width = from;; width += step) {
        const auto near = rowsChange.lower_bound(width - 2);
        if (near != rowsChange.end() && *near <= width + 2) {
            resizeAt(window, width, true);
            check(", managed");
        }
        if (width == to)
            break;
    }
    return faults;
}

} // namespace orlix::test

#include "shell/windowtrace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

class TWindowTrace : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Expose && type != QEvent::Hide)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || window->parent())
            return false;
        if (type == QEvent::Expose) {
            // Only the first exposure after a show: repaints expose again.
            if (!window->isExposed() || m_exposed.contains(window))
                return false;
            m_exposed.insert(window);
            connect(window, &QObject::destroyed, this, [this, window] { m_exposed.remove(window); });
            write("exposed", window);
        } else if (m_exposed.remove(window)) {
            write("hidden", window);
        }
        return false;
    }

private:
    static void write(const char *what, const QWindow *window)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "orlix-window %lld %s %s\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, what,
                     window->title().toUtf8().constData());
        std::fflush(stderr);
    }

    QSet<const QWindow *> m_exposed;
};

} // namespace

namespace WindowTrace {

void InstallIfAsked(QCoreApplication &app)
{
    if (qEnvironmentVariableIsSet("ORLIX_TRACE_WINDOWS"))
        app.installEventFilter(new TWindowTrace(&app));
}

} // namespace WindowTrace

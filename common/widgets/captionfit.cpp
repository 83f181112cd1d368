#include "common/widgets/captionfit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScreen>
#include <QSpacerItem>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

int CaptionWidth(const QString &caption)
{
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    QString shown = caption;
    if (const QString program = QGuiApplication::applicationDisplayName(); !program.isEmpty())
        shown += QStringLiteral(" \u2014 ") + program;
    // The buttons and margins take about six title heights.
    return metrics.horizontalAdvance(shown) * 6 / 5 + 6 * metrics.height() + 24;
}

void ResizeForCaption(QWidget *window, int width, int height)
{
    window->resize(WidthForCaption(window, width), height);
}

int WidthForCaption(const QWidget *window, int width)
{
    int caption = CaptionWidth(window->windowTitle());
    if (const QScreen *screen = window->screen())
        caption = std::min(caption, screen->availableGeometry().width() * 9 / 10);
    return std::max(width, caption);
}

void ReserveCaptionWidth(QWidget *dialog, QBoxLayout *layout)
{
    const QMargins m = layout->contentsMargins();
    layout->addSpacerItem(new QSpacerItem(WidthForCaption(dialog, 0) - m.left() - m.right(), 0,
                                          QSizePolicy::Minimum, QSizePolicy::Fixed));
}

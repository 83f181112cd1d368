#pragma once
// What a user can reach of a window's tool bars as the window stands, and a
// walk through every width the window can take, as a user drags its edge.

#include <QString>
#include <QStringList>

class QWidget;

namespace orlix::test {

// The commands of the window's tool bars (tool strips, and tool bars of a
// main window) that a user cannot reach: the control of a shown command
// hidden, cut by a widget that holds it or by the window's edge, or covered
// by another widget.
QStringList unreachableCommands(QWidget *window);

// Gives the window the width (or its least width, if larger) at the least
// height it takes there: its least height follows its tool bars' rows, which
// follow the width. Offscreen only the layouts' own requests are served, as
// the event loop would serve them before painting; under a window manager
// (xcb) each request also waits for the window system's answer.
void resizeToLeastHeight(QWidget *window, int width);

// Drags the window from one width to another one pixel at a time, each at its
// least height, and gives a line for each width where a command was out of
// reach. Under a window manager the walk is made once more with its answers,
// at the widths around each change of the least height.
QStringList walkWidths(QWidget *window, int from, int to);

} // namespace orlix::test

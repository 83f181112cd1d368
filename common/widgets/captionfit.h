#pragma once
// Room for a window's caption. The window manager draws the title bar in its
// own font (commonly bold, no smaller than the desktop's), shows the program's
// name after the caption and puts its buttons beside it.

#include <QString>

class QBoxLayout;
class QWidget;

// The width a top-level window needs for the whole of caption in its title bar.
int CaptionWidth(const QString &caption);

// Resizes window to width x height, widened as WidthForCaption widens it.
void ResizeForCaption(QWidget *window, int width, int height);

// width, or more where window's caption needs it, but no more than nine
// tenths of the screen's width for a caption (a file's name) longer still.
int WidthForCaption(const QWidget *window, int width);

// A dialog whose layout fixes its size: a row as wide as its caption needs.
void ReserveCaptionWidth(QWidget *dialog, QBoxLayout *layout);

#pragma once
// Keep a window's placement in the settings store as the eleven-integer text
// (length, flags, showCmd, minimized and maximized positions, normal rectangle).

#include "common/jov21util.h"

class QPoint;
class QRect;
class QScreen;
class QSize;
class QString;
class QWidget;
class TRegistryIniFile;

// showCmd 1 normal, 2 minimized, 3 maximized; the normal rectangle is the
// window's client geometry when not maximized or minimized (right and bottom
// exclusive).
TWindowPlacement GetWindowPlacement(const QWidget *form);
// Applies the normal rectangle and leaves the maximized/minimized state;
// whether the window is shown stays the caller's business.
void SetWindowPlacement(QWidget *form, const TWindowPlacement &placement);

void SavePosToRegistry(const QWidget *form, TRegistryIniFile &iniFile, const QString &section,
                       const QString &ident);
// A stored minimized or maximized placement is not applied. With no stored
// text and useDefault the window takes the desktop's work area. A stored value
// that is no integer raises EConvertError.
void RestorePosFromRegistry(QWidget *form, TRegistryIniFile &iniFile, const QString &section,
                            const QString &ident, bool useDefault);

// The main window is a strip along the top of the screen; the windows the
// program places itself keep clear of it. The main window names itself here
// (nullptr withdraws it; a destroyed strip counts as none), with the client
// height it may grow to (a tool bar shown later): the area below it is kept
// clear of that height from the start, so that no window placed there ends
// under a grown strip.
void SetMainWindowStrip(const QWidget *strip, int tallestHeight = 0);
// Where the program places its windows on screen: the screen's available
// area below the main window's strip, when the strip is shown there.
QRect PlacementArea(const QScreen *screen);
// Resizes window's client area to wanted, no larger than the placement area
// leaves room for (frame included), and moves a shown window that would leave
// the area back inside it.
void FitInPlacementArea(QWidget *window, QSize wanted);
// Moves window's frame to corner, or as near to it as keeps the frame inside
// the placement area; a window larger than the area keeps its top left corner
// (and its title bar) in it.
void MoveInPlacementArea(QWidget *window, QPoint corner);
// Centres window's frame in the placement area, as MoveInPlacementArea keeps it.
void CentreInPlacementArea(QWidget *window);
// How far each window of a cascade lies below and right of the one before.
int CascadeStep(const QWidget *window);
// Moves window one cascade step below and right of previous (nullptr or a
// hidden one: to the area's top left), back to the area's top left when it
// would leave the area there.
void PlaceAfter(QWidget *window, const QWidget *previous);
// FitInPlacementArea now, and again each time the window is shown: the window
// manager places a window at its first show, and only then is its frame known.
// Once the strip is named (or a window kept so), every dialog is kept in the
// area at each show too, after its own show handling (which centres it over
// its parent, commonly the strip), and keeps its place when shown again.
void KeepInPlacementArea(QWidget *window, QSize wanted);
// As KeepInPlacementArea, and the window is centred in the area at each show.
void KeepCentredInPlacementArea(QWidget *window, QSize wanted);

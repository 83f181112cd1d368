#pragma once
// What the viewer's and the video window's exports share: the suggested file
// names of their save dialogs, the hourglass while frames travel, and one
// matrix handed to MATLAB.

#include "platform/com/safearray.h"

#include <QString>

struct IDispatch;

// The document's file name with another extension (".BMP", ".AVI").
QString WithExtension(const QString &fileName, const QString &extension);
// The save dialog's default extension: added when the chosen name has none.
QString WithDefaultExtension(const QString &fileName, const QString &extension);

// The hourglass cursor for the scope's lifetime.
class OverrideCursor
{
public:
    OverrideCursor();
    ~OverrideCursor();
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

// PutFullMatrix(name, workspace, real, an empty imaginary part), late-bound;
// a failure raises the call's error (ComError).
void PutFullMatrix(IDispatch *matlab, const QString &name, const QString &workspace,
                   orlix::com::SafeArray &real);

/*
 * Implements the export helpers: file names with a replaced or default extension, the wait cursor
 * for a scope, and the late-bound PutFullMatrix call to MATLAB.
 */
#include "viewer/exportsupport.h"

#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

QString WithExtension(const QString &fileName, const QString &extension)
{
    const QFileInfo info(fileName);
    // Only the last suffix is replaced: "data/run.1.jov" with ".BMP" gives "data/run.1.BMP".
    return info.dir().filePath(info.completeBaseName() + extension);
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    // "scan" with "tif" gives "scan.tif", while "scan.tiff" is left unchanged.
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QLatin1Char('.') + extension
                                                  : fileName;
}

OverrideCursor::OverrideCursor()
{
    // Qt stacks override cursors, so nested scopes restore the cursors in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

OverrideCursor::~OverrideCursor()
{
    QApplication::restoreOverrideCursor();
}

void PutFullMatrix(IDispatch *matlab, const QString &name, const QString &workspace,
                   orlix::com::SafeArray &real)
{
    orlix::com::Variant args[4] = {orlix::com::Variant(name.toStdU16String()),
                                   orlix::com::Variant(workspace.toStdU16String()),
                                   orlix::com::Variant(), orlix::com::Variant()};
    // The real part by reference (the array stays ours), an empty imaginary part.
    SAFEARRAY *raw = real.get();
    args[2].vt = VT_BYREF | VT_ARRAY | VT_R8;
    args[2].pparray = &raw;
    args[3].vt = VT_ARRAY | VT_R8;
    args[3].parray = nullptr;
    const HRESULT hr = orlix::com::callMethod(matlab, u"PutFullMatrix", args);
    // Reset before any throw, so the argument no longer points at raw, a local that is gone once
    // the function returns.
    args[2] = orlix::com::Variant();
    // The call's error is raised only after that cleanup.
    orlix::com::throwIfFailed(hr);
}

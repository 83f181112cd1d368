#pragma once
// Opens a file with the program the desktop sets for its type, through the
// freedesktop launcher (xdg-open). Unlike a fire-and-forget start, the
// launcher's exit status is heard: when no program could show the file, the
// caller learns why and can show it another way.

#include <QObject>
#include <QString>

#include <functional>

namespace orlix::desktop {

// failed runs later on context's thread, with a reason in words, when the
// launcher is missing, cannot start or reports that the file was not shown;
// never when it was shown. Nothing runs once context is gone.
void openFile(const QString &path, QObject *context, std::function<void(const QString &reason)> failed);

} // namespace orlix::desktop

#pragma once
// Opens a file with the program the desktop sets for its type, through the
// freedesktop launcher (xdg-open). Unlike a fire-and-forget start, the
// launcher's exit status is heard: when no program could show the file, the
// caller learns why and can show it another way.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace orlix::desktop {

// done runs once, later, on context's thread: with shown true when the
// launcher reports that the file was shown; else with a reason in words, when
// the launcher is missing, cannot start, reports that the file was not shown,
// or has not answered within patience (a launcher that looks long for a
// program is then left to end on its own, unheard; zero: no bound). Nothing
// runs once context is gone.
void openFile(const QString &path, QObject *context, std::chrono::milliseconds patience,
              std::function<void(bool shown, const QString &reason)> done);

} // namespace orlix::desktop

// The peer of the program's start in bench_startup: a bare Qt Widgets program
// that shows one window with a line of text, traced as the program is traced.

#include "shell/windowtrace.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WindowTrace::InstallIfAsked(app);
    QLabel label(QStringLiteral("Enter your name:"));
    label.setWindowTitle(QStringLiteral("Bare Qt"));
    label.show();
    return app.exec();
}

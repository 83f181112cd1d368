// Starts an Octave link, prints the child's process id and waits to be killed.
#include "platform/octave/octavelink.h"
#include "tests/support/testpump.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    orlix::octave::OctaveLink link;
    const orlix::test::TestPump pump;
    QString error;
    if (!link.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(link.processId()));
    std::fflush(stdout);
    return app.exec();
}

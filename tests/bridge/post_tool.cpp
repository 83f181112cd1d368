// Posts one entry through CoQELWLW, as the lab notebook does, and prints the
// result: "<HRESULT as hex> <bridge kind>\n<error text>".
//   qelwlw_post <title> <snippet> <preserve images> [nopump]
// With "nopump" no pump is installed, as in code that no window's wait serves.

#include "platform/base/eventpump.h"
#include "shell/qelwlw.h"

#include <QCoreApplication>
#include <QTextStream>

#include <optional>
#include <typeinfo>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool pumped = args.size() == 4;
    if (!pumped && (args.size() != 5 || args[4] != QLatin1String("nopump")))
        return 2;
    // The bridge is waited for through a pump, as a window's guard gives one.
    std::optional<orlix::EventPumpScope> pump;
    if (pumped)
        pump.emplace(
            [](QEventLoop::ProcessEventsFlags flags) { QCoreApplication::processEvents(flags); });
    const std::unique_ptr<IQELWLW> bridge = CoQELWLW();
    QString error;
    const HRESULT hr = bridge->BlogThisSnippet(args[1], QStringLiteral("http://blog.example"),
                                               QString(), args[2], std::uint16_t(args[3].toUInt()),
                                               &error);
    QTextStream(stdout) << QString::number(quint32(hr), 16) << '\n' << error << '\n';
    return 0;
}

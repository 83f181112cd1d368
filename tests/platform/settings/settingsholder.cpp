// A program that holds the settings store, for the tests that kill it or run
// two writers of one file at once.
//   settingsholder <file> hold <text>      saves <text> over and over; "ready" after the first save
//   settingsholder <file> write <prefix> <count>  saves <count> values one by one; exit 1 on a
//   failure
//   settingsholder <file> append <prefix> <count>  appends <count> items to the list of
//   "Users", saving after each; exit 1 on a failure

#include "platform/settings/tregistryinifile.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[2] == QLatin1String("hold")) {
        TRegistryIniFile ini = TRegistryIniFile::atPath(args[1]);
        for (quint64 round = 0;; ++round) {
            ini.WriteString(QStringLiteral("alice"), QStringLiteral("Cloud Account Name"), args[3]);
            ini.WriteInteger(QStringLiteral("alice"), QStringLiteral("Round"),
                             int(round % 1000000));
            if (!ini.UpdateFile())
                return 1;
            if (round == 0) {
                std::puts("ready");
                std::fflush(stdout);
            }
        }
    }
    if (args.size() >= 5 &&
        (args[2] == QLatin1String("write") || args[2] == QLatin1String("append"))) {
        const bool append = args[2] == QLatin1String("append");
        // Read once, at the start, as the program reads its settings.
        TRegistryIniFile ini = TRegistryIniFile::atPath(args[1]);
        const int count = args[4].toInt();
        for (int i = 0; i < count; ++i) {
            if (append)
                ini.AppendToList(QStringLiteral("Users"), args[3] + QString::number(i));
            else
                ini.WriteString(QStringLiteral("Values"), args[3] + QString::number(i),
                                QStringLiteral("value %1").arg(i));
            if (!ini.UpdateFile())
                return 1;
        }
        return 0;
    }
    std::fputs("usage: settingsholder <file> hold <text> | write|append <prefix> <count>\n",
               stderr);
    return 2;
}

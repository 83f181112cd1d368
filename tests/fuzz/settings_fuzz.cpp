// Reads arbitrary bytes as the settings file: every section and value through every typed
// reader, then a change written back. A damaged file gives defaults, never a crash.

#include "platform/settings/tregistryinifile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = "/tmp/orlix_settings_fuzz_" + std::to_string(::getpid()) + ".ini";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written)
            return 0;
    }
    {
        TRegistryIniFile ini = TRegistryIniFile::atPath(QString::fromStdString(path));
        QStringList sections = ini.ReadSections();
        sections << QString();
        for (const QString &section : sections) {
            ini.SectionExists(section);
            for (const QString &ident : ini.ReadSection(section)) {
                ini.ValueExists(section, ident);
                ini.ReadString(section, ident, QString());
                ini.ReadInteger(section, ident, -1);
                ini.ReadBool(section, ident, true);
                ini.ReadFloat(section, ident, 0.5);
            }
        }
        ini.WriteInteger(QStringLiteral("Fuzz"), QStringLiteral("Count"), 1);
        if (!sections.isEmpty())
            ini.EraseSection(sections.front());
        ini.UpdateFile();
    }
    std::remove(path.c_str());
    return 0;
}

// Takes arbitrary bytes as a damaged data file through the whole recovery:
// the scan, the surviving properties, the defaults, the checks and, when they
// pass, the rewrite, all in a scratch folder of its own. Whatever happens, the
// input file is either rewritten into a data file with a backup that holds the
// input's bytes, or left byte for byte; no copy is left behind.

#include "datafile/filerecovery.h"
#include "datafile/tfilelist.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("input.qyf");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
            return 0;
    }

    TFileRecovery rec;
    rec.userName = QStringLiteral("fuzz");
    rec.Load(path, {});
    // A frame of one sample always fits what the scan found.
    rec.r.fFrameWidth = 1;
    rec.r.fFrameHeight = 1;
    rec.r.fScanMode = SM_XY_MOVIE;
    if (!rec.Validate().isEmpty()) {
        rec.Release();
        return 0;
    }
    QString error;
    const bool written = rec.Write(error);
    QFile back(written ? path + QStringLiteral(".bak") : path);
    if (!back.open(QIODevice::ReadOnly) || back.readAll() != input)
        __builtin_trap();
    if (written && TFileList::IsJovFile(path) != feOK)
        __builtin_trap();
    if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != (written ? 2 : 1))
        __builtin_trap();
    return 0;
}

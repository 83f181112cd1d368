#include "common/userfile.h"

#include "platform/base/regularfile.h"
#include "platform/base/wholefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstring>

bool openUserFileForRead(QFile &file, QString *error)
{
    const int fd = orlix::openRegularFile(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    if (fd < 0) {
        if (error)
            *error = errno == EISDIR || errno == ENXIO
                         ? QCoreApplication::translate("UserFile", "This is not a regular file.")
                         : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString fileErrorText(int err)
{
    switch (err) {
    case EISDIR:
        return QCoreApplication::translate("UserFile", "This is not a regular file.");
    case EBUSY:
        return QCoreApplication::translate("UserFile", "The file is in use.");
    default:
        return QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char('.');
    }
}

QString cannotCreateFileText(const QString &path, int err)
{
    return QCoreApplication::translate("UserFile", "Cannot create file \"%1\": %2")
        .arg(path, fileErrorText(err));
}

bool writeUserFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const int err = orlix::writeWholeFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                          std::size_t(bytes.size()));
    if (err != 0 && error)
        *error = fileErrorText(err);
    return err == 0;
}

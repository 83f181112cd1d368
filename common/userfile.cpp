#include "common/userfile.h"

#include "platform/base/regularfile.h"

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

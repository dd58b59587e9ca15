#include "softwareupdate/applicationfolder.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

namespace SoftwareUpdate {

namespace {

QString &overridePath()
{
    static QString path;
    return path;
}

} // namespace

QString ApplicationFolder::path()
{
    const QString &path = overridePath();
    return path.isEmpty() ? QCoreApplication::applicationDirPath() : path;
}

void ApplicationFolder::setPath(const QString &path)
{
    overridePath() = path;
}

bool ApplicationFolder::isWriteProtected()
{
    // Creating a file in a folder takes both write and search permission on it.
    const QByteArray folder = QFile::encodeName(path());
    return folder.isEmpty() || ::access(folder.constData(), W_OK | X_OK) != 0;
}

} // namespace SoftwareUpdate

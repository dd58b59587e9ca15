/*
 * Answers platform questions for a Linux x64 build. The system and processor answers are fixed,
 * while the distribution is detected on every call by looking for release files in a configurable
 * folder. os and platform combine these into the feed string, and version reports the running
 * system's version.
 */
#include "base/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QVersionNumber>

namespace Base {

namespace {

// Guards the folder path, since the static functions may run on any thread.
QMutex configDirectoryMutex;
QString configDirectoryPath = QStringLiteral("/etc");

bool hasConfigFile(const char *name)
{
    // Builds the path from the current folder each time, so a changed folder takes effect on the
    // next call.
    return QFileInfo::exists(QDir(Platform::configDirectory()).filePath(QLatin1String(name)));
}

} // namespace

bool Platform::isWindows()
{
    return false;
}

bool Platform::isMac()
{
    return false;
}

bool Platform::isLinux()
{
    return true;
}

bool Platform::isUbuntu()
{
    return isLinux() && hasConfigFile("lsb-release");
}

bool Platform::isDebian()
{
    return isLinux() && (hasConfigFile("debian_release") || hasConfigFile("debian_version"));
}

bool Platform::isFedora()
{
    return isLinux() && hasConfigFile("fedora-release");
}

Platform::WindowsVersion Platform::windowsVersion()
{
    return UnknownWindowsVersion;
}

Platform::MacVersion Platform::macVersion()
{
    return UnknownMacVersion;
}

Platform::Architecture Platform::architecture()
{
    return X64;
}

QString Platform::os()
{
    if (isWindows())
        return QStringLiteral("windows");
    if (isMac())
        return QStringLiteral("mac");
    // The order settles ties: a folder holding both lsb-release and a Debian file reports ubuntu.
    if (isUbuntu())
        return QStringLiteral("ubuntu");
    if (isDebian())
        return QStringLiteral("debian");
    if (isFedora())
        return QStringLiteral("fedora");
    return QStringLiteral("unknown");
}

QString Platform::platform()
{
    switch (architecture()) {
    case X86:
        return os() + QStringLiteral("-32");
    case X64:
        return os() + QStringLiteral("-64");
    default:
        return os() + QStringLiteral("-unknown");
    }
}

QString Platform::version()
{
    const auto current = QOperatingSystemVersion::current();
    int major = current.majorVersion();
    int minor = current.minorVersion();
    int micro = current.microVersion();
    // A negative major means the system version is unknown.
    if (major < 0) {
        // Qt knows no version number of Linux distributions; the product version is one.
        const QVersionNumber product = QVersionNumber::fromString(QSysInfo::productVersion());
        major = product.majorVersion();
        minor = product.minorVersion();
        micro = product.microVersion();
    }
    // Missing parts print as 0, so a product version of 11 becomes 11.0.0.
    return QStringLiteral("%1.%2.%3").arg(qMax(major, 0)).arg(qMax(minor, 0)).arg(qMax(micro, 0));
}

QLocale::Country Platform::systemCountry(bool ignore)
{
    return ignore ? QLocale::AnyCountry : QLocale::system().country();
}

void Platform::setConfigDirectory(const QString &path)
{
    QMutexLocker lock(&configDirectoryMutex);
    configDirectoryPath = path;
}

QString Platform::configDirectory()
{
    QMutexLocker lock(&configDirectoryMutex);
    return configDirectoryPath;
}

} // namespace Base

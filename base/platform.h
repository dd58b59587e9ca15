#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

namespace Base {

// Which system, distribution and processor family the application runs on, and the
// platform string ("debian-64") by which the update and feedback feeds pick their entries.
// All functions are static and may run on any thread. The distribution is read from the
// presence of release files on every call, under the configuration folder (normally /etc).
class Platform : public QObject
{
    Q_OBJECT
public:
    enum Architecture { UnknownArchitecture = 0, X86 = 1, X64 = 2 };
    Q_ENUM(Architecture)
    enum WindowsVersion {
        UnknownWindowsVersion = 0,
        WindowsXP = 1,
        WindowsVista = 2,
        Windows7 = 3,
        Windows8 = 4,
        Windows10 = 5
    };
    Q_ENUM(WindowsVersion)
    enum MacVersion {
        UnknownMacVersion = 0,
        Mac10_6 = 1,
        Mac10_7 = 2,
        Mac10_8 = 3,
        Mac10_9 = 4,
        Mac10_10 = 5,
        Mac10_11 = 6,
        Mac10_12 = 7,
        Mac10_13 = 8,
        Mac10_14 = 9,
        Mac10_15 = 10
    };
    Q_ENUM(MacVersion)

    Q_INVOKABLE static bool isWindows();
    Q_INVOKABLE static bool isMac();
    Q_INVOKABLE static bool isLinux();
    Q_INVOKABLE static bool isUbuntu();
    Q_INVOKABLE static bool isDebian();
    Q_INVOKABLE static bool isFedora();
    Q_INVOKABLE static Base::Platform::WindowsVersion windowsVersion();
    Q_INVOKABLE static Base::Platform::MacVersion macVersion();
    Q_INVOKABLE static Base::Platform::Architecture architecture();
    // "windows", "mac", "ubuntu", "debian", "fedora" or "unknown".
    Q_INVOKABLE static QString os();
    // os() followed by "-32", "-64" or "-unknown".
    Q_INVOKABLE static QString platform();
    // "major.minor.micro" of the running system.
    Q_INVOKABLE static QString version();

    // AnyCountry when `ignore`, else the system locale's country.
    static QLocale::Country systemCountry(bool ignore);

    // Where the release files are looked for; "/etc" unless changed (tests point it at a
    // fixture folder).
    static void setConfigDirectory(const QString &path);
    [[nodiscard]] static QString configDirectory();
};

} // namespace Base

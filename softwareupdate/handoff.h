#pragma once

#include <QString>

#include <optional>

namespace SoftwareUpdate {

// The one-time record through which the updater hands an install to installer mode: the
// unpacked copy to install and the installation it replaces. It is a file of this user's
// alone (mode 0600) in the updater's data folder; installer mode takes it (reads and
// removes it) and installs only what it names, and only within ten minutes of its writing.
// A bare "suinstall" option therefore installs nothing. Any thread; nothing is logged.
class HandOff
{
public:
    static constexpr qint64 maxAgeSeconds = 10 * 60;

    // "install-handoff" in Manager::dataDirectory; empty when there is no data folder.
    [[nodiscard]] static QString recordPath();

    // Replaces any earlier record. Both folders must exist; they are stored canonical.
    // False when nothing usable was written.
    [[nodiscard]] static bool write(const QString &sourceDirectory,
                                    const QString &installDirectory);

    // Reads and removes the record. Nothing when there is none, or it is not a regular
    // file of this user that only this user may read and write, or it was written more
    // than maxAgeSeconds ago (or in the future), or it cannot be read.
    [[nodiscard]] static std::optional<HandOff> take();

    // Whether the record allows installing `sourceDirectory` over `installDirectory`:
    // both exist and are, once canonical, the folders it names.
    [[nodiscard]] bool allows(const QString &sourceDirectory,
                              const QString &installDirectory) const;

    [[nodiscard]] QString sourceDirectory() const { return mSourceDirectory; }
    [[nodiscard]] QString installDirectory() const { return mInstallDirectory; }

private:
    HandOff(const QString &sourceDirectory, const QString &installDirectory);

    QString mSourceDirectory;
    QString mInstallDirectory;
};

} // namespace SoftwareUpdate

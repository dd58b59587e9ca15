#pragma once

#include <QString>

namespace SoftwareUpdate {

// The folder an update would be installed into. GUI thread.
class ApplicationFolder
{
public:
    ApplicationFolder() = delete;

    // QCoreApplication::applicationDirPath unless set.
    [[nodiscard]] static QString path();
    // Points the updater at another folder (tests); an empty path goes back to the default.
    static void setPath(const QString &path);

    // Whether this process may not create files in the folder. Creates and removes nothing.
    [[nodiscard]] static bool isWriteProtected();
};

} // namespace SoftwareUpdate

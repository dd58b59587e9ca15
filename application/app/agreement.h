#pragma once

#include <QString>

namespace Agreement {

// Where the agreement texts are installed when they are not beside the executable.
constexpr const char *SystemDocRoot = "/usr/share/doc";

// Settings key of an accepted agreement: "Agreement/<kind>_v<version>".
[[nodiscard]] QString acceptanceKey(const QString &kind, int version);

// True when the user accepted this agreement before. Asks nothing.
[[nodiscard]] bool isAccepted(const QString &kind, int version);

// The agreement text "<kind>.txt", else "<kind>", in "doc/<folderName>" beside the
// executable, else in "<systemRoot>/<folderName>"; "" when there is none.
[[nodiscard]] QString findText(const QString &folderName, const QString &kind,
                               const QString &systemRoot = QString::fromLatin1(SystemDocRoot));

// True when the application may go on: the agreement was accepted before, no text is
// installed ("Agreement not found" is logged), or the user accepts it now in a modal dialog
// (stored, "Agreement accepted" logged). Cancel, the close button and Escape reject it
// ("Agreement rejected" logged) and return false. Runs a nested event loop; GUI thread.
[[nodiscard]] bool check(const QString &folderName, const QString &kind, int version,
                         const QString &systemRoot = QString::fromLatin1(SystemDocRoot));

} // namespace Agreement

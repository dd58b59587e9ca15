#pragma once

#include <QRect>
#include <QString>

namespace Mvvm::Qml {

// What the dialog service remembers across runs: the last folder of each kind of file
// dialog (per settings suffix) and the main window's rectangle. One process-wide state,
// kept in the application's QSettings and written when it changes, so no service object
// can overwrite what another one remembered. GUI thread only.
namespace DialogMemory {

enum class Folder { Open, Save, Directory };

// The remembered folder, or `fallback` when none was remembered.
[[nodiscard]] QString folder(Folder kind, const QString &suffix, const QString &fallback);
// Ignored for an empty path.
void setFolder(Folder kind, const QString &suffix, const QString &path);

// The null rectangle when none was remembered.
[[nodiscard]] QRect mainWindowRect();
// Ignored for an invalid rectangle, so the previous one stays.
void setMainWindowRect(const QRect &rect);

} // namespace DialogMemory

} // namespace Mvvm::Qml

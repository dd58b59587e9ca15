#pragma once

#include <QStringList>

namespace AppUtils::Qml {

// "vantel.base", "vantel.gui" 1.0 and 1.1, "vantel.mvvm"; paths "qrc:/base/qml" and
// "qrc:/gui/qml".
void initQml();

// Hands `paths` to the dialog service and remembers them for importPaths().
void addImportPaths(const QStringList &paths);

// The import paths the set-up has handed to the dialog service so far, in order, for engines
// that do not come from the dialog service (QML test runners).
[[nodiscard]] QStringList importPaths();

} // namespace AppUtils::Qml

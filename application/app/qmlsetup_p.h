#pragma once

#include <QStringList>

namespace AppUtils::Qml {

// Hands `paths` to the dialog service and remembers them for importPaths().
void addImportPaths(const QStringList &paths);

} // namespace AppUtils::Qml

#pragma once

#include <QMargins>

class QLabel;
class QWidget;

namespace SoftwareUpdate {

// The left column of the update dialogs: the application's logo, 60 px, on top of a spacer.
// Returns the column; the logo label is handed back through `logo`.
QWidget *makeLogoColumn(QWidget *view, int width, const QMargins &margins, QLabel **logo);

} // namespace SoftwareUpdate

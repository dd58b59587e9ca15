#pragma once

#include <QString>

#include <functional>

namespace SoftwareUpdate {

// The informative text of the notice that follows an install which kept folders of the
// installation beside their place, the update holding a file or a link there: what happened,
// a blank line, then `setAside` (one folder a line, as the Installer's completed gives them).
[[nodiscard]] QString setAsideNoticeText(const QString &setAside);

// Shows that notice and returns at once. `closed`, when set, runs once the user has closed it.
// GUI thread only.
void showSetAsideNotice(const QString &setAside, std::function<void()> closed = {});

} // namespace SoftwareUpdate

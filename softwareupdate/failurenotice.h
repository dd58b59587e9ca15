#pragma once

#include <QString>

#include <functional>

namespace SoftwareUpdate {

// The informative text of the updater's failure notice: the advice with the support address
// (every "mailto:" removed), a blank line, then `errorLine` ("error 2, description").
[[nodiscard]] QString failureNoticeText(const QString &supportUrl, const QString &errorLine);

// Shows the failure notice and returns at once; its "View Site" button opens `siteUrl` when
// pressed. `closed`, when set, runs once the user has closed it, by any button. GUI thread only.
void showFailureNotice(const QString &siteUrl, const QString &supportUrl, const QString &errorLine,
                       std::function<void()> closed = {});

} // namespace SoftwareUpdate

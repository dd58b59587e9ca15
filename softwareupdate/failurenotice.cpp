/*
 * Builds and shows the updater's failure notice. failureNoticeText puts the translated advice with
 * the support address ahead of the error line, and showFailureNotice hands that text, a title and
 * a "View Site" button to showMessageBox. Its callback opens the site only for button 0, then runs
 * `closed` for every button.
 */
#include "softwareupdate/failurenotice.h"

#include "softwareupdate/messagebox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace SoftwareUpdate {

namespace {

QString translate(const char *text)
{
    // Every string is looked up under the ManagerController context, so its translations must be
    // filed under that context and not under one named for this file.
    return QCoreApplication::translate("SoftwareUpdate::ManagerController", text);
}

} // namespace

QString failureNoticeText(const QString &supportUrl, const QString &errorLine)
{
    QString contact = supportUrl;
    // Case-sensitive: "MAILTO:" stays in the text, while each lower-case "mailto:" anywhere in the
    // address is removed.
    contact.remove(QStringLiteral("mailto:"), Qt::CaseSensitive);
    return translate("Please download and install it manually from our site or contact us via "
                     "%1.")
               .arg(contact)
        + QLatin1String("\n\n") + errorLine;
}

void showFailureNotice(const QString &siteUrl, const QString &supportUrl, const QString &errorLine,
                       std::function<void()> closed)
{
    showMessageBox(translate("Can't automatically update application!"),
                   failureNoticeText(supportUrl, errorLine), translate("View Site"),
                   [siteUrl, closed = std::move(closed)](int button) {
                       // Index 0 is taken as the "View Site" button; `closed` still runs after the
                       // site opens, and also for any other index.
                       if (button == 0)
                           QDesktopServices::openUrl(QUrl(siteUrl, QUrl::TolerantMode));
                       if (closed)
                           closed();
                   });
}

} // namespace SoftwareUpdate

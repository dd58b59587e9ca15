/*
 * Builds the text of the notice for folders set aside by an install, and shows it through
 * showMessageBox with its title, that text and an empty third argument, calling `closed` once the
 * box reports a result.
 */
#include "softwareupdate/setasidenotice.h"

#include "softwareupdate/messagebox.h"

#include <QCoreApplication>

namespace SoftwareUpdate {

namespace {

QString translate(const char *text)
{
    // Both strings are looked up under the InstallerController context, so translations must be
    // filed there.
    return QCoreApplication::translate("SoftwareUpdate::InstallerController", text);
}

} // namespace

QString setAsideNoticeText(const QString &setAside)
{
    return translate("The new version has a file or a link where these folders were. Everything "
                     "they held is kept in a folder beside them:")
        + QLatin1String("\n\n") + setAside;
}

void showSetAsideNotice(const QString &setAside, std::function<void()> closed)
{
    showMessageBox(translate("Update installed, some of your files moved"),
                   setAsideNoticeText(setAside), QString(),
                   [closed = std::move(closed)](int) {
                       // The box's int result is ignored, and an empty `closed` is skipped.
                       if (closed)
                           closed();
                   });
}

} // namespace SoftwareUpdate

#pragma once

#include "softwareupdate/patch.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QSpacerItem;

namespace SoftwareUpdate {

// The offer of a new version: title, description, release notes (with the minimum system
// version on a tinted band), the auto-update check box and "Skip This Version", "Remind Me
// Later" and the action button ("Download Update" for a manual patch). Passive: it reports
// the choice and stays open; each signal is the last thing its handler does, so the receiver
// may deleteLater the dialog. The notes never load resources. GUI thread only.
class UpdateView : public QDialog
{
    Q_OBJECT
public:
    UpdateView(const QString &appName, const QString &appVersion, const Patch &patch,
               QWidget *parent = nullptr);
    ~UpdateView() override;

    // Owned by the dialog.
    [[nodiscard]] QCheckBox *autoUpdateBox() const;
    // The gap above the check box; owned by the dialog's layout.
    [[nodiscard]] QSpacerItem *autoUpdateSpacer() const;
    // The version is no longer offered and can't be downloaded: the description says so and
    // the action button is disabled. Skip and later stay.
    void showNoLongerOffered();

signals:
    void skipSelected();
    void laterSelected();
    void installSelected(bool manual, const QString &manualUrl);

private:
    struct Form;

    const std::unique_ptr<Form> mForm;
    const QString mAppName;
    const Patch mPatch;
};

} // namespace SoftwareUpdate

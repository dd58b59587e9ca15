#pragma once

#include <QDialog>

#include <memory>

namespace SoftwareUpdate {

// The updater's small progress dialog: checking, downloading, extracting, ready to install,
// installing. Passive: it shows the state it is given and reports the user's choice; it never
// closes or deletes itself, and each signal is the last thing its handler does, so the
// receiver may deleteLater the dialog. Its title bar has no window buttons; Cancel, Escape
// and a close request leave it on screen.
// GUI thread only.
class DownloadView : public QDialog
{
    Q_OBJECT
public:
    // `cancelable`: whether Cancel shows in the checking, downloading, extracting and
    // installing states.
    explicit DownloadView(bool cancelable, QWidget *parent = nullptr);
    ~DownloadView() override;

    void showChecking();
    // With `total` above 0 the bar shows the percentage (left as it was when that falls
    // outside 0..100) and the sizes show as text; otherwise the bar is empty and no text.
    void showDownloadProgress(qlonglong received, qlonglong total);
    // A finished download: changes nothing.
    void showDownloadCompleted();
    void showExtracting(int completeness);
    // Hides Cancel and shows "Install and Relaunch", which takes the keyboard.
    void showReadyToInstall();
    // Disables Cancel for good.
    void showInstalling();

signals:
    void installSelected();
    // Each Cancel click; Escape or a close request only while no button was clicked since the
    // dialog was last shown.
    void cancelSelected();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Form;

    void buttonClicked(bool install);
    void showState(const QString &title, int progress, bool cancelVisible);

    const std::unique_ptr<Form> mForm;
    const bool mCancelable;
    bool mClosedByButton = false;
};

} // namespace SoftwareUpdate

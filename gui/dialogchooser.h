#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QMessageBox;

namespace Mvvm::Qml {

// Where the dialog service gets the user's answers to its file, folder and message dialogs.
// The native chooser runs the platform's dialogs; tests install one that answers at once.
// Every call is modal and runs on the GUI thread; an empty answer means cancelled.
class DialogChooser
{
public:
    virtual ~DialogChooser() = default;

    virtual QString openFile(const QString &caption, const QString &directory,
                             const QString &filters) = 0;
    virtual QStringList openFiles(const QString &caption, const QString &directory,
                                  const QString &filters) = 0;
    virtual QString saveFile(const QString &caption, const QString &path,
                             const QString &filters) = 0;
    virtual QString directory(const QString &caption, const QString &directory) = 0;
    // Runs the prepared box; the service reads box.clickedButton() afterwards.
    virtual void runMessageBox(QMessageBox &box) = 0;

    // The chooser every service object uses; the native one unless replaced.
    [[nodiscard]] static DialogChooser &current();
    // Null puts the native chooser back.
    static void install(std::shared_ptr<DialogChooser> chooser);
};

// The platform's own dialogs, without parent widget.
class NativeDialogChooser : public DialogChooser
{
public:
    QString openFile(const QString &caption, const QString &directory,
                     const QString &filters) override;
    QStringList openFiles(const QString &caption, const QString &directory,
                          const QString &filters) override;
    QString saveFile(const QString &caption, const QString &path, const QString &filters) override;
    QString directory(const QString &caption, const QString &directory) override;
    void runMessageBox(QMessageBox &box) override;
};

} // namespace Mvvm::Qml

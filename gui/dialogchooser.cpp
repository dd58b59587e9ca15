/*
 * Holds the one process-wide chooser that the dialog service asks, and the native implementation.
 * The native chooser passes each request to Qt's static file dialogs, or to the message box's own
 * exec(), without a parent widget.
 */
#include "gui/dialogchooser.h"

#include <QFileDialog>
#include <QMessageBox>

namespace Mvvm::Qml {

namespace {

std::shared_ptr<DialogChooser> &installed()
{
    // Created on first use, so the native chooser is in place before anything is installed.
    static std::shared_ptr<DialogChooser> chooser = std::make_shared<NativeDialogChooser>();
    return chooser;
}

} // namespace

DialogChooser &DialogChooser::current()
{
    return *installed();
}

void DialogChooser::install(std::shared_ptr<DialogChooser> chooser)
{
    // A null chooser puts a fresh native one back; the old chooser is freed only when nothing else
    // shares it.
    installed() = chooser ? std::move(chooser) : std::make_shared<NativeDialogChooser>();
}

QString NativeDialogChooser::openFile(const QString &caption, const QString &directory,
                                      const QString &filters)
{
    return QFileDialog::getOpenFileName(nullptr, caption, directory, filters);
}

QStringList NativeDialogChooser::openFiles(const QString &caption, const QString &directory,
                                           const QString &filters)
{
    return QFileDialog::getOpenFileNames(nullptr, caption, directory, filters);
}

QString NativeDialogChooser::saveFile(const QString &caption, const QString &path,
                                      const QString &filters)
{
    return QFileDialog::getSaveFileName(nullptr, caption, path, filters);
}

QString NativeDialogChooser::directory(const QString &caption, const QString &directory)
{
    return QFileDialog::getExistingDirectory(nullptr, caption, directory,
                                             QFileDialog::ShowDirsOnly);
}

void NativeDialogChooser::runMessageBox(QMessageBox &box)
{
    box.exec();
}

} // namespace Mvvm::Qml

/*
 * Reads and writes the remembered folders and the main window rectangle through a new QSettings in
 * each call. That object uses the application's default settings store, so each change is written
 * at once.
 */
#include "gui/dialogmemory.h"

#include <QSettings>

namespace Mvvm::Qml::DialogMemory {

namespace {

const QString kMainWindowRectKey = QStringLiteral("Dialog/mainWindowRect");

// The suffix is appended to the key, so Open with "Pro" uses "Dialog/openDialogDirectoryPro";
// Directory falls through to the last key.
QString folderKey(Folder kind, const QString &suffix)
{
    switch (kind) {
    case Folder::Open:
        return QStringLiteral("Dialog/openDialogDirectory") + suffix;
    case Folder::Save:
        return QStringLiteral("Dialog/saveDialogDirectory") + suffix;
    case Folder::Directory:
        break;
    }
    return QStringLiteral("Dialog/dirDialogDirectory") + suffix;
}

} // namespace

QString folder(Folder kind, const QString &suffix, const QString &fallback)
{
    return QSettings().value(folderKey(kind, suffix), fallback).toString();
}

void setFolder(Folder kind, const QString &suffix, const QString &path)
{
    if (path.isEmpty())
        return;
    QSettings().setValue(folderKey(kind, suffix), path);
}

QRect mainWindowRect()
{
    return QSettings().value(kMainWindowRectKey, QRect()).toRect();
}

void setMainWindowRect(const QRect &rect)
{
    if (!rect.isValid())
        return;
    QSettings().setValue(kMainWindowRectKey, rect);
}

} // namespace Mvvm::Qml::DialogMemory

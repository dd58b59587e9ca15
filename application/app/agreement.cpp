/*
 * Checks whether the end-user agreement was accepted before, and otherwise finds its text and asks
 * the user in a modal dialog. Acceptance lives in QSettings under a key holding kind and version,
 * so a new version asks again. The folder beside the executable is searched before the system
 * root.
 */
#include "application/app/agreement.h"

#include "application/app/agreementview.h"
#include "base/log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWindow>

namespace Agreement {

namespace {

QString textIn(const QString &folder, const QString &kind)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    for (const QString &name : {kind + QStringLiteral(".txt"), kind}) {
        const QFileInfo file(dir.filePath(name));
        // A directory or other non-file under either name is passed over, so the next name, then
        // the next folder, is tried.
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

// A dialog without a widget parent would open wherever the window system puts it; over the
// QML main window is where the user looks.
void centreOverActiveWindow(AgreementView &view)
{
    QWindow *window = QGuiApplication::focusWindow();
    // Prefers the focused window, then the modal one; with neither, the dialog keeps its default
    // position.
    if (!window)
        window = QGuiApplication::modalWindow();
    if (!window)
        return;
    QRect frame = view.frameGeometry();
    frame.moveCenter(window->geometry().center());
    view.move(frame.topLeft());
}

} // namespace

QString acceptanceKey(const QString &kind, int version)
{
    // For kind eula and version 1 this gives Agreement/eula_v1.
    return QStringLiteral("Agreement/%1_v%2").arg(kind).arg(version);
}

QString findText(const QString &folderName, const QString &kind, const QString &systemRoot)
{
    const QStringList folders{
        QCoreApplication::applicationDirPath() + QStringLiteral("/doc/") + folderName,
        systemRoot + QLatin1Char('/') + folderName};
    for (const QString &folder : folders) {
        const QString text = textIn(folder, kind);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

bool isAccepted(const QString &kind, int version)
{
    return QSettings().value(acceptanceKey(kind, version), false).toBool();
}

bool check(const QString &folderName, const QString &kind, int version,
           const QString &systemRoot)
{
    if (isAccepted(kind, version))
        return true;
    const QString key = acceptanceKey(kind, version);

    const QString text = findText(folderName, kind, systemRoot);
    if (text.isEmpty()) {
        Base::Log::info(QStringLiteral("Agreement not found"));
        // A missing text lets the run go on but stores nothing, so each later start searches
        // again.
        return true;
    }

    AgreementView view(text, QApplication::activeWindow());
    view.setWindowModality(Qt::ApplicationModal);
    if (!view.parentWidget())
        centreOverActiveWindow(view);
    if (view.exec() == QDialog::Accepted) {
        QSettings().setValue(key, true);
        Base::Log::info(QStringLiteral("Agreement accepted"));
        return true;
    }
    // Rejection stores nothing either: the next start asks again.
    Base::Log::info(QStringLiteral("Agreement rejected"));
    return false;
}

} // namespace Agreement

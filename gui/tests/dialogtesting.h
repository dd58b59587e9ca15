#pragma once

#include "gui/dialogchooser.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QStringList>

#include <functional>

class QMessageBox;

namespace DialogTesting {

// Reached from test views as the context property "probe": views note what happened to
// them and hand over their window.
class Probe : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void note(const QString &text) { notes << text; }
    // Also records the window's "dialogType" ("none" without it) and modality as they are
    // while the view loads.
    Q_INVOKABLE void capture(QObject *window);

    QStringList notes;
    QPointer<QQuickView> window;
    QString dialogType;
    Qt::WindowModality modality = Qt::NonModal;
};

// Sets the probe as a process-wide context property of the dialog service. Call once.
Probe &installProbe();

// A view whose root Item is 300x200, holds `body` and hands its window to the probe when
// it is complete, then emits its signal completed(). Returns its URL, a file in a folder that lives as long as the process.
QString writeView(const QString &body);
// A file that does not parse as QML.
QString writeBrokenView();

// Answers the file and folder dialogs at once with the queued answer (empty when none is
// queued; "a|b" answers a multiple choice with two files) and remembers each dialog's caption,
// filter and where it was asked to start; message boxes go to `onMessageBox` (nothing clicked
// when unset).
class AnsweringChooser : public Mvvm::Qml::DialogChooser
{
public:
    QString openFile(const QString &caption, const QString &directory,
                     const QString &filters) override;
    QStringList openFiles(const QString &caption, const QString &directory,
                          const QString &filters) override;
    QString saveFile(const QString &caption, const QString &path, const QString &filters) override;
    QString directory(const QString &caption, const QString &directory) override;
    void runMessageBox(QMessageBox &box) override;

    QStringList answers;
    QStringList startedIn;
    QStringList captions;
    QStringList filters; // of the open dialogs
    std::function<void(QMessageBox &)> onMessageBox;
    // Runs while a file or folder dialog is open, before it answers (nothing when unset).
    std::function<void()> whileOpen;

private:
    QString nextAnswer();
};

} // namespace DialogTesting

/*
 * Helpers for dialog tests. writeView and writeBrokenView drop numbered QML files into one
 * temporary folder. installProbe exposes a single Probe to every view. AnsweringChooser stands in
 * for the file, folder and message-box dialogs: it logs what each was asked and returns queued
 * answers in order.
 */
#include "dialogtesting.h"

#include "gui/dialog.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

namespace DialogTesting {

namespace {

QString writeFile(const QByteArray &content)
{
    // Static, so the folder and its files outlive every test in the process; the counter names
    // files View1.qml, View2.qml and so on, so a later view never overwrites an earlier one.
    static QTemporaryDir folder;
    static int counter = 0;
    const QString path = folder.filePath(QStringLiteral("View%1.qml").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

void Probe::capture(QObject *window)
{
    // qobject_cast leaves this->window null for anything but a QQuickView, yet the dialog type is
    // still read from the plain object; modality then falls back to NonModal.
    this->window = qobject_cast<QQuickView *>(window);
    const QVariant type = window ? window->property(Mvvm::Qml::Dialog::kDialogTypeProperty)
                                 : QVariant();
    dialogType = type.isValid() ? type.toString() : QStringLiteral("none");
    modality = this->window ? this->window->modality() : Qt::NonModal;
}

Probe &installProbe()
{
    // One probe for the process; each call sets the context property again, to the same object.
    static Probe probe;
    Mvvm::Qml::Dialog::setContextProperty(QStringLiteral("probe"),
                                          QVariant::fromValue<QObject *>(&probe));
    return probe;
}

QString writeView(const QString &body)
{
    return writeFile(QStringLiteral("import QtQuick 2.15\n"
                                    "Item {\n"
                                    "    id: root\n"
                                    "    width: 300\n"
                                    "    height: 200\n"
                                    "    signal completed()\n"
                                    "    Component.onCompleted: {\n"
                                    "        probe.capture(windowContext)\n"
                                    "        completed()\n"
                                    "    }\n"
                                    "%1\n"
                                    "}\n")
                         .arg(body)
                         .toUtf8());
}

QString writeBrokenView()
{
    return writeFile("import QtQuick 2.15\nItem { width: 10; this is not qml }\n");
}

QString AnsweringChooser::nextAnswer()
{
    // whileOpen runs before the answer is dequeued, so it can still change the answer this very
    // dialog gets.
    if (whileOpen)
        whileOpen();
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

QString AnsweringChooser::openFile(const QString &caption, const QString &directory,
                                   const QString &filter)
{
    captions << caption;
    filters << filter;
    startedIn << directory;
    return nextAnswer();
}

QStringList AnsweringChooser::openFiles(const QString &caption, const QString &directory,
                                        const QString &filter)
{
    captions << caption;
    filters << filter;
    startedIn << directory;
    const QString answer = nextAnswer();
    // An empty answer gives an empty list rather than one empty name; "a|b" becomes two entries,
    // "a" and "b".
    return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('|'));
}

QString AnsweringChooser::saveFile(const QString &caption, const QString &path, const QString &)
{
    // Save and folder dialogs record no filter, so filters lines up only with the open dialogs.
    captions << caption;
    startedIn << path;
    return nextAnswer();
}

QString AnsweringChooser::directory(const QString &caption, const QString &directory)
{
    captions << caption;
    startedIn << directory;
    return nextAnswer();
}

void AnsweringChooser::runMessageBox(QMessageBox &box)
{
    if (onMessageBox)
        onMessageBox(box);
}

} // namespace DialogTesting

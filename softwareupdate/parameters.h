#pragma once

#include <QCommandLineParser>
#include <QObject>
#include <QString>
#include <QStringList>

namespace SoftwareUpdate {

// The updater's options on the command line: "suinstall" (installer mode, with the folder
// to overwrite), "sunolaunch" (do not start the updated copy) and "suupdated" (first start
// after an update). Only their presence counts, and the value of "suinstall". Every other
// argument is ignored and never fails. Read-only after construction; GUI thread.
class Parameters : public QObject
{
    Q_OBJECT
public:
    // `arguments` are the process arguments, the program first.
    explicit Parameters(const QStringList &arguments);

    [[nodiscard]] static QString installOptionName();
    [[nodiscard]] static QString noLaunchOptionName();
    [[nodiscard]] static QString updatedOptionName();

    // "suinstall" with a folder; an empty value does not count.
    [[nodiscard]] bool isInstall() const;
    // A null string unless isInstall.
    [[nodiscard]] QString installDirectory() const;
    [[nodiscard]] bool isNoLaunch() const;
    [[nodiscard]] bool isUpdated() const;

private:
    QCommandLineParser mParser;
};

} // namespace SoftwareUpdate

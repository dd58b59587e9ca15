#pragma once

#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace Base {

// Path rules of the application: clean file names, unique output names, temporary ".part"
// names, standard folders, recursive copy and removal, revealing paths in the desktop.
// Every function is static, keeps no state and may run on any thread; the class is a
// QObject only so that QML reaches the same functions. Failures show only in the result
// (an empty string or false); nothing is logged or thrown.
class FileSystem : public QObject
{
    Q_OBJECT
public:
    enum Location { ResourcesLocation = 0 };
    Q_ENUM(Location)

    // The folder of `filepath` joined with its name without the last suffix, then `ext`
    // (which carries its own dot; empty drops the suffix).
    Q_INVOKABLE static QString changeFilePathExt(const QString &filepath,
                                                 const QString &ext = QString());
    Q_INVOKABLE static QString generateFileName(const QString &ext = QString());
    Q_INVOKABLE static QString generateFilePath(const QString &directory, const QString &filename,
                                                const QString &ext = QString());
    // A path in `directory` where neither file nor folder exists yet: the clean name, else
    // the name with " (2)" up to " (9999)" before `ext`; "" when all are taken. The name is
    // not reserved: a caller that needs it alone creates the file at once under its own lock.
    Q_INVOKABLE static QString generateUniqueFilePath(const QString &directory,
                                                      const QString &filename = QString(),
                                                      const QString &ext = QString());
    // A fresh "<base>.<uuid>.part" path beside `path`.
    Q_INVOKABLE static QString generatePartFilePath(const QString &path);
    // `name` without ':' and '?', with runs of other characters that file names cannot hold
    // turned into one blank, trimmed. `directory` does not change the result.
    Q_INVOKABLE static QString filterInvalidSymbols(const QString &name, bool directory = false);
    Q_INVOKABLE static QString validatePath(const QString &basename, bool isFile = true);
    Q_INVOKABLE static QString validateDirBaseName(const QString &basename);
    // `baseName` exactly `extraSymbols` characters shorter, ending in "~"; unchanged when
    // there is nothing to cut or too little left.
    Q_INVOKABLE static QString cropBaseName(const QString &baseName, int extraSymbols);
    Q_INVOKABLE static int countExtraSymbols(const QString &path, const QStringList &fileNames);
    Q_INVOKABLE static bool isLengthLimitExists();
    Q_INVOKABLE static int maxPathLength();
    Q_INVOKABLE static int maxSelectablePathLength();
    Q_INVOKABLE static int recommendedMaxPathLength();
    // With `isWritable`, the writable location followed by the application name. With
    // `makeDirectory`, the folder is created; "" when that fails.
    Q_INVOKABLE static QString location(QStandardPaths::StandardLocation location,
                                        bool isWritable = false, bool makeDirectory = false);
    Q_INVOKABLE static QString location(Base::FileSystem::Location location,
                                        const QString &subDirectory = QString());
    // Symbolic links are recreated, not followed. Stops at the first failure.
    Q_INVOKABLE static bool copy(const QString &source, const QString &target,
                                 bool overwrite = false, bool recursive = true);
    Q_INVOKABLE static bool remove(const QString &path, bool contentOnly = false,
                                   bool recursive = true);
    // Both go through QDesktopServices and do nothing for a missing path.
    Q_INVOKABLE static void show(const QString &path);
    Q_INVOKABLE static void open(const QString &path);
};

} // namespace Base

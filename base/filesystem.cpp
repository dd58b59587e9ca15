/*
 * Cleans, shortens and picks file names; copies and removes files, folder trees and symbolic
 * links; finds standard folders; and opens paths on the desktop. filterInvalidSymbols cleans a
 * name, then validatePath and cropBaseName shorten it by its excess over maxPathLength.
 * maxPathLength is the int maximum, so that excess stays negative and names pass through whole.
 * copy and remove act on the entry's kind and recurse through the folder helpers, stopping at the
 * first failure and keeping what was already done.
 */
#include "base/filesystem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <climits>
#include <limits>

#include <unistd.h>

namespace Base {

namespace {

// Highest counter tried: after "name (9999)" the search gives up.
constexpr int kLastCounter = 9999;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A dangling symbolic link is still an entry that copy and remove must handle.
bool entryExists(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

QDir::Filters entryFilter(bool withFolders)
{
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (withFolders)
        filters |= QDir::Dirs;
    return filters;
}

// True when target is free, either absent or removed because overwrite allows it. A read-only
// regular file gets owner write first; a link is left as is, since setting permissions acts on its
// target.
bool replaceTarget(const QString &target, bool overwrite)
{
    const QFileInfo info(target);
    if (!entryExists(info))
        return true;
    if (!overwrite)
        return false;
    QFile file(target);
    if (!info.isSymLink() && !(file.permissions() & QFileDevice::WriteOwner))
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    return file.remove();
}

// The link's own text, as readlink gives it; QFileInfo only gives the resolved, absolute path,
// which turned "../x" into a link back into the source tree.
QByteArray linkText(const QString &link)
{
    const QByteArray name = QFile::encodeName(link);
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(name.constData(), text.data(), size_t(text.size()));
    // readlink writes no terminating zero; a result that fills the whole buffer may be cut short,
    // so it counts as a failure, as does any error.
    if (size < 0 || size >= text.size())
        return QByteArray();
    text.truncate(int(size));
    return text;
}

bool copyLink(const QFileInfo &source, const QString &target)
{
    QByteArray text = linkText(source.filePath());
    if (text.isEmpty())
        return false;
    // Absolute links into their own folder become relative, so a copied tree keeps working
    // elsewhere; every other text is kept as written.
    text.replace(QFile::encodeName(source.absolutePath()) + '/', QByteArray());
    // A link in /d whose text is "/d/x" is copied as "x"; symlink fails on an existing name, so
    // the target must already be free.
    return ::symlink(text.constData(), QFile::encodeName(target).constData()) == 0;
}

bool copyFolder(const QString &source, const QString &target, bool overwrite, bool recursive)
{
    if (!QDir().mkpath(target))
        return false;
    const QDir sourceDir(source);
    const QDir targetDir(target);
    // Without recursive only files are listed, hidden and system ones included; with it each
    // subfolder goes back through FileSystem::copy. The first failure ends the copy and leaves
    // earlier entries in target.
    const QStringList entries = sourceDir.entryList(entryFilter(recursive), QDir::Unsorted);
    for (const QString &name : entries) {
        if (!FileSystem::copy(sourceDir.filePath(name), targetDir.filePath(name), overwrite,
                              recursive))
            return false;
    }
    return true;
}

} // namespace

QString FileSystem::changeFilePathExt(const QString &filepath, const QString &ext)
{
    // completeBaseName drops only the last suffix: "/a/b.tar.gz" with ".zip" gives "/a/b.tar.zip";
    // a relative path comes back absolute.
    const QFileInfo info(filepath);
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + ext);
}

QString FileSystem::generateFileName(const QString &ext)
{
    return newUuid() + ext;
}

QString FileSystem::generateFilePath(const QString &directory, const QString &filename,
                                     const QString &ext)
{
    return validatePath(QDir(directory).filePath(filterInvalidSymbols(filename) + ext), true);
}

QString FileSystem::generateUniqueFilePath(const QString &directory, const QString &filename,
                                           const QString &ext)
{
    // An empty name gets a random one. Otherwise "name.ext" is tried, then "name (2).ext" up to
    // "name (9999).ext", and an empty string is returned when all are taken.
    QString base = filename.isEmpty() ? generateFileName() : filterInvalidSymbols(filename);
    const QDir dir(directory);
    const QString first = validatePath(dir.filePath(base + ext), true);
    if (!QFileInfo::exists(first))
        return first;

    for (int n = 2; n <= kLastCounter; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // Computed in 64 bits; a positive excess crops base, and the cropped base carries over to
        // the later counters.
        const qint64 excess = qint64(dir.filePath(base + ext).size()) + suffix.size()
                              - maxPathLength();
        if (excess > 0)
            base = cropBaseName(base, int(excess));
        const QString candidate = dir.filePath(base + suffix + ext);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

QString FileSystem::generatePartFilePath(const QString &path)
{
    const QFileInfo info(path);
    const QString base = filterInvalidSymbols(info.completeBaseName());
    // The random part gives each call its own name next to path; a candidate over the limit goes
    // to the temporary folder instead.
    const QString partName = base + QLatin1Char('.') + newUuid() + QStringLiteral(".part");
    QString candidate = QDir(info.path()).filePath(partName);
    if (candidate.size() > maxPathLength()) {
        candidate = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                        .filePath(base + QLatin1Char('.') + newUuid() + QStringLiteral(".part"));
    }
    return validatePath(candidate, true);
}

QString FileSystem::filterInvalidSymbols(const QString &name, bool directory)
{
    Q_UNUSED(directory)
    static const QRegularExpression dropped(QStringLiteral("[:?]"));
    static const QRegularExpression blanked(QStringLiteral(R"([*/|"<>\n\t\r\\]+)"));
    QString result = name;
    result.remove(dropped);
    result.replace(blanked, QStringLiteral(" "));
    return result.trimmed();
}

QString FileSystem::validatePath(const QString &basename, bool isFile)
{
    const int excess = basename.size() - maxPathLength();
    if (excess <= 0)
        return basename;
    const QFileInfo info(basename);
    if (isFile) {
        // The suffix keeps its dot and only the base is cropped; a folder name is cropped whole.
        return QDir(info.path()).filePath(cropBaseName(info.completeBaseName(), excess)
                                          + QLatin1Char('.') + info.suffix());
    }
    return QDir(info.path()).filePath(cropBaseName(info.fileName(), excess));
}

QString FileSystem::validateDirBaseName(const QString &basename)
{
    return filterInvalidSymbols(basename, true);
}

QString FileSystem::cropBaseName(const QString &baseName, int extraSymbols)
{
    // Keeps the length by putting "~" in place of the last extraSymbols + 1 characters: "report"
    // with 2 gives "rep~". Nothing is cropped when that would leave no character of the name.
    if (extraSymbols < 1 || extraSymbols + 1 >= baseName.size())
        return baseName;
    return baseName.left(baseName.size() - extraSymbols - 1) + QLatin1Char('~');
}

int FileSystem::countExtraSymbols(const QString &path, const QStringList &fileNames)
{
    // Zero when no limit applies; otherwise the largest excess of any name under path, never below
    // zero.
    if (!isLengthLimitExists())
        return 0;
    int extra = 0;
    const QDir dir(path);
    for (const QString &name : fileNames)
        extra = qMax(extra, dir.filePath(name).size() - maxPathLength());
    return extra;
}

bool FileSystem::isLengthLimitExists()
{
    return false;
}

int FileSystem::maxPathLength()
{
    return std::numeric_limits<int>::max();
}

int FileSystem::maxSelectablePathLength()
{
    return maxPathLength();
}

int FileSystem::recommendedMaxPathLength()
{
    return maxPathLength();
}

QString FileSystem::location(QStandardPaths::StandardLocation location, bool isWritable,
                             bool makeDirectory)
{
    QString path;
    // A writable location gets the application's own subfolder; a read-only one is the first
    // standard entry as is. With makeDirectory, an empty string means the folder could not be
    // made.
    if (isWritable) {
        path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty())
            path = QDir(path).filePath(QCoreApplication::applicationName());
    } else {
        const QStringList all = QStandardPaths::standardLocations(location);
        if (!all.isEmpty())
            path = all.first();
    }
    if (makeDirectory && (path.isEmpty() || !QDir().mkpath(path)))
        return QString();
    return path;
}

QString FileSystem::location(Location location, const QString &subDirectory)
{
    // Only ResourcesLocation resolves; a missing Resources folder or subDirectory is skipped
    // silently, leaving the parent folder in the result.
    if (location != ResourcesLocation)
        return QString();
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.exists(QStringLiteral("Resources")))
        dir.cd(QStringLiteral("Resources"));
    if (!subDirectory.isEmpty() && dir.exists(subDirectory))
        dir.cd(subDirectory);
    return dir.absolutePath();
}

bool FileSystem::copy(const QString &source, const QString &target, bool overwrite,
                      bool recursive)
{
    const QFileInfo info(source);
    if (!entryExists(info))
        return false;
    // A link to a folder is copied as a link and not followed. QFile::copy refuses an existing
    // target, hence replaceTarget first.
    if (info.isDir() && !info.isSymLink())
        return copyFolder(source, target, overwrite, recursive);
    if (!replaceTarget(target, overwrite))
        return false;
    if (info.isSymLink())
        return copyLink(info, target);
    return QFile::copy(source, target);
}

bool FileSystem::remove(const QString &path, bool contentOnly, bool recursive)
{
    const QFileInfo info(path);
    if (!entryExists(info))
        return false;
    if (!info.isDir() || info.isSymLink())
        return QFile::remove(path);
    if (!contentOnly && recursive)
        return QDir(path).removeRecursively();

    const QDir dir(path);
    // Folders are listed only for contentOnly with recursive, and each then goes through
    // removeRecursively. Without recursive only files go, and rmdir then fails on any subfolder
    // left.
    const QStringList entries = dir.entryList(entryFilter(contentOnly && recursive),
                                              QDir::Unsorted);
    for (const QString &name : entries) {
        if (!remove(dir.filePath(name), false, recursive))
            return false;
    }
    return contentOnly || QDir().rmdir(path);
}

void FileSystem::show(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // A file shows its containing folder and a folder opens itself; a missing path does nothing.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void FileSystem::open(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace Base

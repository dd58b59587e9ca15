#include "application/outputreservation.h"

#include "application/outputsettings.h"
#include "base/filesystem.h"
#include "util/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace ViewModel {

namespace {

// Tries of the next unique name when another process takes a free one first.
constexpr int ReservationAttempts = 16;

// Held while a free name is chosen and created, so two reservations never choose the same one.
QMutex reservationMutex;

// `title` as it is when it and `after` fit in `longest` bytes, else cut between characters and
// ended with "~" so that they do. Downloaded videos are often named up to the limit already.
QString fittingTitle(const QString &title, const QString &after, int longest)
{
    const int fixed = QFile::encodeName(after).size();
    if (QFile::encodeName(title).size() + fixed <= longest)
        return title;
    QString cut = title;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() + 1 + fixed > longest) {
        const bool pair = cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate()
                          && cut.at(cut.size() - 2).isHighSurrogate();
        cut.chop(pair ? 2 : 1);
    }
    return cut + QLatin1Char('~');
}

// The first free name; one with a number gets a title short enough for the number.
QString freeName(const QString &folder, const QString &title, const QString &extension)
{
    const int longest = int(vantel::FileNameLimit(QFile::encodeName(folder).toStdString()));
    const QString path = Base::FileSystem::generateUniqueFilePath(
        folder, fittingTitle(title, extension, longest), extension);
    if (QFile::encodeName(QFileInfo(path).fileName()).size() <= longest)
        return path;
    return Base::FileSystem::generateUniqueFilePath(
        folder, fittingTitle(title, QStringLiteral(" (9999)") + extension, longest), extension);
}

} // namespace

OutputPlaceholder::OutputPlaceholder(const QString &path, dev_t device, ino_t inode)
    : mPath(path)
    , mDevice(device)
    , mInode(inode)
{
}

std::optional<OutputPlaceholder> OutputPlaceholder::of(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return OutputPlaceholder(path, info.st_dev, info.st_ino);
}

bool OutputPlaceholder::removeIfUnchanged() const
{
    const QByteArray name = QFile::encodeName(mPath);
    struct stat info{};
    return ::stat(name.constData(), &info) == 0 && info.st_dev == mDevice && info.st_ino == mInode
           && info.st_size == 0 && S_ISREG(info.st_mode) && ::unlink(name.constData()) == 0;
}

std::shared_ptr<OutputReservation> OutputReservation::reserve(const QString &folderSetting,
                                                              const QString &title,
                                                              const QString &extension)
{
    std::shared_ptr<OutputReservation> reservation(new OutputReservation);
    const QString folder = OutputSettings::absoluteFolder(folderSetting);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        reservation->mOutcome = Outcome::FolderRefused;
        reservation->mProblem = QStringLiteral("Cannot make the output folder '%1'").arg(folderSetting);
        return reservation;
    }
    QMutexLocker lock(&reservationMutex);
    for (int attempt = 0; attempt < ReservationAttempts; ++attempt) {
        const QString path = freeName(folder, title, extension);
        if (path.isEmpty())
            break;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            reservation->mOutcome = Outcome::Reserved;
            reservation->mPath = path;
            reservation->mPlaceholder = OutputPlaceholder::of(path);
            return reservation;
        }
        // Taken since the name was chosen: by another program, or it cannot be made at all.
        if (!file.exists()) {
            reservation->mProblem = QStringLiteral("Cannot create %1: %2").arg(path, file.errorString());
            break;
        }
    }
    reservation->mOutcome = Outcome::NameUnavailable;
    if (reservation->mProblem.isEmpty())
        reservation->mProblem = QStringLiteral("No output name for '%1' in %2").arg(title, folder);
    return reservation;
}

OutputReservation::~OutputReservation()
{
    if (mPlaceholder)
        mPlaceholder->removeIfUnchanged();
}

std::optional<OutputPlaceholder> OutputReservation::takePlaceholder()
{
    return std::exchange(mPlaceholder, std::nullopt);
}

} // namespace ViewModel

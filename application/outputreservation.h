#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace ViewModel {

// The empty file made to hold an output name, known by its device and inode, so that a file
// the converter or anyone else put under that name is never taken for it. A plain value:
// copyable, and any thread may use it.
class OutputPlaceholder
{
public:
    // The file now at `path`; nullopt when it cannot be read.
    [[nodiscard]] static std::optional<OutputPlaceholder> of(const QString &path);

    [[nodiscard]] const QString &path() const { return mPath; }
    // Removes the file while it is still this very file, a regular one, and empty; leaves
    // anything else under the name alone. True when it was removed.
    bool removeIfUnchanged() const;

private:
    OutputPlaceholder(const QString &path, dev_t device, ino_t inode);

    QString mPath;
    dev_t mDevice = 0;
    ino_t mInode = 0;
};

// A unique output name in the output folder, taken by creating it as a new empty file (the
// placeholder) that the converter later replaces with its result. Reservations of every
// thread are serialised, so two conversions never pick the same free name.
//
// Not copyable. Until the placeholder is taken, the reservation owns it and removes it at
// destruction: a reservation whose conversion went away before it was answered leaves
// nothing behind.
class OutputReservation
{
public:
    enum class Outcome {
        Reserved,       // path() names the new empty file
        FolderRefused,  // the folder is empty, relative or cannot be made
        NameUnavailable // no free name, or none could be created
    };

    // Makes the folder (`folderSetting` as OutputSettings::absoluteFolder reads it) with its
    // parents, then creates the first free name for `title` and `extension` (".mp3") there. A
    // title too long for the folder's name limit is cut and ended with "~".
    // Any thread; waits on the disk. Never throws; a failure is told by outcome().
    [[nodiscard]] static std::shared_ptr<OutputReservation>
    reserve(const QString &folderSetting, const QString &title, const QString &extension);

    ~OutputReservation();
    OutputReservation(const OutputReservation &) = delete;
    OutputReservation &operator=(const OutputReservation &) = delete;

    [[nodiscard]] Outcome outcome() const { return mOutcome; }
    // The reserved file; "" unless Reserved.
    [[nodiscard]] const QString &path() const { return mPath; }
    // Why the reservation failed, for the log; "" when Reserved.
    [[nodiscard]] const QString &problem() const { return mProblem; }
    // Hands the placeholder to the caller, who then decides when it goes; nullopt when there
    // is none or it was taken before.
    [[nodiscard]] std::optional<OutputPlaceholder> takePlaceholder();

private:
    OutputReservation() = default;

    Outcome mOutcome = Outcome::NameUnavailable;
    QString mPath;
    QString mProblem;
    std::optional<OutputPlaceholder> mPlaceholder;
};

} // namespace ViewModel

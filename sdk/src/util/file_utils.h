// Files and file names: stdio handles that close themselves, opening with the parent folders
// created first, whole-file reads and writes, random names, and safe, free output names.
// Paths are boost::filesystem paths holding UTF-8; wide names are converted with the SDK's
// UTF-8 converters. No state is shared: every function may run on any thread. Finding a free
// name races with other processes (a free name may be taken before the caller creates it).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

namespace vantel {

// Closes the file when the last copy goes; may hold null (fopen failed).
using FILEPtr = boost::shared_ptr<FILE>;

// Creates the missing parent folders, then fopen(path, mode). An empty handle when the
// folders cannot be created (a warning goes to the channel log); a handle holding null when
// fopen fails. Never throws for file-system failures.
[[nodiscard]] FILEPtr OpenFile(const std::string& utf8_path, const std::string& mode);
[[nodiscard]] FILEPtr OpenFileW(const std::wstring& path, const std::wstring& mode);
[[nodiscard]] FILEPtr OpenFileW(const std::wstring& path, const std::string& mode);

// True when the path's parent folder exists or was created (a bare file name has the current
// folder as parent); false after logging a warning.
bool CreateParentDirectories(const std::wstring& path);

// Every byte up to the end of the file; empty for a null file. Throws errors::failure (with
// the errno and "fread" attached) on a read error rather than returning partial data.
[[nodiscard]] std::vector<char> ReadFile(FILE* file);
// True when all of `data` was written (an empty vector writes nothing and succeeds); false for
// a null file or a short write.
bool WriteFile(const std::vector<char>& data, FILE* file);

// A read-only descriptor of `path` when it names a regular file (links followed), with its
// status in `status`; -1 otherwise, with errno set: the open's own error, EISDIR for a folder,
// ENODEV for anything else (FIFO, socket, device). Never blocks: a FIFO without a writer is
// refused, not waited for. The caller closes the descriptor.
[[nodiscard]] int OpenRegularFile(const std::string& utf8_path, struct stat& status);

// True when something exists at `path`; false when it does not or its status cannot be read.
[[nodiscard]] bool PathExists(const boost::filesystem::path& path);
// A random name "xxxx-xxxx-xxxx-xxxx" (lower-case hex digits) plus `extension` (a leading "."
// is added when missing; "" adds none).
[[nodiscard]] std::string UniquePath(const std::string& extension);

// Drops ':' and '?', turns each run of * / | " < > \ and line feed, tab or carriage return into
// one space, trims white space at both ends. `flag` has no effect.
[[nodiscard]] std::wstring SanitizeFileName(const std::wstring& name, bool flag = false);
[[nodiscard]] std::string SanitizeFileNameUtf8(const std::string& name, bool flag = false);
// SanitizeFileName of the file name held in `name`, as UTF-8.
[[nodiscard]] std::string SafeFileName(const boost::filesystem::path& name);

// `name` cut by `excess` + 1 characters and ended with "~" when that leaves something;
// otherwise (or for excess < 1) unchanged.
[[nodiscard]] std::wstring ShortenName(const std::wstring& name, int excess);
[[nodiscard]] std::wstring EnsureLeadingDot(const std::wstring& extension);
// base + "." + extension, the base's name shortened when the path would be too long.
[[nodiscard]] boost::filesystem::path AppendExtension(const boost::filesystem::path& base,
                                                      const boost::filesystem::path& extension);

// A path in `folder` that does not exist yet: the sanitised name (a random one when the name
// is empty or sanitises to nothing) with `extension`, else "name (2).ext" up to
// "name (9999).ext"; an empty path when all are taken.
[[nodiscard]] boost::filesystem::path MakeOutputPath(const boost::filesystem::path& folder,
                                                     const std::wstring& name,
                                                     const std::wstring& extension);
[[nodiscard]] boost::filesystem::path MakeOutputPath(const boost::filesystem::path& folder,
                                                     const std::string& utf8_name,
                                                     const std::string& utf8_extension);
// Beside `target`: "<sanitised target name>.xxxx-xxxx-xxxx-xxxx.part".
[[nodiscard]] boost::filesystem::path MakePartFilePath(const boost::filesystem::path& target);

// The longest name, in bytes, that the file system holding `utf8_folder` takes for one entry
// ("." when empty); 255, the common limit, when the folder cannot tell (missing, or an answer
// out of reason). Names this long come from downloads often enough to need room made for them.
[[nodiscard]] std::size_t FileNameLimit(const std::string& utf8_folder);

// Path length limits: this platform has none (INT_MAX), so no name is ever shortened.
[[nodiscard]] bool IsPathLengthLimited();
[[nodiscard]] int MaxPathLength();
[[nodiscard]] int MaxFileNameLength();
[[nodiscard]] int MaxFolderPathLength();
// How far the longest folder/name passes MaxPathLength; 0 when paths are not limited.
[[nodiscard]] int PathLengthExcess(const boost::filesystem::path& folder,
                                   const std::vector<std::wstring>& names);
[[nodiscard]] int PathLengthExcess(const boost::filesystem::path& folder,
                                   const std::vector<std::string>& names);

}  // namespace vantel

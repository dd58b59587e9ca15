#pragma once

#include "extract_delegate.h"

#include <string>

namespace vantel::minizipcxx {

using UnzipDelegate = archive::ExtractDelegate;

// What unzip returns.
namespace unzip_code {
inline constexpr int done = 0;
inline constexpr int unexpected_exception = 1;
// Archive unreadable, directory and end record disagreeing, no file in it (nothing, or
// folders alone), method not supported, size or checksum mismatch, over the limits.
inline constexpr int archive_error = 2;
// Entry refused by name or link target; folder, file, link or permissions not made.
inline constexpr int output_error = 3;
// No file, not a ZIP archive, or damaged end records; nothing is extracted.
inline constexpr int not_opened = 4;
inline constexpr int cancelled = 5;
inline constexpr int write_error = 6;
} // namespace unzip_code

// Extracts the ZIP archive at `archive_path` into `output_directory` (UTF-8, made when
// missing) on the calling thread. Reports progress i * 100 / n after entry i (counted from
// 0) and 100 after the last, asking isCancelled after every report but the last, and
// between two pieces (256 KiB at most) of an entry's data: a stop there removes the entry.
// Names without the UTF-8 flag are read as code page 437, unless made on Unix and valid
// UTF-8. Sizes, local header offsets and the directory's place come from the ZIP64 fields
// where there are; the archive may follow a stub and carry the longest comment. The
// directory must hold as many entries as the end record counts, in as many bytes as it
// says, and at least one that is not a folder. Entry names, link targets, methods and sizes
// are checked before anything is written (see output_tree.h and extract_limits.h): only
// stored and deflated entries are extracted, never encrypted ones, and every entry's size
// and checksum are checked as it is read. Every failure is reported once through `error`;
// what was extracted before it stays. Returns one of unzip_code. Never throws except for
// memory exhaustion.
[[nodiscard]] int unzip(UnzipDelegate &delegate, const std::string &archive_path,
                        const std::string &output_directory);

} // namespace vantel::minizipcxx

#pragma once

#include "extract_delegate.h"

#include <string>

namespace vantel::minizipcxx {

using UnzipDelegate = archive::ExtractDelegate;

// Extracts the ZIP archive at `archive_path` into `output_directory` (UTF-8, made when
// missing) on the calling thread. Reports progress i * 100 / n after entry i (counted from
// 0) and 100 after the last, asking isCancelled after every report but the last. Names
// without the UTF-8 flag are read as code page 437, unless made on Unix and valid UTF-8.
// Sizes come from the ZIP64 record where there is one. Entry names, link targets, methods
// and sizes are checked before anything is written (see output_tree.h and
// extract_limits.h): only stored and deflated entries are extracted, never encrypted ones,
// and every entry's size and checksum are checked as it is read. Every failure but an
// unopenable archive is reported once through `error`; what was extracted before it stays.
// Result: 0 done (also for an archive without entries), 1 an unexpected exception,
// 2 archive unreadable, method not supported, size or checksum mismatch or over the limits,
// 3 entry refused by name or link target, folder, file, link or permissions not made,
// 4 archive not opened (nothing reported), 5 cancelled, 6 a write failed.
// Never throws except for memory exhaustion.
[[nodiscard]] int unzip(UnzipDelegate &delegate, const std::string &archive_path,
                        const std::string &output_directory);

} // namespace vantel::minizipcxx

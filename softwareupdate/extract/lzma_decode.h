#pragma once

#include "extract_delegate.h"

#include <string>

namespace vantel::lzmacxx {

using DecodeDelegate = archive::ExtractDelegate;

// Extracts the 7z archive at `archive_path` into `output_directory` (UTF-8, made when
// missing) on the calling thread. Reads the header first (see seven_zip_header.h), asking
// isCancelled meanwhile, then reports progress (entry i of n done: (i + 1) * 100 / n)
// after every entry and asks isCancelled again. Entry names, types, link targets and sizes
// are checked before anything is written (see output_tree.h and extract_limits.h); only
// files, folders and links are made. An entry whose data fail their checksum fails the
// extraction and leaves no file. Every failure is reported once through `error`; what was
// extracted before it stays.
// Result: 0 done (also for an archive without entries), 1 cancelled,
// 2 archive unreadable, header damaged or without a file list, entry undecodable or
// failing its checksum, over the limits,
// 3 entry refused by name or type (pipe, device), folder or file not created or not written,
// 5 link refused or not made, permissions or another file-system failure.
// Never throws except for memory exhaustion.
[[nodiscard]] int decode(DecodeDelegate &delegate, const std::string &archive_path,
                         const std::string &output_directory);

} // namespace vantel::lzmacxx

#pragma once

#include "extract_delegate.h"

#include <string>

namespace vantel::lzmacxx {

using DecodeDelegate = archive::ExtractDelegate;

// What decode returns.
namespace decode_code {
inline constexpr int done = 0;
inline constexpr int cancelled = 1;
// Archive unreadable, header damaged, without a file list or of an unknown kind, no file in
// it (nothing, or folders alone), entry undecodable or failing its checksum, over the limits
// (decoders included).
inline constexpr int archive_error = 2;
// Entry refused by name or type (pipe, device), folder or file not created or not written.
inline constexpr int output_error = 3;
// Link refused or not made, permissions or another file-system failure.
inline constexpr int file_system_error = 5;
} // namespace decode_code

// Extracts the 7z archive at `archive_path` into `output_directory` (UTF-8, made when
// missing) on the calling thread. Reads the header first (see seven_zip_header.h), asking
// isCancelled meanwhile, then reports progress (entry i of n done: (i + 1) * 100 / n)
// after every entry and asks isCancelled again, and also between the decoded blocks of an
// entry's data and before every 4 KiB libarchive reads of the archive: a stop there removes
// the entry. Packed data that run on past the size their folder declares fail the entry,
// little of them decoded (see seven_zip_source.h). What the header declares is checked before
// anything is read or written: the archive must hold a file, and sizes, link targets and the
// memory the decoders take stay within their bounds (see extract_limits.h). Entry names,
// types and link targets are checked as each entry comes (see output_tree.h); only files,
// folders and links are made. An entry whose data fail their checksum fails the extraction
// and leaves no file. Every failure is reported once through `error`; what was extracted
// before it stays. Returns one of decode_code. Never throws except for memory exhaustion.
[[nodiscard]] int decode(DecodeDelegate &delegate, const std::string &archive_path,
                         const std::string &output_directory);

} // namespace vantel::lzmacxx

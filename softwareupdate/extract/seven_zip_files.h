#pragma once

#include "seven_zip_header.h"
#include "seven_zip_reader.h"

#include <cstdint>
#include <vector>

namespace vantel::archive::seven_zip {

// Reads the file list of `count` entries at `reader` (after its count) as libarchive reads it,
// which is not always as 7-Zip writes it: libarchive extracts these entries, so what it will
// see is what counts. Each entry with data takes the next of `stream_sizes`. Adds to `census`
// the entries that are not folders and the longest link target. Throws damaged.
void count_files(byte_reader &reader, std::uint64_t count,
                 const std::vector<std::uint64_t> &stream_sizes, archive_census &census);

} // namespace vantel::archive::seven_zip

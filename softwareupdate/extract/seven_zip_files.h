#pragma once

#include "seven_zip_header.h"
#include "seven_zip_reader.h"

#include <cstdint>
#include <vector>

namespace vantel::archive::seven_zip {

// The unpacked streams of a header's folders, in order: each one's size, folder and place
// in it.
struct stream_list
{
    const std::vector<std::uint64_t> &sizes;
    const std::vector<std::uint32_t> &folders;
    const std::vector<std::uint64_t> &offsets;
};

// Reads the file list of `count` entries at `reader` (after its count) as libarchive reads it,
// which is not always as 7-Zip writes it: libarchive extracts these entries, so what it will
// see is what counts. Each entry with data takes the next of `streams`. Adds to `census` the
// entries that are not folders, the longest link target and where each entry's data lie.
// Throws damaged.
void count_files(byte_reader &reader, std::uint64_t count, const stream_list &streams,
                 archive_census &census);

} // namespace vantel::archive::seven_zip

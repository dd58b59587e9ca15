#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantel::archive {

struct archive_census
{
    std::uint64_t entries = 0;
    std::uint64_t total_size = 0; // bytes of all entries once unpacked
};

struct census_result
{
    enum class status {
        counted,        // `census` holds what the header declares
        unknown_layout, // a 7z header stored in a way this reader does not know
        damaged,        // not a 7z archive, or a header that is cut, inconsistent or hostile
        cancelled,      // `cancelled` answered true
    };
    status outcome = status::damaged;
    archive_census census;
    std::string problem; // why, for `damaged`
};

// Reads how many entries a 7z archive holds and how large they unpack from its header
// alone, decoding the header when it is packed but never any entry data. Time and memory
// grow with the header's real size, whatever its counts claim: each count is checked
// against the bytes left before anything is sized from it, a packed header is decoded
// with a bounded dictionary, and a header larger than 64 MiB is refused. A header
// without a file list is damaged; an archive with no header at all holds no entries.
// `cancelled`, when given, is asked now and then while the header is read.
// Throws nothing but memory exhaustion; any thread.
[[nodiscard]] census_result read_seven_zip_census(const std::string &archive_path,
                                                  const std::function<bool()> &cancelled = {});

} // namespace vantel::archive

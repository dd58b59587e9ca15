#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantel::archive {

struct archive_census
{
    std::uint64_t entries = 0;
    std::uint64_t total_size = 0; // bytes of all entries once unpacked
};

// Reads how many entries a 7z archive holds and how large they unpack from its header
// alone, decoding the header when it is packed but never any entry data. nullopt when the
// file is not a 7z archive, its header is damaged, or it is packed in a way this reader
// does not know. Throws nothing but memory exhaustion; any thread.
[[nodiscard]] std::optional<archive_census> read_seven_zip_census(const std::string &archive_path);

} // namespace vantel::archive
